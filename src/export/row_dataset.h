// A dataset that grows by rows of one fixed shape: (rows, *row_dims),
// chunked along rows, each chunk gathered in memory and handed whole to the
// chunk writer. The dataset is made when its first chunk is full; a channel
// whose rows all fit in less gets one chunk of exactly its rows, so that a
// short export carries no padding, unless the rows per chunk were asked for.
//
// Used by the thread that owns the chunk writer.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "chunk_writer.h"
#include "h5_handle.h"

namespace velk_export_detail {

struct dataset_options {
    uint64_t chunk_bytes = 1 << 20;  // the raw size a chunk aims at (HDF5's chunk cache holds one)
    uint64_t chunk_rows = 0;         // rows per chunk as asked, even when fewer come; 0: by chunk_bytes
    filter_settings filters;         // what the datasets declare
    bool hdf5_pipeline = false;      // write through HDF5's own filters (benchmarks)
};

class row_dataset {
public:
    // `type` is the element type, file and memory alike.
    row_dataset(hid_t parent, std::string name, velk_h5::handle type, std::vector<hsize_t> row_dims,
                chunk_writer* writer, const dataset_options& o);
    row_dataset(const row_dataset&) = delete;
    row_dataset& operator=(const row_dataset&) = delete;

    uint64_t row_bytes() const { return row_bytes_; }
    uint64_t rows() const { return rows_; }
    const std::vector<hsize_t>& row_dims() const { return row_dims_; }
    // Room for the next row: row_bytes() bytes to fill before the next call.
    unsigned char* next_row();
    // Writes the rows still held and fixes the extent; the dataset exists
    // afterwards, also without rows.
    void finish();
    // The dataset, after finish (for its attributes).
    hid_t id() const { return dataset_.get(); }
    // Every row so far, in order (those written are read back); the chunk
    // writer must have been drained.
    void for_each_row(const std::function<void(const unsigned char*)>& f);
    // Takes the dataset out of the file (its rows moved elsewhere).
    void remove();

private:
    void create(uint64_t chunk_rows);
    void cut();

    hid_t parent_;
    std::string name_;
    velk_h5::handle type_;
    std::vector<hsize_t> row_dims_;
    uint64_t row_bytes_;
    chunk_writer* writer_;
    dataset_options options_;
    uint64_t chunk_rows_;         // of the chunk being gathered
    velk_h5::handle dataset_;     // invalid until the first chunk is cut
    byte_buffer chunk_;
    uint64_t held_ = 0;           // rows in chunk_
    uint64_t rows_ = 0;
    bool removed_ = false;
};

// The raw chunk size a channel's data aim at, as dataset_options says it.
uint64_t chunk_rows_for(uint64_t row_bytes, uint64_t chunk_bytes);

}  // namespace velk_export_detail
