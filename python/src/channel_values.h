// Every delivered event of one channel gathered into numpy material: the
// event numbers and times, and the data as one stacked array when every
// event has the same shape (fixed-length spectra, images of one size),
// otherwise one array per event; record kinds as columns with a count of
// records per event.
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
    bool stacked = false;          // numeric: `data` holds all events
    raw_array data;                // numeric, stacked: (events, *shape)
    std::vector<raw_array> each;   // numeric, not stacked: one per event
    std::vector<column> columns;   // records of all events
    raw_array counts;              // records: i8, records per event
};

// Collects while the channel reader still holds its entries; finish copies
// everything out, so the reader may be cleaned afterwards.
class channel_collector {
public:
    void add(uint64_t number, const time_stamp& time, block_value&& block);
    channel_values finish();

private:
    std::vector<uint64_t> numbers_;
    std::vector<int64_t> times_;
    std::vector<block_value> blocks_;
};

// A vector of plain values as a one-dimensional raw array.
template <class T>
raw_array vector_array(const char* dtype, const std::vector<T>& v) {
    raw_array r = raw_array::allocate(dtype, {py::ssize_t(v.size())}, v.size() * sizeof(T));
    if (!v.empty()) std::memcpy(r.data(), v.data(), v.size() * sizeof(T));
    return r;
}

}  // namespace velk_py
