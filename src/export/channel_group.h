// One requested channel's group in the export: its rows as `data` (one
// dataset of the rows' natural shape, or of variable-length rows once the
// shape changes), with `event_number` and `time` beside it, row for row.
//
// A row whose element type differs from the channel's first row cannot join
// the dataset: it is counted as lost, with its reason.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "block_rows.h"
#include "chunk_writer.h"
#include "h5_handle.h"
#include "row_dataset.h"
#include "vlen_dataset.h"

namespace velk_export_detail {

class channel_group {
public:
    // `data_chunk_rows` goes to `data` alone (0: chunks by size, as `o` says).
    channel_group(hid_t file, const std::string& name, chunk_writer* writer, const dataset_options& o,
                  uint64_t data_chunk_rows = 0);
    channel_group(const channel_group&) = delete;
    channel_group& operator=(const channel_group&) = delete;

    // Appends the row; its index, or -1 when it is lost (and counted).
    int64_t add(uint64_t number, int64_t time_us, const row_value& v);
    // Counts a block that could not be made a row.
    void lose(const std::string& reason) { ++lost_[reason]; }
    // Writes what is held; the datasets exist afterwards, also without rows.
    void finish();

    hid_t id() const { return group_.get(); }
    hid_t data_id() const;
    const std::string& name() const { return name_; }
    uint64_t rows() const { return numbers_.rows(); }
    bool variable() const { return vlen_ != nullptr; }
    // Blocks lost, by reason.
    const std::map<std::string, uint64_t>& lost() const { return lost_; }

private:
    void start_data(const row_value& v);
    void make_variable();
    void append_variable(const row_value& v);

    std::string name_;
    chunk_writer* writer_;
    dataset_options options_;
    dataset_options data_options_;  // options_ with the rows per chunk of `data`
    velk_h5::handle group_;
    row_dataset numbers_, times_;
    bool started_ = false;
    element_kind kind_ = element_kind::u1;
    std::unique_ptr<row_dataset> fixed_;
    std::unique_ptr<vlen_dataset> vlen_, shapes_;
    std::vector<unsigned char> scratch_;
    std::map<std::string, uint64_t> lost_;
};

}  // namespace velk_export_detail
