// A record's field layout as runs of equal-width fields: what a layout is and
// how many bytes it covers. The converter that walks one is record_layout.h.
// Width 1 marks character bytes, which are kept as stored.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace velk_rec
