/*
 * Reads the monotonic, process and thread clocks and the process's peak memory, and diverts
 * standard output into an unlinked temporary file. A capture is a pair of calls: begin empties the
 * file and points descriptor 1 at it, end puts the saved descriptor back and then counts what was
 * written. saved_ tells whether a capture is running, while file_ stays open from one capture to
 * the next.
 */
#include "run_measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace velk_bench {

double now_wall() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

clocks now_clocks() {
    clocks c;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    c.wall = t.tv_sec + t.tv_nsec * 1e-9;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    c.cpu = t.tv_sec + t.tv_nsec * 1e-9;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    c.thread_cpu = t.tv_sec + t.tv_nsec * 1e-9;
    return c;
}

long max_rss_kb() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool reset_peak_rss() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

long vm_hwm_kb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    // Without a VmHWM line the figure is the peak of the whole process life, which a reset does
    // not lower.
    return max_rss_kb();
}

stdout_capture::stdout_capture() {
    char name[] = "/tmp/read_run-msgs-XXXXXX";
    file_ = mkstemp(name);
    if (file_ >= 0) unlink(name);
}

stdout_capture::~stdout_capture() {
    if (saved_ >= 0) end(nullptr);
    if (file_ >= 0) close(file_);
}

void stdout_capture::begin() {
    if (file_ < 0 || saved_ >= 0) return;
    // Text still in the stdio buffer belongs to the real output, so it must leave before the
    // descriptor changes.
    std::fflush(stdout);
    if (ftruncate(file_, 0) != 0 || lseek(file_, 0, SEEK_SET) != 0) return;
    saved_ = dup(STDOUT_FILENO);
    dup2(file_, STDOUT_FILENO);
}

long stdout_capture::end(std::string* first) {
    if (saved_ < 0) return 0;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    long lines = 0;
    bool open_line = false;  // some messages have no line end
    char buf[1 << 16];
    std::string head;
    lseek(file_, 0, SEEK_SET);
    for (ssize_t n; (n = read(file_, buf, sizeof buf)) > 0;)
        for (ssize_t k = 0; k < n; ++k) {
            if (lines == 0 && buf[k] != '\n' && head.size() < 200) head += buf[k];
            open_line = buf[k] != '\n';
            if (!open_line) ++lines;
        }
    if (first) *first = head;
    // "a\nb" has one line end and an open b, so it counts as 2.
    return lines + (open_line ? 1 : 0);
}

}  // namespace velk_bench
