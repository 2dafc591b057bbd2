// Clocks, memory figures and the capture of the library's own messages, for
// read_run. The library prints diagnostics on standard output; the benchmark
// sends them to a file while it measures, so that its report stays readable,
// and counts them.
#pragma once

#include <cstdint>
#include <string>

namespace velk_bench {

struct clocks {
    double wall = 0;  // monotonic seconds
    double cpu = 0;   // user + system seconds of the whole process
    double thread_cpu = 0;  // user + system seconds of the calling thread
};
clocks now_clocks();
// The wall clock alone: the CPU clocks are system calls (the process's one
// sums over every thread), too dear to read around every get_data call.
double now_wall();

// The pure work on several threads at once (run_passes.h, work_server.h).
struct parallel_work {
    double wall_s = 0;
    double cpu_s = 0;
    uint64_t failures = 0;
};

// getrusage's peak resident size, in KiB (it never goes down).
long max_rss_kb();
// Resets the kernel's peak resident mark of this process (Linux clear_refs);
// vm_hwm_kb then reads the peak since the reset. False when unsupported.
bool reset_peak_rss();
long vm_hwm_kb();

// Standard output goes to a temporary file between begin and end.
class stdout_capture {
public:
    stdout_capture();
    ~stdout_capture();
    stdout_capture(const stdout_capture&) = delete;
    stdout_capture& operator=(const stdout_capture&) = delete;
    void begin();
    // Restores standard output; returns the number of lines captured since
    // begin, and the first of them in `first`.
    long end(std::string* first);

private:
    int saved_ = -1;
    int file_ = -1;
};

// f() with standard output captured; the lines it printed go to `messages`.
template <class F>
auto quietly(F f, long* messages = nullptr) {
    stdout_capture cap;
    cap.begin();
    auto r = f();
    const long n = cap.end(nullptr);
    if (messages != nullptr) *messages = n;
    return r;
}

}  // namespace velk_bench
