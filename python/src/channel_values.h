// Every delivered entry of one channel gathered into numpy material: the
// event numbers and times, and the data as one stacked array when every
// entry has the same shape (fixed-length spectra, images of one size),
// otherwise one array per entry; record kinds as columns with a count of
// records per entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "block_arrays.h"
#include "raw_array.h"

namespace velk_py {

struct channel_values {
    raw_array numbers;             // u8
    raw_array times;               // M8[us]
    bool records = false;
    bool stacked = false;          // numeric: `data` holds all entries
    raw_array data;                // numeric, stacked: (entries, *shape)
    std::vector<raw_array> each;   // numeric, not stacked: one per entry
    std::vector<column> columns;   // records of all entries
    raw_array counts;              // records: i8, records per entry
    bool has_axis = false;         // numeric: the first entry's sampling axis
    double axis_start = 0, axis_inc = 1;
};

// Copies each block as it is added (the channel reader or the reader may
// reuse the block's memory afterwards) into one buffer of rows that grows
// by doubling, from `reserve`'s estimate when given; a block of another
// shape turns the rows into one array per entry from then on.
class channel_collector {
public:
    // Room for `rows` entries before the first grows the buffer.
    void reserve(size_t rows) { reserve_ = rows; }
    void add(uint64_t number, int64_t time_us, const block_value& block);
    size_t size() const { return numbers_.size(); }
    // The stacked rows' buffer and its room in bytes (null before the first
    // numeric entry and once the rows went ragged).
    void* rows_buffer(size_t* bytes) const {
        *bytes = capacity_ * row_bytes_;
        return ragged_ ? nullptr : rows_.buffer.get();
    }
    // Hands everything over; the collector is empty afterwards.
    channel_values finish();

private:
    void add_numeric(const numeric_layout& l);
    void make_ragged();

    std::vector<uint64_t> numbers_;
    std::vector<int64_t> times_;
    size_t reserve_ = 0;
    int kind_ = -1;                      // -1 nothing yet, 0 numeric, 1 records
    numeric_layout shape_;               // the stacked rows' dtype and shape (no data)
    size_t row_bytes_ = 0, capacity_ = 0;
    raw_array rows_;                     // stacked rows while every entry has shape_
    bool ragged_ = false;
    std::vector<raw_array> each_;
    std::vector<column_builder> columns_;
    std::vector<int64_t> counts_;
};

// A vector of plain values as a one-dimensional raw array.
template <class T>
raw_array vector_array(const char* dtype, const std::vector<T>& v) {
    raw_array r = raw_array::allocate(dtype, {py::ssize_t(v.size())}, v.size() * sizeof(T));
    if (!v.empty()) std::memcpy(r.data(), v.data(), v.size() * sizeof(T));
    return r;
}

}  // namespace velk_py
