// A dataset of rows of varying length: (rows,) of HDF5 variable-length
// sequences of the element type, each row its elements in row-major order.
// HDF5 keeps such rows in its global heap, outside the chunks, so they are
// not filtered; the rows' shapes go into a dataset beside (rows, rank).
//
// Rows are gathered and written a batch at a time. Used by the thread that
// makes the HDF5 calls.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h5_handle.h"

namespace velk_export_detail {

class vlen_dataset {
public:
    // `element` is the element type, file and memory alike.
    vlen_dataset(hid_t parent, std::string name, hid_t element);
    vlen_dataset(const vlen_dataset&) = delete;
    vlen_dataset& operator=(const vlen_dataset&) = delete;

    // Appends a row of `n` elements (n * element size bytes at `p`).
    void append(const unsigned char* p, uint64_t n);
    void finish();
    uint64_t rows() const { return rows_; }
    hid_t id() const { return dataset_.get(); }

private:
    void flush();

    std::string name_;
    size_t elem_size_;
    velk_h5::handle type_, dataset_;
    std::vector<unsigned char> bytes_;  // the batch's elements, row after row
    std::vector<uint64_t> lengths_;     // the batch's rows, in elements
    uint64_t rows_ = 0;                 // written and batched
};

}  // namespace velk_export_detail
