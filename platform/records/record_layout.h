// Field layouts of file records, as runs of equal-width fields, so that one
// converter brings any record from file order into host order. Width 1 marks
// character bytes, which are kept as stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_order.h"

namespace velk_rec {

struct run {
    uint16_t width;  // 1 (bytes kept), 2, 4 or 8
    uint16_t count;
};

template <size_t N>
constexpr size_t size_of(const run (&runs)[N]) {
    size_t n = 0;
    for (size_t i = 0; i < N; ++i) n += size_t(runs[i].width) * runs[i].count;
    return n;
}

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
