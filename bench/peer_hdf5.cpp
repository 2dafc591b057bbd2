// peer_hdf5: read_run's run, exported to HDF5 by the project's exporter
// (deflate, one chunk per event and channel, one HDF5 file per DAQ file),
// read whole by HDF5's C library on one thread, by one process per file at
// once, and by h5py on one thread, set against read_run's slicer pass over
// the DAQ files, all in one invocation, the passes alternating.
//
// Every peer reads in a process of its own (peer_child.h) that reads its
// files once untimed before the timed read, as the slicer has its warm-up
// pass; the slicer runs in this process. docs/performance.md tells the
// method and the figures.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "peer_child.h"
#include "peer_export.h"
#include "peer_h5_read.h"
#include "run_passes.h"
#include "run_setup.h"
#include "with_generation.h"

#ifndef VELK_BENCH_SOURCE
// Directory of peer_h5py.py. It is joined to a string literal below, so a build that defines it
// must give a quoted string; the default is relative to the working directory.
#define VELK_BENCH_SOURCE "bench"
#endif

namespace velk_bench {
namespace {

struct peer_options {
    bench_options run;  // read_run's run options
    int level = 6;
    size_t cache_mb = 0;
    bool h5py = true;
    std::string python = "/usr/bin/python3";
    bool json_only = false;
};

const char* const peer_usage =
    "usage: peer_hdf5 [--level L] [--cache-mb N] [--no-h5py] [--python PATH] [--json] [read_run's run options]\n"
    "  Exports read_run's run to HDF5 (deflate:L, default 6; one chunk per event and channel;\n"
    "  one HDF5 file per DAQ file) and reads it whole with HDF5's C library (one thread:\n"
    "  whole datasets and chunk by chunk; one process per file at once) and with h5py\n"
    "  (one thread), alternating with read_run's slicer pass over the DAQ files,\n"
    "  --repeat N rounds (default 5); medians. N MiB of chunk cache per dataset (0: each chunk is read once).\n";

[[noreturn]] void usage_exit(const std::string& what) {
    std::fprintf(stderr, "peer_hdf5: %s\n%s", what.c_str(), peer_usage);
    std::exit(2);
}

// Takes out the flags known here and hands the rest, in order and behind argv[0], to
// parse_options. The value of a read_run flag is passed on as an argument of its own on the loop's
// next turn.
peer_options parse(int argc, char** argv) {
    peer_options o;
    std::vector<char*> rest{argv[0]};
    bool repeat_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value it returns, so that the loop does not take the value for a flag.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_exit("missing value of " + a);
            return argv[++i];
        };
        if (a == "--help" || a == "-h") std::fputs(peer_usage, stdout), std::exit(0);
        else if (a == "--level") o.level = std::atoi(value().c_str());
        else if (a == "--cache-mb") o.cache_mb = size_t(std::atol(value().c_str()));
        else if (a == "--python") o.python = value();
        else if (a == "--no-h5py") o.h5py = false;
        else if (a == "--json") o.json_only = true;
        else rest.push_back(argv[i]), repeat_given = repeat_given || a == "--repeat";
    }
    if (o.level < 0 || o.level > 9) usage_exit("levels go from 0 to 9");
    o.run = parse_options(int(rest.size()), rest.data());
    // Has to follow parse_options, whose result replaces all of o.run; a --repeat from the command
    // line stays as parsed.
    if (!repeat_given) o.run.repeat = 5;
    return o;
}

double monotonic_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// User plus system time of all threads of this process since it began; a pass is charged the
// difference of two calls.
double cpu_s() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// ------------------------------------------------------- the child -----

// peer_hdf5 --read-h5 [--by-chunk] [--crc] [--cache-mb N] -- FILE...
int child_main(int argc, char** argv) {
    h5_read_options o;
    std::vector<std::string> files;
    // Starts at 2 because argv[1] is --read-h5. All that follows the -- is a file name, even if it
    // begins with a dash.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--by-chunk") o.by_chunk = true;
        else if (a == "--crc") o.crc = true;
        else if (a == "--cache-mb" && i + 1 < argc) o.cache_bytes = size_t(std::atol(argv[++i])) << 20;
        else if (a == "--") files.assign(argv + i + 1, argv + argc), i = argc;
    }
    std::vector<unsigned char> buf;
    peer_result r;
    // The untimed read: the buffer's pages and HDF5's own start-up.
    h5_read_figures f = read_h5_files(files, o, buf);
    // Printed in place of ready, so the parent learns the reason while it waits.
    if (!f.error.empty()) return r.error = f.error, print_peer_result(r), 1;
    std::printf("ready\n");
    // Stdout is fully buffered when it is not a terminal: without the flush, ready would stay in
    // this process while both sides wait for each other.
    std::fflush(stdout);
    char go[8];
    // Only the arrival of a line matters, not its content; at end of input the child leaves
    // without a timed read.
    if (std::fgets(go, sizeof go, stdin) == nullptr) return 1;
    const double c0 = cpu_s();
    r.start = monotonic_s();
    // Same files, options and buf as in the untimed read, so the buffer already has its full size
    // and does not grow under the clock.
    f = read_h5_files(files, o, buf);
    r.end = monotonic_s();
    r.cpu_s = cpu_s() - c0;
    r.wall_s = r.end - r.start;
    r.error = f.error;
    r.bytes = f.bytes, r.data_bytes = f.data_bytes, r.data_rows = f.data_rows;
    r.datasets = f.datasets, r.reads = f.reads;
    r.sums = f.sums;
    print_peer_result(r);
    return r.error.empty() ? 0 : 1;
}

// ------------------------------------------------------- the passes -----

std::string this_program() {
    char p[4096];
    // readlink adds no terminating zero, so the string is built from the returned length; if the
    // link cannot be read, the bare program name is used.
    const ssize_t n = readlink("/proc/self/exe", p, sizeof p - 1);
    return n > 0 ? std::string(p, size_t(n)) : std::string("peer_hdf5");
}

// Builds the children's command lines. It keeps a pointer to the options, which must outlive it.
struct peer_argv {
    const peer_options* o;
    std::string self;

    // Runs this same executable again: --read-h5 has to be argument 1, where main looks for it,
    // and the -- has to follow the last flag, since child_main takes the rest as files.
    std::vector<std::string> c(const std::vector<std::string>& files, bool by_chunk, bool crc) const {
        std::vector<std::string> a{self, "--read-h5", "--cache-mb", std::to_string(o->cache_mb)};
        if (by_chunk) a.push_back("--by-chunk");
        if (crc) a.push_back("--crc");
        a.push_back("--");
        a.insert(a.end(), files.begin(), files.end());
        return a;
    }
    std::vector<std::string> h5py(const std::vector<std::string>& files, bool crc) const {
        std::vector<std::string> a{o->python, VELK_BENCH_SOURCE "/peer_h5py.py", "--cache-mb", std::to_string(o->cache_mb)};
        if (crc) a.push_back("--crc");
        a.push_back("--");
        a.insert(a.end(), files.begin(), files.end());
        return a;
    }
};

// One way of reading and its runs over the rounds. run() calls pass once: a good run joins runs, a
// failed one leaves at most its error text (the first is kept), so the medians rest on good runs
// alone.
struct series {
    series(std::string n, std::function<peer_result()> p, bool is_peer = true)
        : name(std::move(n)), pass(std::move(p)), peer(is_peer) {}

    std::string name;
    std::function<peer_result()> pass;
    bool peer = true;  // an HDF5 way, not this library's pass or its floor
    std::vector<peer_result> runs;
    std::string error;

    std::vector<double> walls() const {
        std::vector<double> w;
        for (const peer_result& r : runs) w.push_back(r.wall_s);
        std::sort(w.begin(), w.end());
        return w;
    }
    // Upper middle of the sorted walls: index 2 of 5 runs, and also of 4. 0 stands for no good
    // run.
    double wall() const { return runs.empty() ? 0 : walls()[runs.size() / 2]; }
    // The whole run behind the median wall, so that CPU time and counts belong to the same pass.
    // The exact comparison holds because wall() returns an unchanged copy of one run's wall_s.
    // Needs at least one run.
    const peer_result& median() const {
        const double w = wall();
        for (const peer_result& r : runs)
            if (r.wall_s == w) return r;
        return runs.front();
    }
    void run() {
        peer_result r = pass();
        if (r.error.empty()) runs.push_back(std::move(r));
        else if (error.empty()) error = r.error;
    }
};

// One slicer pass in this process, its figures turned into a peer_result; start, end, datasets and
// reads stay 0. A library message fails the pass even if every event arrived, and its text
// replaces the one about missing events. entries is set on failure too.
template <class G>
peer_result slicer_run(const prepared_run& run, const std::vector<requested_channel>& req, int synch,
                       uint64_t* entries) {
    long messages = 0;
    const pass_figures f = quietly([&] { return slicer_pass<G>(run, req, synch, 0); }, &messages);
    peer_result r;
    r.wall_s = f.wall_s, r.cpu_s = f.cpu_s, r.data_bytes = f.bytes, r.data_rows = f.entries;
    if (!f.complete) r.error = "the slicer did not deliver every event";
    // A pass that made the library speak is not the pass measured elsewhere.
    if (messages > 0) r.error = "the library printed " + std::to_string(messages) + " lines during the slicer pass";
    if (entries != nullptr) *entries = f.entries;
    return r;
}

double load_average() {
    double l = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1) l = 0;
        std::fclose(f);
    }
    return l;
}

// Both CRC reads give the same bytes for every dataset, and as many rows
// as the exporter wrote and the slicer handed out.
std::string check_same(const peer_result& c, const peer_result* py, uint64_t export_rows, uint64_t slicer_entries) {
    // The first check that fails is reported. Without h5py (py null) only the row counts are
    // compared and the CRCs go unused.
    if (!c.error.empty()) return "the C reader: " + c.error;
    if (c.data_rows != export_rows) return "the C reader read " + std::to_string(c.data_rows) + " rows of data, the exporter wrote " + std::to_string(export_rows);
    if (export_rows != slicer_entries) return "the exporter wrote " + std::to_string(export_rows) + " rows, the slicer handed out " + std::to_string(slicer_entries) + " entries";
    if (py == nullptr) return "";
    if (!py->error.empty()) return "h5py: " + py->error;
    if (py->sums.size() != c.sums.size()) return "h5py read " + std::to_string(py->sums.size()) + " datasets, C " + std::to_string(c.sums.size());
    // The sizes are equal by now. Walking in step relies on both lists being in path order; a
    // dataset missing from one side then shows as a path mismatch.
    for (size_t i = 0; i < c.sums.size(); ++i) {
        const h5_dataset_sum &a = c.sums[i], &b = py->sums[i];
        if (a.path != b.path || a.bytes != b.bytes || a.crc != b.crc) return "h5py and C differ at " + a.path;
    }
    return "";
}

// What print_table shows; it points to series and files that live in measure and must not outlast
// them.
struct report {
    std::vector<series*> passes;  // the slicer first
    const exported* h5 = nullptr;
    std::string same;             // empty when the bytes agree
    double load0 = 0, load1 = 0;
};

void print_table(const peer_options& o, const prepared_run& run, const report& r) {
    std::printf("peer_hdf5  generation %s  synch %s  %d rounds  load average %.1f -> %.1f\n",
                velk_test::generation_name(o.run.gen), o.run.synch == 1 ? "time" : "evid", o.run.repeat, r.load0, r.load1);
    std::printf("run        %zu files, %.1f MB on disk; HDF5: %zu files, deflate:%d, one chunk per event and channel, %.1f MB\n\n",
                run.files.size(), run.bytes_on_disk / 1e6, r.h5->files.size(), o.level, r.h5->disk_bytes / 1e6);
    std::printf("%-40s %8s %17s %8s %9s %8s %9s\n", "pass", "wall s", "min-max", "cpu s", "MB/s", "reads", "/ slicer");
    const double slicer = r.passes[0]->wall();
    for (const series* s : r.passes) {
        if (s->runs.empty()) {
            std::printf("%-40s FAILED: %s\n", s->name.c_str(), s->error.c_str());
            continue;
        }
        const peer_result& m = s->median();
        const std::vector<double> w = s->walls();
        // MB/s is channel data in memory, in units of 10^6 bytes, over the median wall. The floor
        // pass counts no bytes and shows 0.0; reads is 0 for slicer and floor.
        std::printf("%-40s %8.3f %8.3f-%-8.3f %8.3f %9.1f %8llu %9.2f\n", s->name.c_str(), s->wall(), w.front(),
                    w.back(), m.cpu_s, m.data_bytes / 1e6 / s->wall(), static_cast<unsigned long long>(m.reads),
                    s->wall() / slicer);
    }
}

const series* best_peer(const report& r) {
    // The peer flag leaves out slicer and floor; null means that no HDF5 way had a good run. The
    // strict comparison keeps the earlier pass on a tie.
    const series* best = nullptr;
    for (const series* s : r.passes)
        if (s->peer && !s->runs.empty() && (best == nullptr || s->wall() < best->wall())) best = s;
    return best;
}

// read_run's pure work on all cores: every block decoded once, no library
// between; the slicer's floor on this machine at this moment.
template <class G>
peer_result floor_run(const prepared_run& run, const std::vector<requested_channel>& req, int cores) {
    const parallel_work w = bound_pass_parallel<G>(run, req, cores);
    peer_result r;
    r.wall_s = w.wall_s, r.cpu_s = w.cpu_s;
    if (w.failures > 0) r.error = std::to_string(w.failures) + " blocks did not decode";
    return r;
}

// The slicer's wall moves with the host's load far more than one HDF5
// thread's: the ratio of the two passes of each round, median over rounds.
double paired_ratio(const series& peer, const series& slicer) {
    // Peer walls 8, 9, 10 against slicer walls 1, 1.5, 1 give ratios 8, 6, 10 and so a median of
    // 8. Run k of both comes from round k as long as neither series lost a run.
    std::vector<double> r;
    for (size_t k = 0; k < std::min(peer.runs.size(), slicer.runs.size()); ++k)
        r.push_back(peer.runs[k].wall_s / slicer.runs[k].wall_s);
    std::sort(r.begin(), r.end());
    return r.empty() ? 0 : r[r.size() / 2];
}

// Exports the run, checks that the readers agree, then times the passes in rounds and prints the
// figures. The series capture run, req, args and per_file by reference and rep points to the
// series, so all must live until the last line is printed. Returns 0 only if rows and bytes agree
// and no pass failed; a missed target does not change the exit code.
template <class G>
int measure(const peer_options& o) {
    report rep;
    rep.load0 = load_average();
    const prepared_run run = prepare_run(o.run);
    const std::vector<requested_channel> req = make_request(o.run);
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    const exported h5 = export_run(o.run, o.level, run, req);
    if (!h5.error.empty()) return std::fprintf(stderr, "peer_hdf5: export failed: %s\n", h5.error.c_str()), 1;
    rep.h5 = &h5;
    uint64_t entries = 0;
    // Its time is dropped, but its entry count is what check_same holds against the exporter's
    // rows.
    slicer_run<G>(run, req, o.run.synch, &entries);  // the warm-up
    const peer_argv args{&o, this_program()};
    const peer_result c_sums = run_peers({args.c(h5.files, false, true)});
    const peer_result py_sums = o.h5py ? run_peers({args.h5py(h5.files, true)}) : peer_result{};
    rep.same = check_same(c_sums, o.h5py ? &py_sums : nullptr, h5.rows, entries);
    // One command line per file: run_peers starts them together, so 4 files are read by 4
    // processes at once.
    std::vector<std::vector<std::string>> per_file;
    for (const std::string& f : h5.files) per_file.push_back(args.c({f}, false, false));
    const int cores = o.run.cores > 0 ? o.run.cores : available_cores();
    series slicer{"slicer (DAQ files)", [&] { return slicer_run<G>(run, req, o.run.synch, nullptr); }, false};
    series floor{"pure work on " + std::to_string(cores) + " cores (no library)",
                 [&] { return floor_run<G>(run, req, cores); }, false};
    series whole{"HDF5 C, whole datasets, 1 thread", [&] { return run_peers({args.c(h5.files, false, false)}); }};
    series chunks{"HDF5 C, chunk by chunk, 1 thread", [&] { return run_peers({args.c(h5.files, true, false)}); }};
    series procs{"HDF5 C, whole, 1 process per file (" + std::to_string(h5.files.size()) + ")",
                 [&] { return run_peers(per_file); }};
    // Built even with --no-h5py, where it stays out of the passes and is not run; its wall() then
    // gives 0 for h5py_s in the JSON line.
    series py{"h5py, whole datasets, 1 thread", [&] { return run_peers({args.h5py(h5.files, false)}); }};
    // The slicer has to stay first, as print_table takes its divisor from index 0; only the copy
    // in order is rotated.
    rep.passes = {&slicer, &floor, &whole, &chunks, &procs};
    if (o.h5py) rep.passes.push_back(&py);
    std::vector<series*> order = rep.passes;
    for (int k = 0; k < o.run.repeat; ++k) {
        for (series* s : order) s->run();
        // A B C becomes B C A, then C A B. Each pass still runs once per round, which lets
        // paired_ratio match runs by index.
        std::rotate(order.begin(), order.begin() + 1, order.end());  // each goes first in turn
    }
    rep.load1 = load_average();
    const series* best = best_peer(rep);
    // All three ratios are 0 when there is no good HDF5 or slicer run to compare, which then
    // prints as MISSED.
    const double ratio = best != nullptr && slicer.wall() > 0 ? best->wall() / slicer.wall() : 0;
    const double paired = best != nullptr ? paired_ratio(*best, slicer) : 0;
    const double fastest = best != nullptr && !slicer.runs.empty() ? best->walls().front() / slicer.walls().front() : 0;
    if (!o.json_only) {
        print_table(o, run, rep);
        std::printf("\nbest HDF5 way (%s) / slicer = %.2f (medians), %.2f (median of the rounds' ratios), "
                    "%.2f (fastest passes); target 8: %s\n",
                    best ? best->name.c_str() : "none", ratio, paired, fastest, ratio >= 8 ? "met" : "MISSED");
        if (best != nullptr && !floor.runs.empty())
            std::printf("best HDF5 way / pure work on all cores = %.2f (medians): the ratio a slicer at the floor would "
                        "reach\n", best->wall() / floor.wall());
        std::printf("same bytes back (CRC-32 of every dataset, C and h5py; rows against the export and the slicer): %s%s\n\n",
                    rep.same.empty() ? "yes" : "NO: ", rep.same.c_str());
    }
    std::printf("{\"bench\":\"peer_hdf5\",\"generation\":\"%s\",\"level\":%d,\"repeat\":%d,\"h5_mb\":%.2f,"
                "\"slicer_s\":%.4f,\"c_whole_s\":%.4f,\"c_chunks_s\":%.4f,\"c_procs_s\":%.4f,\"h5py_s\":%.4f,"
                "\"best_over_slicer\":%.2f,\"paired\":%.2f,\"fastest\":%.2f,\"same\":%s,\"load\":[%.1f,%.1f]}\n",
                velk_test::generation_name(o.run.gen), o.level, o.run.repeat, h5.disk_bytes / 1e6, slicer.wall(),
                whole.wall(), chunks.wall(), procs.wall(), py.wall(), ratio, paired, fastest, rep.same.empty() ? "true" : "false",
                rep.load0, rep.load1);
    bool ok = rep.same.empty();
    for (const series* s : rep.passes) ok = ok && s->error.empty();
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace velk_bench

int main(int argc, char** argv) {
    using namespace velk_bench;
    // Comes before parse, which would hand --read-h5 to parse_options as a read_run flag.
    if (argc > 1 && std::strcmp(argv[1], "--read-h5") == 0) return child_main(argc, argv);
    const peer_options o = parse(argc, argv);
    // Only the type of gen is used; stripping its pointer gives the generation that measure is
    // instantiated for.
    return with_generation(o.run.gen, [&](auto* gen) { return measure<std::remove_pointer_t<decltype(gen)>>(o); });
}
