// The export benchmark's checks on its files, with HDF5's C API: two
// exports hold the same values, and how large the data chunks are.
#pragma once

#include <cstdint>
#include <string>

namespace velk_bench {

struct export_check {
    bool same = false;
    std::string difference;        // the first dataset that differs
    uint64_t data_chunk_bytes = 0;  // of `a`: one chunk of every channel's data, summed
    uint64_t group_chunk_bytes = 0; // of `a`: one chunk of every dataset of the channels' groups
    int compared = 0;              // datasets compared
};

// Every dataset of `a` against the one of the same path in `b`, value for
// value as HDF5 reads them back (after its filters).
export_check compare_exports(const std::string& a, const std::string& b);

}  // namespace velk_bench
