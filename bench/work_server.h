// The pure work on all cores, run in a child process of read_run that waits
// for each request: the work maps whole files and runs threads of its own,
// which would change the measuring process's memory and peak between the
// passes it sits beside. The child is made before those passes, while this
// process is still small (a fork later would leave every page of the
// recycled memory write-protected, and the next pass would fault on each).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "run_measure.h"

namespace velk_bench {

class work_server {
public:
    // Starts this program again with argv's options and --work-on-all-server.
    work_server(int argc, char** argv);
    // Closes the child's input, on which it ends, and waits for it.
    ~work_server();
    work_server(const work_server&) = delete;
    work_server& operator=(const work_server&) = delete;

    // One pass of the pure work on all cores; a zero wall when the child
    // does not answer.
    parallel_work run();

private:
    pid_t pid_ = -1;
    int to_ = -1;    // the child's standard input
    int from_ = -1;  // its standard output
};

// The child's side: answers every byte on standard input with one pass of
// `pass`, as a line "wall cpu failures", until the input ends. The first
// answer comes from a second pass: the first meets a fresh process.
template <class F>
int serve_work(F pass) {
    char c;
    for (bool first = true; read(0, &c, 1) == 1; first = false) {
        if (first) pass();
        const parallel_work w = pass();
        std::printf("%.9f %.9f %llu\n", w.wall_s, w.cpu_s, static_cast<unsigned long long>(w.failures));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace velk_bench
