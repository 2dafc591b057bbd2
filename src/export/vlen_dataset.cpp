/*
 * Stores rows of differing length as an HDF5 variable-length dataset. append copies each row's
 * elements into one byte buffer and notes its length; flush writes the batch with a single
 * H5Dwrite. finish has to follow the last append, to write the batch still held.
 */
#include "vlen_dataset.h"

namespace velk_export_detail {

using velk_h5::check;
using velk_h5::handle;

namespace {

// A batch ends at 4 MiB of elements or 4096 rows, so many tiny or empty rows can't pile up either.
constexpr uint64_t batch_bytes = 4 << 20;
constexpr size_t batch_rows = 4096;
constexpr hsize_t chunk_rows = 1024;  // of heap references, 16 bytes each

}  // namespace

vlen_dataset::vlen_dataset(hid_t parent, std::string name, hid_t element)
    : name_(std::move(name)), elem_size_(H5Tget_size(element)) {
    type_ = handle(H5Tvlen_create(element), "variable-length type of " + name_);
    const hsize_t dims = 0, maxdims = H5S_UNLIMITED;
    handle space(H5Screate_simple(1, &dims, &maxdims), "space of " + name_);
    handle dcpl(H5Pcreate(H5P_DATASET_CREATE), "properties of " + name_);
    check(H5Pset_chunk(dcpl.get(), 1, &chunk_rows), "chunks of " + name_);
    dataset_ = handle(H5Dcreate2(parent, name_.c_str(), type_.get(), space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
                      "creating dataset " + name_);
}

// `n` counts elements, not bytes; a row with n = 0 still takes its place in the dataset.
void vlen_dataset::append(const unsigned char* p, uint64_t n) {
    bytes_.insert(bytes_.end(), p, p + n * elem_size_);
    lengths_.push_back(n);
    ++rows_;
    if (bytes_.size() >= batch_bytes || lengths_.size() >= batch_rows) flush();
}

void vlen_dataset::flush() {
    if (lengths_.empty()) return;
    std::vector<hvl_t> rows;
    size_t at = 0;
    for (uint64_t n : lengths_) {
        // Pointers into bytes_ are taken only now, since an insert in append may move the buffer.
        rows.push_back(hvl_t{size_t(n), bytes_.data() + at});
        at += n * elem_size_;
    }
    // With 5000 rows in all and 904 in the batch, the write covers rows 4096 to 4999.
    const hsize_t total = rows_, first = rows_ - lengths_.size(), count = lengths_.size();
    check(H5Dset_extent(dataset_.get(), &total), "extending " + name_);
    handle file_space(H5Dget_space(dataset_.get()), "space of " + name_);
    check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr),
          "selecting rows of " + name_);
    handle mem_space(H5Screate_simple(1, &count, nullptr), "rows of " + name_);
    check(H5Dwrite(dataset_.get(), type_.get(), mem_space.get(), file_space.get(), H5P_DEFAULT, rows.data()),
          "writing rows of " + name_);
    bytes_.clear();
    lengths_.clear();
}

void vlen_dataset::finish() { flush(); }

}  // namespace velk_export_detail
