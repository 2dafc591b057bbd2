// Field layouts of file records (record_runs.h) walked by one converter
// that brings any record from file order into host order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_order.h"
#include "record_runs.h"

namespace velk_rec {

// Converts one record; src may equal dst.
template <size_t N>
inline void convert(const run (&runs)[N], const void* src, void* dst) {
    const unsigned char* s = static_cast<const unsigned char*>(src);
    unsigned char* d = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < N; ++i) {
        velk_bo::swap_elements(s, d, runs[i].count, runs[i].width);
        const size_t n = size_t(runs[i].width) * runs[i].count;
        s += n;
        d += n;
    }
}

// Converts `count` consecutive records.
template <size_t N>
inline void convert_array(const run (&runs)[N], const void* src, void* dst, size_t count) {
    const size_t rec = size_of(runs);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    unsigned char* d = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < count; ++i) convert(runs, s + i * rec, d + i * rec);
}

}  // namespace velk_rec
