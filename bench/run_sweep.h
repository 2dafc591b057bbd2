// read_run's scaling table: the run read with 1, 2, 4, 8 and all cores of
// the affinity mask, for each file count asked for. Each point runs in a
// child process pinned to its cores, since the library's decode pool takes
// its size from the affinity mask once per process.
#pragma once

#include <string>
#include <vector>

#include "run_setup.h"

namespace velk_bench {

// Prints the table and every child's JSON line; returns non-zero when a
// child failed.
int run_sweep(const bench_options& o, int argc, char** argv);

// In a child of fork: this program again with `args`; never returns.
[[noreturn]] void exec_this_program(const std::vector<std::string>& args);
// Runs this program with `args` on the last `cores` CPUs of the mask;
// returns its JSON line (empty on failure).
std::string run_pinned_child(const std::vector<std::string>& args, int cores);
// The number after "key": in a JSON line, searched from the object `within`
// (null: from the start); 0 when absent.
double json_number(const std::string& json, const char* within, const char* key);

}  // namespace velk_bench
