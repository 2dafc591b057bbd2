// The scaling table of read_run: children re-run this program pinned to the
// last N CPUs of the mask, with one file count each, and report their JSON.
#include "run_sweep.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace velk_bench {
namespace {

// The arguments without the sweep's own (--threads-sweep, --files, --cores,
// --json, --dir), for a child.
std::vector<std::string> child_args(int argc, char** argv) {
    std::vector<std::string> a;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--threads-sweep" || s == "--json") continue;
        if (s == "--files" || s == "--cores" || s == "--dir") {
            // Steps over the option's value too, so `--files 8 --events 50` leaves `--events 50`.
            // An option that takes a value must be in this list, not the one above, or its value
            // would stay behind as a stray argument.
            ++i;
            continue;
        }
        a.push_back(s);
    }
    return a;
}

// The last n CPUs of this process's mask (the first ones are where pinned
// system and build jobs tend to sit).
cpu_set_t last_cpus(int n) {
    cpu_set_t all, some;
    CPU_ZERO(&all);
    CPU_ZERO(&some);
    sched_getaffinity(0, sizeof all, &all);
    // Counts set bits, not CPU numbers, so a mask with gaps works: with CPUs 0-3 and 8-9 allowed,
    // n = 3 picks 9, 8 and 3. An n above the mask's size yields the whole mask.
    for (int c = CPU_SETSIZE - 1, taken = 0; c >= 0 && taken < n; --c)
        if (CPU_ISSET(c, &all)) CPU_SET(c, &some), ++taken;
    return some;
}

}  // namespace

void exec_this_program(const std::vector<std::string>& args) {
    std::vector<char*> av{const_cast<char*>("read_run")};
    for (const std::string& s : args) av.push_back(const_cast<char*>(s.c_str()));
    av.push_back(nullptr);
    // `/proc/self/exe` is the running binary itself, whatever the working directory or argv[0].
    execv("/proc/self/exe", av.data());
    // Reached only when execv fails. `_exit` leaves out the stdio flush, so output the parent had
    // buffered at the fork is not written a second time.
    _exit(127);
}

std::string run_pinned_child(const std::vector<std::string>& args, int cores) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        // Pinned before the exec: the mask survives it, so the new program sees only these CPUs
        // from its first instruction.
        const cpu_set_t set = last_cpus(cores);
        sched_setaffinity(0, sizeof set, &set);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        exec_this_program(args);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    // Drained before waitpid: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The last match is taken, so anything the child prints ahead of its JSON line is ignored.
    const size_t at = out.rfind("{\"bench\"");
    if (pid < 0 || at == std::string::npos) return "";
    std::string line = out.substr(at);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

double json_number(const std::string& json, const char* within, const char* key) {
    size_t at = within != nullptr ? json.find(std::string("\"") + within + "\":{") : 0;
    if (at == std::string::npos) return 0;
    at = json.find(std::string("\"") + key + "\":", at);
    // The 3 covers the two quotes and the colon: for `ratio` it skips the 8 characters of
    // `"ratio":`. The JSON must therefore have no space before the colon.
    return at == std::string::npos ? 0 : std::atof(json.c_str() + at + std::strlen(key) + 3);
}

int run_sweep(const bench_options& o, int argc, char** argv) {
    const int all = available_cores();
    // The set sorts and removes duplicates: 6 cores give 1, 2, 4, 6 in a sweep, and a single core
    // gives one row.
    std::set<int> counts{1, all};
    if (o.threads_sweep)
        for (int n : {2, 4, 8})
            if (n < all) counts.insert(n);
    if (!o.threads_sweep) counts = {all};
    std::vector<std::string> lines;
    int failed = 0;
    std::printf("%6s %6s %9s %8s %7s %9s %8s %8s %9s %8s %6s %8s\n", "files", "cores", "wall s", "cpu s", "cpu/w",
                "bound s", "ratio", "floor", "first s", "peak MB", "ref MB", "speedup");
    for (int files : o.files_list) {
        for (int cores : counts) {
            std::vector<std::string> args = child_args(argc, argv);
            for (const char* a : {"--json", "--files"}) args.push_back(a);
            args.push_back(std::to_string(files));
            // Core counts of one file count share its directory, so runs of different sizes do not
            // replace each other there.
            if (!o.dir.empty()) {  // one directory per run
                args.push_back("--dir");
                args.push_back(o.dir + "/files-" + std::to_string(files));
            }
            const std::string j = run_pinned_child(args, cores);
            if (j.empty()) {
                std::printf("%6d %6d  failed\n", files, cores);
                ++failed;
                continue;
            }
            lines.push_back(j);
            const double wall = json_number(j, "slicer", "wall_s"), cpu = json_number(j, "slicer", "cpu_s");
            // cpu / wall is the mean number of busy cores: 6 s of CPU in 2 s of wall time prints
            // 3.0.
            std::printf("%6d %6d %9.3f %8.3f %7.1f %9.4f %8.2f %8.2f %9.3f %8.1f %6.0f %8.2f\n", files, cores, wall,
                        cpu, cpu / wall, json_number(j, "bound", "bound_s"), json_number(j, nullptr, "ratio"),
                        json_number(j, "work_on_all", "over_bound"), json_number(j, "slicer", "first_event_s"),
                        json_number(j, "slicer", "peak_rss_mb"), json_number(j, nullptr, "rss_ref_mb"),
                        json_number(j, nullptr, "speedup_vs_zlib"));
            std::fflush(stdout);
        }
    }
    std::printf("\n");
    // Held back until here so that the JSON does not break up the table.
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    return failed == 0 ? 0 : 1;
}

}  // namespace velk_bench
