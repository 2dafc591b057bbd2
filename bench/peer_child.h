// A peer reader in a process of its own, for bench/peer_hdf5. It is
// started with posix_spawn, not fork: a fork of the measuring process would
// write-protect the slicer's recycled memory, and its next pass would fault
// on every page.
//
// The child's side of the conversation, one line each: it reads its files
// once untimed and prints "ready"; on a line from its input it reads them
// again under the clock and prints
//   result WALL CPU START END BYTES DATA_BYTES DATA_ROWS DATASETS READS
// (START and END on CLOCK_MONOTONIC, which all processes share), then a line
// "sum PATH BYTES CRC" per dataset when asked for CRCs, then "end"; or
// "error TEXT" at any point.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "peer_h5_read.h"

namespace velk_bench {

// What one timed read of a peer gave; `error` empty when it read everything.
struct peer_result {
    double wall_s = 0, cpu_s = 0, start = 0, end = 0;
    uint64_t bytes = 0, data_bytes = 0, data_rows = 0, datasets = 0, reads = 0;
    std::vector<h5_dataset_sum> sums;
    std::string error;
};

class peer_child {
public:
    // argv[0] is the program's path.
    explicit peer_child(const std::vector<std::string>& argv);
    // Closes the child's input and waits for it.
    ~peer_child();
    peer_child(const peer_child&) = delete;
    peer_child& operator=(const peer_child&) = delete;

    // Waits for "ready"; false (with the child's error) otherwise.
    bool ready(std::string* why);
    void go();
    // The timed read's figures.
    peer_result result();

private:
    std::string line();

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string pending_;
};

// Runs the children's timed reads at once: all are made ready, then told to
// go together. The figures are those of the whole: from the first start to
// the last end, the CPU summed, the counts added; the CRCs of all children.
peer_result run_peers(const std::vector<std::vector<std::string>>& argvs);

// The child's side: prints a result (and its sums) as the parent reads it.
void print_peer_result(const peer_result& r);

}  // namespace velk_bench
