// The HDF5 side of an export: one group per channel, /events, and at the
// end /losses and the attributes. The walk hands it rows and events; it
// knows nothing of the reader. Used by one thread; failures are thrown as
// velk_h5::write_error.
#pragma once

#include <hdf5.h>

#include <memory>
#include <string>
#include <vector>

#include "channel_group.h"
#include "chunk_writer.h"
#include "events_table.h"
#include "export_facts.h"
#include "velk_export.h"

namespace velk_export_detail {

class export_sink {
public:
    export_sink(hid_t file, const velk_export_request& q, const std::vector<planned_channel>& channels);
    ~export_sink();
    export_sink(const export_sink&) = delete;
    export_sink& operator=(const export_sink&) = delete;

    // The row index of the added row, -1 when it was lost.
    int64_t add_row(size_t ch, uint64_t number, int64_t time_us, const row_value& v) {
        bytes_ += v.bytes();
        return groups_[ch]->add(number, time_us, v);
    }
    void lose(size_t ch, const std::string& reason) { groups_[ch]->lose(reason); }
    void add_event(uint64_t number, int64_t time_us, const std::vector<int64_t>& rows) {
        events_.add(number, time_us, rows);
    }
    uint64_t events() const { return events_.events(); }
    uint64_t bytes() const { return bytes_; }

    // Writes everything still held, the attributes and /losses (the
    // exporter's own and `reader_losses`), and closes every object of the
    // file. The losses of all kinds go to `all`.
    void finish(const std::vector<channel_facts>& channels, const root_facts& root,
                const std::vector<velk_export_loss>& reader_losses, std::vector<velk_export_loss>* all);
    uint64_t rows(size_t ch) const { return groups_[ch]->rows(); }

private:
    hid_t file_;
    const velk_export_request& request_;
    dataset_options options_;
    chunk_writer writer_;
    std::vector<std::unique_ptr<channel_group>> groups_;
    events_table events_;
    uint64_t bytes_ = 0;
};

}  // namespace velk_export_detail
