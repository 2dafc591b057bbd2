// bench/peer_hdf5's HDF5 files: read_run's run written by the project's
// exporter, one chunk per event and channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_setup.h"

namespace velk_bench {

struct exported {
    std::vector<std::string> files;
    uint64_t rows = 0;       // rows of every channel's data
    uint64_t disk_bytes = 0;
    std::string error;
};

// Each DAQ file into an HDF5 file of its own beside the run (deflate at
// `level`), so that one process per file can read it as one process per
// DAQ file would; the files are then read back into the page cache as the
// DAQ files are.
exported export_run(const bench_options& o, int level, const prepared_run& run,
                    const std::vector<requested_channel>& req);

}  // namespace velk_bench
