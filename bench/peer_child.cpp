/*
 * Starts programs as child processes and talks with them in lines of text over their standard
 * input and output. run_peers() waits until every child has said "ready" before it sends the first
 * "go", so that slow starts stay out of the measured time, then merges the answers. ready(), go()
 * and result() belong in this order, as both readers take their lines from one stream through
 * line(). print_peer_result() writes the format that result() parses.
 */
#include "peer_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

extern char** environ;

namespace velk_bench {

peer_child::peer_child(const std::vector<std::string>& argv) {
    // With O_CLOEXEC a later child does not inherit these ends; a copy held there would keep this
    // child from seeing the end of its input. The dup2 actions below give the child its ends as 0
    // and 1 without the flag.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return;
    }
    // A child that has died must fail its pass, not end this process.
    signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> av;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    std::fflush(nullptr);
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
    if (posix_spawn(&pid_, av[0], &fa, nullptr, av.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // With the child's ends closed here, a read meets the end of the pipe once the child is gone.
    close(in[0]), close(out[1]);
    to_ = in[1], from_ = out[0];
}

peer_child::~peer_child() {
    // Closed before the wait, so that a child still waiting for "go" sees its input end.
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string peer_child::line() {
    char buf[4096];
    size_t nl;
    // One read may bring several lines or part of one: after "ready\nres" the call returns "ready"
    // and keeps "res" for the next. At the end of the stream an unfinished line is handed out
    // first, then the error text.
    while ((nl = pending_.find('\n')) == std::string::npos) {
        const ssize_t n = from_ >= 0 ? read(from_, buf, sizeof buf) : -1;
        if (n <= 0) {
            std::string rest;
            rest.swap(pending_);
            return rest.empty() ? "error the child ended without an answer" : rest;
        }
        pending_.append(buf, size_t(n));
    }
    std::string l = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    return l;
}

bool peer_child::ready(std::string* why) {
    if (pid_ < 0) return *why = "cannot start the child", false;
    const std::string l = line();
    if (l == "ready") return true;
    *why = l.compare(0, 6, "error ") == 0 ? l.substr(6) : "unexpected answer: " + l;
    return false;
}

void peer_child::go() {
    if (to_ >= 0 && write(to_, "go\n", 3) != 3) {
        // A failed write is not reported here; the caller learns of a dead child from result().
        close(to_);
        to_ = -1;
    }
}

peer_result peer_child::result() {
    peer_result r;
    for (std::string l = line();; l = line()) {
        std::istringstream in(l);
        std::string tag;
        in >> tag;
        if (tag == "result") {
            in >> r.wall_s >> r.cpu_s >> r.start >> r.end >> r.bytes >> r.data_bytes >> r.data_rows >> r.datasets >>
                r.reads;
            if (!in) return r.error = "bad result line: " + l, r;
        } else if (tag == "sum") {
            h5_dataset_sum s;
            in >> s.path >> s.bytes >> s.crc;
            r.sums.push_back(s);
        } else if (tag == "end") {
            return r;
        } else {
            r.error = tag == "error" ? l.substr(6) : "unexpected answer: " + l;
            return r;
        }
    }
}

peer_result run_peers(const std::vector<std::vector<std::string>>& argvs) {
    std::vector<std::unique_ptr<peer_child>> kids;
    for (const auto& a : argvs) kids.push_back(std::make_unique<peer_child>(a));
    peer_result all;
    for (auto& k : kids)
        if (!k->ready(&all.error)) return all;
    for (auto& k : kids) k->go();
    // Start values that the first child's times replace.
    all.start = 1e300, all.end = 0;
    for (auto& k : kids) {
        const peer_result r = k->result();
        if (!r.error.empty()) return all.error = r.error, all;
        // The times must come from one clock common to all children. Spans of 1.0 to 3.0 and 1.5
        // to 3.5 give a wall time of 2.5 s, whereas CPU times and counts are added up.
        all.start = std::min(all.start, r.start), all.end = std::max(all.end, r.end);
        all.cpu_s += r.cpu_s;
        all.bytes += r.bytes, all.data_bytes += r.data_bytes, all.data_rows += r.data_rows;
        all.datasets += r.datasets, all.reads += r.reads;
        all.sums.insert(all.sums.end(), r.sums.begin(), r.sums.end());
    }
    all.wall_s = all.end - all.start;
    return all;
}

void print_peer_result(const peer_result& r) {
    if (!r.error.empty()) {
        std::printf("error %s\n", r.error.c_str());
    } else {
        // The order of the fields must match the extraction in result().
        std::printf("result %.9f %.9f %.9f %.9f %llu %llu %llu %llu %llu\n", r.wall_s, r.cpu_s, r.start, r.end,
                    static_cast<unsigned long long>(r.bytes), static_cast<unsigned long long>(r.data_bytes),
                    static_cast<unsigned long long>(r.data_rows), static_cast<unsigned long long>(r.datasets),
                    static_cast<unsigned long long>(r.reads));
        for (const h5_dataset_sum& s : r.sums)
            std::printf("sum %s %llu %u\n", s.path.c_str(), static_cast<unsigned long long>(s.bytes), s.crc);
        std::printf("end\n");
    }
    std::fflush(stdout);
}

}  // namespace velk_bench
