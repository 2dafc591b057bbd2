// The peer's side of bench/peer_hdf5: HDF5 files read whole through HDF5's
// own C library, as a program that does not use this library reads an
// export: every dataset of every file, through HDF5's filter pipeline (so
// every chunk is inflated), into memory of the dataset's native type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk_bench {

struct h5_read_options {
    // false: each dataset in one H5Dread; true: one H5Dread per chunk (row
    // by row for data chunked per event), as an event-wise reader reads.
    bool by_chunk = false;
    // The raw chunk cache of each dataset. Every chunk is read once here,
    // so none is best: a cache only adds a copy of each chunk (4 % more
    // time with one that holds the largest chunk, 1 MiB or 4 MiB).
    size_t cache_bytes = 0;
    bool crc = false;  // a CRC-32 of each dataset's bytes (not in timed passes)
};

// One dataset as read: FILE:PATH, its bytes in memory and their CRC-32.
struct h5_dataset_sum {
    std::string path;
    uint64_t bytes = 0;
    uint32_t crc = 0;
};

struct h5_read_figures {
    uint64_t bytes = 0;       // every dataset's bytes in memory
    uint64_t data_bytes = 0;  // those of the channels' `data`
    uint64_t data_rows = 0;   // and their rows
    uint64_t datasets = 0;
    uint64_t reads = 0;       // H5Dread calls
    std::string error;        // empty when every file and dataset read
    std::vector<h5_dataset_sum> sums;  // with crc, sorted by path
};

// Reads every dataset of `files`; `buf` is the memory read into, grown to
// the largest dataset and kept for the next call (a real reader reuses its
// arrays, and a fresh one would charge HDF5 for page faults).
h5_read_figures read_h5_files(const std::vector<std::string>& files, const h5_read_options& o,
                              std::vector<unsigned char>& buf);

}  // namespace velk_bench
