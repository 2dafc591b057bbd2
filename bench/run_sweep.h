// read_run's scaling table: the run read with 1, 2, 4, 8 and all cores of
// the affinity mask, for each file count asked for. Each point runs in a
// child process pinned to its cores, since the library's decode pool takes
// its size from the affinity mask once per process.
#pragma once

#include "run_setup.h"

namespace velk_bench {

// Prints the table and every child's JSON line; returns non-zero when a
// child failed.
int run_sweep(const bench_options& o, int argc, char** argv);

}  // namespace velk_bench
