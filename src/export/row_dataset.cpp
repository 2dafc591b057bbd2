/*
 * Gathers fixed-shape rows in a memory buffer and turns each full buffer into one chunk of an
 * extendible dataset. Callers fill the room next_row gives them, and cut sends the gathered rows
 * either to the chunk writer or through HDF5's own filters. The dataset is created at the first
 * cut or in finish, whichever comes first. rows_ counts all rows and held_ those still in the
 * buffer, so rows_ - held_ is where the next chunk begins.
 */
#include "row_dataset.h"

#include <algorithm>
#include <cstring>

namespace velk_export_detail {

using velk_h5::check;
using velk_h5::handle;

// Rounds down, so a chunk stays within the aim unless a single row exceeds it: 3000-byte rows and
// an aim of 1048576 give 349 rows, while a 2 MiB row gets a chunk of its own.
uint64_t chunk_rows_for(uint64_t row_bytes, uint64_t chunk_bytes) {
    return row_bytes == 0 || row_bytes >= chunk_bytes ? 1 : chunk_bytes / row_bytes;
}

row_dataset::row_dataset(hid_t parent, std::string name, handle type, std::vector<hsize_t> row_dims,
                         chunk_writer* writer, const dataset_options& o)
    : parent_(parent), name_(std::move(name)), type_(std::move(type)), row_dims_(std::move(row_dims)),
      writer_(writer), options_(o) {
    // Element size times the row's dimensions: 4-byte elements in rows of 2 x 1000 make 8000
    // bytes. Without dimensions a row is one element.
    row_bytes_ = H5Tget_size(type_.get());
    for (hsize_t d : row_dims_) row_bytes_ *= d;
    chunk_rows_ = options_.chunk_rows > 0 ? options_.chunk_rows : chunk_rows_for(row_bytes_, options_.chunk_bytes);
    // HDF5 refuses chunks of 4 GiB and more: rows asked per chunk of a wide
    // row shrink to what fits (a row of its own always does).
    constexpr uint64_t chunk_limit = (uint64_t(1) << 32) - 1;
    // For example, 8192 rows of 1 MiB would make 8 GiB and become 4095 rows.
    if (row_bytes_ > 0 && chunk_rows_ > 1 && chunk_rows_ * row_bytes_ > chunk_limit)
        chunk_rows_ = std::max<uint64_t>(1, chunk_limit / row_bytes_);
}

unsigned char* row_dataset::next_row() {
    // A full chunk is cut only when another row is asked for, because the caller fills the last
    // row after this method has returned its address. That also ends the life of earlier row
    // pointers.
    if (held_ == chunk_rows_) cut();
    if (!chunk_) chunk_ = writer_->buffer(chunk_rows_ * row_bytes_);
    ++rows_;
    return chunk_.get() + held_++ * row_bytes_;
}

// Starts with zero rows and an unlimited first dimension; cut moves the extent along. The chunk
// shape can't change after this, so chunk_rows_ is set to what was really used.
void row_dataset::create(uint64_t chunk_rows) {
    const int rank = int(row_dims_.size()) + 1;
    std::vector<hsize_t> dims{0}, maxdims{H5S_UNLIMITED}, chunk{chunk_rows};
    for (hsize_t d : row_dims_) dims.push_back(d), maxdims.push_back(d), chunk.push_back(d);
    handle space(H5Screate_simple(rank, dims.data(), maxdims.data()), "space of " + name_);
    handle dcpl(H5Pcreate(H5P_DATASET_CREATE), "properties of " + name_);
    check(H5Pset_chunk(dcpl.get(), rank, chunk.data()), "chunks of " + name_);
    // Every chunk is written whole: nothing to fill beforehand.
    check(H5Pset_fill_time(dcpl.get(), H5D_FILL_TIME_NEVER), "fill time of " + name_);
    const filter_settings& f = options_.filters;
    if (f.shuffle) check(H5Pset_shuffle(dcpl.get()), "shuffle filter of " + name_);
    if (f.deflate_level >= 0) check(H5Pset_deflate(dcpl.get(), unsigned(f.deflate_level)), "deflate filter of " + name_);
    dataset_ = handle(H5Dcreate2(parent_, name_.c_str(), type_.get(), space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
                      "creating dataset " + name_);
    chunk_rows_ = chunk_rows;
    if (!options_.hdf5_pipeline) writer_->add_budget(chunk_rows * row_bytes_);
}

void row_dataset::cut() {
    if (!dataset_.valid()) create(chunk_rows_);
    // With 100 rows per chunk, 250 rows in all and 50 held, the chunk starts at row 200 and the
    // extent becomes 250. Only the last chunk may be partial, which keeps every offset a multiple
    // of chunk_rows_.
    std::vector<hsize_t> extent{rows_}, offset{rows_ - held_};
    for (hsize_t d : row_dims_) extent.push_back(d), offset.push_back(0);
    if (options_.hdf5_pipeline) {
        // HDF5 filters the rows on this thread.
        check(H5Dset_extent(dataset_.get(), extent.data()), "extending " + name_);
        std::vector<hsize_t> count{held_};
        for (hsize_t d : row_dims_) count.push_back(d);
        handle file_space(H5Dget_space(dataset_.get()), "space of " + name_);
        check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, offset.data(), nullptr, count.data(), nullptr),
              "selecting rows of " + name_);
        handle mem_space(H5Screate_simple(int(count.size()), count.data(), nullptr), "rows of " + name_);
        check(H5Dwrite(dataset_.get(), type_.get(), mem_space.get(), file_space.get(), H5P_DEFAULT, chunk_.get()),
              "writing rows of " + name_);
        held_ = 0;
        return;  // the buffer serves the next chunk
    }
    // A chunk is stored whole, its rows beyond the extent included.
    const uint64_t bytes = chunk_rows_ * row_bytes_;
    // Clears the unused tail so that no leftover memory contents reach the file.
    std::memset(chunk_.get() + held_ * row_bytes_, 0, bytes - held_ * row_bytes_);
    // The buffer goes to the writer with the call, so next_row has to get a new one for the next
    // chunk.
    writer_->put(dataset_.get(), std::move(offset), std::move(extent), std::move(chunk_), bytes,
                 unsigned(H5Tget_size(type_.get())));
    held_ = 0;
}

void row_dataset::finish() {
    if (removed_) return;
    // No dataset yet means no chunk was cut and all rows are still held. 300 rows then get a chunk
    // of 300, and no rows a chunk of 1, since HDF5 refuses a chunk dimension of 0.
    if (!dataset_.valid()) create(options_.chunk_rows > 0 ? chunk_rows_ : rows_ > 0 ? rows_ : 1);
    if (held_ > 0) cut();
}

void row_dataset::for_each_row(const std::function<void(const unsigned char*)>& f) {
    // Rows already cut come from the dataset, one chunk at a time to bound the memory; the held
    // ones follow from the buffer, which keeps the order. A row pointer given to `f` holds only
    // during that call.
    const uint64_t written = rows_ - held_;
    if (written > 0) {
        std::vector<unsigned char> slab(chunk_rows_ * row_bytes_);
        handle file_space(H5Dget_space(dataset_.get()), "space of " + name_);
        for (uint64_t first = 0; first < written; first += chunk_rows_) {
            const uint64_t n = std::min(chunk_rows_, written - first);
            std::vector<hsize_t> offset{first}, count{n};
            for (hsize_t d : row_dims_) offset.push_back(0), count.push_back(d);
            check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, offset.data(), nullptr, count.data(),
                                      nullptr),
                  "selecting rows of " + name_);
            handle mem_space(H5Screate_simple(int(count.size()), count.data(), nullptr), "rows of " + name_);
            check(H5Dread(dataset_.get(), type_.get(), mem_space.get(), file_space.get(), H5P_DEFAULT, slab.data()),
                  "reading back rows of " + name_);
            for (uint64_t i = 0; i < n; ++i) f(slab.data() + i * row_bytes_);
        }
    }
    for (uint64_t i = 0; i < held_; ++i) f(chunk_.get() + i * row_bytes_);
}

void row_dataset::remove() {
    if (dataset_.valid()) {
        // Closed before its link is deleted, because HDF5 keeps an unlinked object alive while it
        // is open.
        dataset_.reset();
        check(H5Ldelete(parent_, name_.c_str(), H5P_DEFAULT), "removing " + name_);
    }
    chunk_.reset();
    held_ = rows_ = 0;
    // Keeps a later finish from creating the dataset again.
    removed_ = true;
}

}  // namespace velk_export_detail
