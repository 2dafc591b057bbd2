/*
 * Keeps one forked child waiting and trades a request byte for a text line of timings over two
 * pipes. A failed setup leaves both descriptors at -1, so run() returns a default result without
 * blocking.
 */
#include "work_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run_sweep.h"

namespace velk_bench {

work_server::work_server(int argc, char** argv) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]), close(in[1]);
        return;
    }
    // The child reads the run this process prepared, as it stands.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--json") != 0 && std::strcmp(argv[i], "--rewrite") != 0) args.push_back(argv[i]);
    for (const char* a : {"--work-on-all-server", "--keep-page-cache"}) args.push_back(a);
    // A child that has died must fail a request, not end this process.
    signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // A leftover copy of in[1] in the child would keep its own input from ever ending.
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        exec_this_program(args);
    }
    close(in[0]);
    // With this copy open, run() would wait forever on a dead child.
    close(out[1]);
    if (pid_ < 0) {
        close(in[1]), close(out[0]);
        return;
    }
    to_ = in[1];
    from_ = out[0];
}

work_server::~work_server() {
    // Must come before waitpid, or both processes would wait on each other.
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

parallel_work work_server::run() {
    parallel_work w;
    if (to_ < 0 || write(to_, "x", 1) != 1) return w;
    std::string line;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') line += c;
    unsigned long long failures = 0;
    // A cut-off "1.5 12.0" converts two fields and has already set wall_s, so a fresh result is
    // returned.
    if (std::sscanf(line.c_str(), "%lf %lf %llu", &w.wall_s, &w.cpu_s, &failures) != 3) return parallel_work{};
    w.failures = failures;
    return w;
}

}  // namespace velk_bench
