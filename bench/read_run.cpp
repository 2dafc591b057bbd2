// read_run: reads a realistic run end to end through the slicer and sets the
// time against the pure decompression work spread over the cores.
//
// The run (written once into a cache directory, see run_setup.h) is read
// through the slicer once to warm up and once measured, then through the
// reader (the slicer plus the copies into result entries); then the same
// blocks are decoded once on one thread (the bound's work), and the run is
// read again through one single-worker channel reader per channel (the
// serial baseline). docs/performance.md explains every figure.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "run_measure.h"
#include "reader_pass.h"
#include "run_passes.h"
#include "run_setup.h"
#include "run_sweep.h"
#include "slice_pass.h"
#include "with_generation.h"
#include "work_server.h"

namespace velk_bench {
namespace {

struct figures {
    bench_options opt;
    prepared_run run;
    std::vector<requested_channel> req;
    int cores = 1;
    long rss_base_kb = 0;
    pass_figures warm, slicer, reader, serial;
    double slicer_spread[2] = {0, 0};  // fastest and slowest measured pass
    double reader_over_slicer = 0;     // median over adjacent pairs of passes
    double serial_over_work = 0;       // serial wall / pure work, the same way
    double slicer_over_floor = 0;      // slicer wall / pure work on all cores, the same way
    // The same two in a child pinned to one CPU (0 when not run).
    double one_core_serial_s = 0, one_core_work_s = 0, one_core_ratio = 0;
    bound_figures bound;
    bound_figures bound_zlib;  // the same work with zlib's own inflate
    parallel_work on_all;      // the same work on `cores` threads at once
    work_server* server = nullptr;  // runs it
    std::vector<slice_figures> slices;
    double bound_s() const { return bound.work_s / cores; }
    double bound_every_s() const { return bound.work_every_s / cores; }
    // 2 x one file's decoded data of the requested channels + 64 MiB.
    double rss_ref_mb() const { return 2.0 * bound.bytes / double(run.files.size()) / (1 << 20) + 64.0; }
    double rss_ref_every_mb() const { return 2.0 * bound.bytes_every / double(run.files.size()) / (1 << 20) + 64.0; }
    double first_ref_s() const { return 2.0 * bound_s() / double(run.files.size()); }
};

constexpr double MB = 1e6;

// Runs a pass with the library's messages captured.
template <class F>
pass_figures captured(stdout_capture& cap, F pass) {
    cap.begin();
    pass_figures f = pass();
    f.messages = cap.end(&f.first_message);
    return f;
}

// Runs a pass n times and keeps the run of median wall time (a shared
// machine varies from run to run); `spread` receives the fastest and slowest.
template <class T, class W>
T median_of(std::vector<T> rs, W wall, double* spread = nullptr) {
    std::sort(rs.begin(), rs.end(), [&](const T& a, const T& b) { return wall(a) < wall(b); });
    if (spread != nullptr) spread[0] = wall(rs.front()), spread[1] = wall(rs.back());
    return rs[rs.size() / 2];
}

double median_value(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double median_first(const std::vector<pass_figures>& ps) {
    std::vector<double> v;
    for (const pass_figures& p : ps) v.push_back(p.first_s);
    return median_value(std::move(v));
}

template <class T, class F, class W>
T median_run(int n, F run, W wall, double* spread = nullptr) {
    std::vector<T> rs;
    for (int k = 0; k < n; ++k) rs.push_back(run());
    return median_of(std::move(rs), wall, spread);
}

// The pure work and the serial pass alternate: the machine's speed drifts
// by a few per cent over the seconds they take. The ratio is the median
// over adjacent pairs.
template <class G>
void serial_pairs(figures& x, stdout_capture& cap) {
    const auto work = [](const bound_figures& b) { return b.work_s; };
    const auto wall = [](const pass_figures& p) { return p.wall_s; };
    std::vector<bound_figures> bd;
    std::vector<pass_figures> se;
    for (int k = 0; k < x.opt.repeat; ++k) {
        auto bound_run = [&] { bd.push_back(bound_pass<G>(x.run, x.req)); };
        auto serial_run = [&] {
            // The serial pass's own peak: what the allocator kept from the
            // earlier passes goes back to the system first.
            malloc_trim(0);
            const bool reset = reset_peak_rss();
            pass_figures f = captured(cap, [&] { return serial_pass<G>(x.run, x.req); });
            f.rss_kb = reset ? vm_hwm_kb() : max_rss_kb();
            se.push_back(f);
        };
        if (!x.opt.serial) bound_run();
        else if (k % 2 == 0) bound_run(), serial_run();
        else serial_run(), bound_run();
    }
    if (x.opt.serial) {
        std::vector<double> r;
        for (size_t k = 0; k < se.size(); ++k) r.push_back(se[k].wall_s / bd[k].work_s);
        x.serial_over_work = median_value(std::move(r));
        x.serial = median_of(std::move(se), wall);
    }
    x.bound = median_of(std::move(bd), work);
}

template <class G>
void measure(figures& x) {
    stdout_capture cap;
    const int synch = x.opt.synch, debug = x.opt.debug, n = x.opt.repeat;
    const auto wall = [](const pass_figures& p) { return p.wall_s; };
    x.warm = captured(cap, [&] { return slicer_pass<G>(x.run, x.req, synch, 0); });
    x.warm.rss_kb = max_rss_kb();
    // Slicer and reader passes alternate, so that both meet the same load of
    // a shared machine.
    std::vector<pass_figures> sl, rd;
    std::vector<parallel_work> on_all;
    for (int k = 0; k < n; ++k) {
        // A traced pass prints the library's messages as they come.
        // Each goes first in every other pair: the first of two passes meets
        // an allocator the other has just filled.
        auto slicer_run = [&] {
            sl.push_back(debug != 0 ? slicer_pass<G>(x.run, x.req, synch, debug)
                                    : captured(cap, [&] { return slicer_pass<G>(x.run, x.req, synch, 0); }));
        };
        auto reader_run = [&] { rd.push_back(captured(cap, [&] { return reader_pass<G>(x.run, x.req, synch, 0); })); };
        if (k % 2 == 0) slicer_run(), reader_run();
        else reader_run(), slicer_run();
        // Beside every pair: the other virtual machines of a shared host
        // move this floor by a fifth within minutes.
        on_all.push_back(x.server->run());
    }
    std::vector<double> ratios, over_floor;
    for (int k = 0; k < n; ++k) {
        ratios.push_back(rd[k].wall_s / sl[k].wall_s);
        if (on_all[k].wall_s > 0) over_floor.push_back(sl[k].wall_s / on_all[k].wall_s);
    }
    x.reader_over_slicer = median_value(ratios);
    if (!over_floor.empty()) x.slicer_over_floor = median_value(over_floor);
    x.on_all = median_of(std::move(on_all), [](const parallel_work& w) { return w.wall_s; });
    // The first event is a figure of its own: its median over the passes,
    // not the one of the pass of median wall.
    const double first_sl = median_first(sl), first_rd = median_first(rd);
    x.slicer = median_of(std::move(sl), wall, x.slicer_spread);
    x.reader = median_of(std::move(rd), wall);
    x.slicer.first_s = first_sl, x.reader.first_s = first_rd;
    x.slicer.rss_kb = x.reader.rss_kb = max_rss_kb();
    const auto work = [](const bound_figures& b) { return b.work_s; };
    x.bound_zlib = median_run<bound_figures>(n, [&] { return bound_pass<G>(x.run, x.req, true); }, work);
    serial_pairs<G>(x, cap);
    if (x.opt.slices > 0) {
        cap.begin();
        x.slices = slice_pass<G>(x.run, make_run_spec(x.opt), x.req, synch, x.opt.slices);
        std::string first;
        if (cap.end(&first) > 0) std::printf("NOTE slice pass: the library printed, first: %s\n", first.c_str());
    }
}

// The slices' medians: start-up (wall beyond the share of the reader
// pass), setup, start and first event; in that order, with the start-up's
// fastest and slowest.
struct slice_summary {
    double startup = 0, startup_min = 0, startup_max = 0, setup = 0, start = 0, first = 0, clean = 0, wall = 0, share = 0;
    uint64_t events = 0;
    bool complete = true;
};

slice_summary summarise(const figures& x) {
    slice_summary s;
    std::vector<double> up, setup, start, first, clean, wall, share;
    for (const slice_figures& f : x.slices) {
        const double sh = x.reader.wall_s * double(f.events) / double(x.run.expected_events);
        up.push_back(f.wall_s - sh), share.push_back(sh), wall.push_back(f.wall_s);
        setup.push_back(f.setup_s), start.push_back(f.start_s), first.push_back(f.first_s), clean.push_back(f.clean_s);
        s.events += f.events;
        s.complete = s.complete && f.complete;
    }
    s.startup_min = *std::min_element(up.begin(), up.end());
    s.startup_max = *std::max_element(up.begin(), up.end());
    s.startup = median_value(up), s.setup = median_value(setup), s.start = median_value(start);
    s.first = median_value(first), s.clean = median_value(clean), s.wall = median_value(wall);
    s.share = median_value(share);
    return s;
}

// Only one pass, for a profiler: "slicer", "reader", "serial", "bound" or
// "parallel" (the bound's work on all cores), `--repeat` times in a row (the
// later passes show the steady state, with recycled memory).
template <class G>
int profile(const figures& x) {
    const std::string& p = x.opt.profile;
    for (int k = 0; k < std::max(1, x.opt.repeat); ++k) {
        pass_figures f;
        if (p == "slicer") f = slicer_pass<G>(x.run, x.req, x.opt.synch, x.opt.debug);
        else if (p == "reader") f = reader_pass<G>(x.run, x.req, x.opt.synch, x.opt.debug);
        else if (p == "serial") f = serial_pass<G>(x.run, x.req);
        else if (p == "bound") f.wall_s = bound_pass<G>(x.run, x.req).work_s;
        else if (p == "parallel") {
            const parallel_work w = bound_pass_parallel<G>(x.run, x.req, x.cores);
            f.wall_s = w.wall_s, f.cpu_s = w.cpu_s;
        }
        else return std::fprintf(stderr, "read_run: --profile takes slicer, reader, serial, bound or parallel\n"), 2;
        std::printf("profile %s: wall %.3f s, cpu %.3f s, %llu entries\n", p.c_str(), f.wall_s, f.cpu_s,
                    static_cast<unsigned long long>(f.entries));
    }
    return 0;
}

// Channel group of a requested channel: its name without the trailing
// number, with the subchannel.
std::string group_of(const requested_channel& r) {
    std::string g = r.name;
    while (!g.empty() && g.back() >= '0' && g.back() <= '9') g.pop_back();
    if (r.subchan >= 0) g += ":" + std::to_string(r.subchan);
    return g;
}

const char* synch_name(int s) { return s == 1 ? "time" : "evid"; }

void print_pass(const char* name, const pass_figures& p, bool has_events) {
    char ev[32] = "-";
    if (has_events) std::snprintf(ev, sizeof ev, "%.0f", p.events / p.wall_s);
    std::printf("%-20s %8.3f %8.3f %6.1f %10s %9.1f %8.3f %9.1f %8llu %6ld\n", name, p.wall_s, p.cpu_s,
                p.cpu_s / p.wall_s, ev, p.bytes / MB / p.wall_s, p.first_s, p.rss_kb / 1024.0,
                static_cast<unsigned long long>(p.entries), p.messages);
}

void print_warnings(const figures& x) {
    const pass_figures* ps[] = {&x.warm, &x.slicer, &x.reader, &x.serial};
    const char* names[] = {"warm-up", "slicer", "reader", "serial"};
    for (int k = 0; k < 4; ++k) {
        const pass_figures& p = *ps[k];
        if (k == 3 && !x.opt.serial) continue;
        if (!p.complete)
            std::printf("WARNING %s pass incomplete: %llu of %llu events (%llu empty), ended with %d\n", names[k],
                        static_cast<unsigned long long>(p.events), static_cast<unsigned long long>(x.run.expected_events),
                        static_cast<unsigned long long>(p.empty), p.end_status);
        if (p.messages > 0)
            std::printf("NOTE %s pass: the library printed %ld lines, first: %s\n", names[k], p.messages,
                        p.first_message.c_str());
    }
    if (x.on_all.wall_s == 0) std::printf("WARNING the pure work on all cores did not run (its child failed)\n");
    if (x.bound.failures > 0 || x.on_all.failures > 0)
        std::printf("WARNING bound: %llu blocks did not decode (on all cores: %llu)\n",
                    static_cast<unsigned long long>(x.bound.failures), static_cast<unsigned long long>(x.on_all.failures));
    if (x.opt.serial && x.serial.bytes != x.slicer.bytes)
        std::printf("NOTE slicer delivered %.1f MB, serial %.1f MB\n", x.slicer.bytes / MB, x.serial.bytes / MB);
    if (x.reader.bytes != x.slicer.bytes)
        std::printf("NOTE slicer delivered %.1f MB, reader %.1f MB (a slow channel is listed with every event)\n",
                    x.slicer.bytes / MB, x.reader.bytes / MB);
}

void print_groups(const figures& x) {
    struct group { int n = 0; double s = 0, serial = 0; uint64_t bytes = 0; };
    std::map<std::string, group> gs;
    std::vector<std::string> order;
    const bool serial = x.serial.per_chan_s.size() == x.req.size();
    for (size_t k = 0; k < x.req.size(); ++k) {
        const std::string g = group_of(x.req[k]);
        if (gs.find(g) == gs.end()) order.push_back(g);
        group& e = gs[g];
        ++e.n, e.s += x.bound.per_chan_s[k], e.bytes += x.bound.per_chan_bytes[k];
        if (serial) e.serial += x.serial.per_chan_s[k];
    }
    std::printf("\npure work by channel group, one thread (serial: the serial pass's readers, start to clean):\n"
                "%-12s %4s %9s %11s %9s %7s %9s %7s\n", "group", "n", "work s", "decoded MB", "MB/s", "share",
                "serial s", "/work");
    for (const std::string& name : order) {
        const group& e = gs[name];
        std::printf("%-12s %4d %9.3f %11.1f %9.1f %6.1f%%", name.c_str(), e.n, e.s, e.bytes / MB,
                    e.s > 0 ? e.bytes / MB / e.s : 0.0, 100.0 * e.s / x.bound.work_every_s);
        if (serial) std::printf(" %9.3f %7.2f", e.serial, e.s > 0 ? e.serial / e.s : 0.0);
        std::printf("\n");
    }
}

void print_table(const figures& x) {
    const prepared_run& r = x.run;
    std::printf("read_run  generation %s  synch %s  cores %d\n", velk_test::generation_name(x.opt.gen),
                synch_name(x.opt.synch), x.cores);
    std::printf("run       %zu files, %llu events, %zu requested channels, %.1f MB on disk\n", r.files.size(),
                static_cast<unsigned long long>(r.expected_events), x.req.size(), r.bytes_on_disk / MB);
    if (r.write_s > 0) std::printf("          %s (written in %.1f s)", r.dir.c_str(), r.write_s);
    else std::printf("          %s (cached)", r.dir.c_str());
    std::printf(x.opt.keep_page_cache ? ", page cache kept\n\n" : ", read back from storage\n\n");
    std::printf("%-20s %8s %8s %6s %10s %9s %8s %9s %8s %6s\n", "pass", "wall s", "cpu s", "cpu/w", "events/s",
                "MB/s", "first s", "peak MB", "entries", "msgs");
    print_pass("slicer (warm-up)", x.warm, true);
    print_pass("slicer", x.slicer, true);
    print_pass("reader", x.reader, true);
    if (x.opt.serial) print_pass("serial, 1 worker", x.serial, false);
    const pass_figures& sl = x.slicer;
    std::printf("\nslicer: start %.3f s; %llu get_data calls above 1 ms took %.3f s, the other %llu calls %.3f s\n",
                sl.start_s, static_cast<unsigned long long>(sl.slow_calls), sl.slow_s,
                static_cast<unsigned long long>(sl.events + sl.empty + 1 - sl.slow_calls),
                sl.wall_s - sl.start_s - sl.slow_s);
    std::printf("slicer: CPU of the caller's thread %.3f s (start, the walk, the clean-up)\n", sl.caller_cpu_s);
    std::printf("bound = pure work %.3f s / %d cores = %.4f s  (%llu blocks, %.1f MB decoded; a device block counts once "
                "for all its requested members)\n",
                x.bound.work_s, x.cores, x.bound_s(), static_cast<unsigned long long>(x.bound.blocks), x.bound.bytes / MB);
    std::printf("ratio = slicer wall / bound = %.2f  (the device block counted once per member, as before: bound %.4f s, "
                "ratio %.2f)\n",
                x.slicer.wall_s / x.bound_s(), x.bound_every_s(), x.slicer.wall_s / x.bound_every_s());
    std::printf("pure work on %d threads at once (the cores' cost to each other, no library between): wall %.4f s "
                "= %.2f x bound, cpu %.3f s = %.2f x one thread; slicer wall / this wall = %.2f (median over "
                "adjacent passes)\n",
                x.cores, x.on_all.wall_s, x.on_all.wall_s / x.bound_s(), x.on_all.cpu_s, x.on_all.cpu_s / x.bound.work_s,
                x.slicer_over_floor);
    std::printf("reader wall / slicer wall = %.3f (the copies into result entries; median over adjacent passes)\n",
                x.reader_over_slicer);
    std::printf("speedup = pure work with zlib's inflate %.3f s on one thread / slicer wall = %.2f\n",
                x.bound_zlib.work_s, x.bound_zlib.work_s / x.slicer.wall_s);
    std::printf("first event %.3f s, reference 2 x bound / files = %.4f s\n", sl.first_s, x.first_ref_s());
    std::printf("peak RSS %.1f MiB, reference 2 x one file's decoded data + 64 MiB = %.1f MiB (the device block "
                "once per member: %.1f MiB)\n",
                sl.rss_kb / 1024.0, x.rss_ref_mb(), x.rss_ref_every_mb());
    if (x.opt.repeat > 1)
        std::printf("median of %d measured passes each; slicer wall from %.3f to %.3f s\n", x.opt.repeat,
                    x.slicer_spread[0], x.slicer_spread[1]);
    if (x.opt.serial)
        std::printf("serial wall / pure work = %.2f (median over adjacent passes), serial wall / slicer wall = %.2f\n",
                    x.serial_over_work, x.serial.wall_s / x.slicer.wall_s);
    if (x.one_core_ratio > 0)
        std::printf("on one core (caller and decoding thread on one CPU): serial %.3f s / pure work %.3f s = %.2f\n",
                    x.one_core_serial_s, x.one_core_work_s, x.one_core_ratio);
    if (!x.slices.empty()) {
        const slice_summary s = summarise(x);
        std::printf("slices: %zu of %llu events in all, each through a reader of its own: wall %.4f s, its share of the "
                    "reader pass %.4f s, start-up (wall - share) %.4f s (%.4f to %.4f); setup %.4f s, start %.4f s, "
                    "start to the first event %.4f s, clean_up %.4f s (medians)\n",
                    x.slices.size(), static_cast<unsigned long long>(s.events), s.wall, s.share, s.startup,
                    s.startup_min, s.startup_max, s.setup, s.start, s.first, s.clean);
        if (!s.complete) std::printf("WARNING a slice did not end with the end of the data, or had no event\n");
    }
    print_groups(x);
    print_warnings(x);
}

void json_pass(const char* name, const pass_figures& p) {
    std::printf("\"%s\":{\"wall_s\":%.6f,\"cpu_s\":%.6f,\"events\":%llu,\"empty_events\":%llu,"
                "\"events_per_s\":%.1f,\"entries\":%llu,\"mb\":%.3f,\"mb_per_s\":%.2f,\"first_event_s\":%.6f,"
                "\"peak_rss_mb\":%.1f,\"complete\":%s,\"end_status\":%d,\"messages\":%ld,\"start_s\":%.6f,"
                "\"slow_calls\":%llu,\"slow_s\":%.6f,\"caller_cpu_s\":%.6f}",
                name, p.wall_s, p.cpu_s, static_cast<unsigned long long>(p.events),
                static_cast<unsigned long long>(p.empty), p.events / p.wall_s,
                static_cast<unsigned long long>(p.entries), p.bytes / MB, p.bytes / MB / p.wall_s, p.first_s,
                p.rss_kb / 1024.0, p.complete ? "true" : "false", p.end_status, p.messages, p.start_s,
                static_cast<unsigned long long>(p.slow_calls), p.slow_s, p.caller_cpu_s);
}

void print_json(const figures& x) {
    const prepared_run& r = x.run;
    std::printf("{\"bench\":\"read_run\",\"generation\":\"%s\",\"synch\":\"%s\",\"cores\":%d,\"files\":%zu,"
                "\"events\":%llu,\"channels\":%zu,\"disk_mb\":%.1f,\"write_s\":%.2f,\"read_back\":%s,\"rss_base_mb\":%.1f,",
                velk_test::generation_name(x.opt.gen), synch_name(x.opt.synch), x.cores, r.files.size(),
                static_cast<unsigned long long>(r.expected_events), x.req.size(), r.bytes_on_disk / MB, r.write_s,
                x.opt.keep_page_cache ? "false" : "true", x.rss_base_kb / 1024.0);
    json_pass("warmup", x.warm);
    std::printf(",");
    json_pass("slicer", x.slicer);
    std::printf(",");
    json_pass("reader", x.reader);
    if (x.opt.serial) std::printf(","), json_pass("serial", x.serial);
    std::printf(",\"bound\":{\"work_s\":%.6f,\"bound_s\":%.6f,\"blocks\":%llu,\"decoded_mb\":%.3f,\"failures\":%llu,"
                "\"work_every_member_s\":%.6f,\"bound_every_member_s\":%.6f,\"decoded_every_member_mb\":%.3f}",
                x.bound.work_s, x.bound_s(), static_cast<unsigned long long>(x.bound.blocks), x.bound.bytes / MB,
                static_cast<unsigned long long>(x.bound.failures), x.bound.work_every_s, x.bound_every_s(),
                x.bound.bytes_every / MB);
    std::printf(",\"zlib_work_s\":%.6f,\"speedup_vs_zlib\":%.3f,\"rss_ref_mb\":%.1f,\"rss_ref_every_member_mb\":%.1f,"
                "\"first_ref_s\":%.6f",
                x.bound_zlib.work_s, x.bound_zlib.work_s / x.slicer.wall_s, x.rss_ref_mb(), x.rss_ref_every_mb(),
                x.first_ref_s());
    std::printf(",\"ratio\":%.3f,\"ratio_every_member\":%.3f,\"repeat\":%d,\"slicer_wall_min_s\":%.6f,"
                "\"slicer_wall_max_s\":%.6f",
                x.slicer.wall_s / x.bound_s(), x.slicer.wall_s / x.bound_every_s(), x.opt.repeat, x.slicer_spread[0],
                x.slicer_spread[1]);
    std::printf(",\"reader_over_slicer\":%.3f", x.reader_over_slicer);
    std::printf(",\"work_on_all\":{\"threads\":%d,\"wall_s\":%.6f,\"cpu_s\":%.6f,\"over_bound\":%.3f,\"failures\":%llu,"
                "\"slicer_over_this\":%.3f}",
                x.cores, x.on_all.wall_s, x.on_all.cpu_s, x.on_all.wall_s / x.bound_s(),
                static_cast<unsigned long long>(x.on_all.failures), x.slicer_over_floor);
    if (x.opt.serial) std::printf(",\"serial_over_work\":%.3f", x.serial_over_work);
    if (x.one_core_ratio > 0)
        std::printf(",\"one_core\":{\"serial_s\":%.6f,\"work_s\":%.6f,\"serial_over_work\":%.3f}", x.one_core_serial_s,
                    x.one_core_work_s, x.one_core_ratio);
    if (!x.slices.empty()) {
        const slice_summary s = summarise(x);
        std::printf(",\"slices\":{\"count\":%zu,\"events\":%llu,\"wall_s\":%.6f,\"share_s\":%.6f,\"startup_s\":%.6f,"
                    "\"startup_min_s\":%.6f,\"startup_max_s\":%.6f,\"setup_s\":%.6f,\"start_s\":%.6f,\"first_s\":%.6f,"
                    "\"clean_s\":%.6f,\"complete\":%s}",
                    x.slices.size(), static_cast<unsigned long long>(s.events), s.wall, s.share, s.startup, s.startup_min,
                    s.startup_max, s.setup, s.start, s.first, s.clean, s.complete ? "true" : "false");
    }
    std::printf("}\n");
}

// The child's run: only the pure work and the serial pass.
template <class G>
void one_core_serial(figures& x) {
    stdout_capture cap;
    serial_pairs<G>(x, cap);
    std::printf("{\"bench\":\"read_run_one_core\",\"serial_s\":%.6f,\"work_s\":%.6f,\"serial_over_work\":%.3f}\n",
                x.serial.wall_s, x.bound.work_s, x.serial_over_work);
}

// On all cores the caller and the decoding thread sit on different CPUs, and
// every reader's start and end crosses between them; pinned to one CPU they
// share it, as the pure work's one thread has it.
void run_one_core_child(figures& x, int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--json") != 0) args.push_back(argv[i]);
    for (const char* a : {"--one-core-serial", "--keep-page-cache", "--json"}) args.push_back(a);
    const std::string j = run_pinned_child(args, 1);
    if (j.empty()) return;
    x.one_core_serial_s = json_number(j, nullptr, "serial_s");
    x.one_core_work_s = json_number(j, nullptr, "work_s");
    x.one_core_ratio = json_number(j, nullptr, "serial_over_work");
}

}  // namespace
}  // namespace velk_bench

int main(int argc, char** argv) {
    using namespace velk_bench;
    figures x;
    x.opt = parse_options(argc, argv);
    if (x.opt.threads_sweep || x.opt.files_list.size() > 1) return run_sweep(x.opt, argc, argv);
    x.run = prepare_run(x.opt);
    x.req = make_request(x.opt);
    x.cores = x.opt.cores > 0 ? x.opt.cores : available_cores();
    x.rss_base_kb = max_rss_kb();
    return with_generation(x.opt.gen, [&](auto* gen) {
        using G = std::remove_pointer_t<decltype(gen)>;
        if (!x.opt.profile.empty()) return profile<G>(x);
        if (x.opt.work_server) return serve_work([&] { return bound_pass_parallel<G>(x.run, x.req, x.cores); });
        if (x.opt.one_core_serial) return one_core_serial<G>(x), 0;
        {
            work_server server(argc, argv);
            x.server = &server;
            measure<G>(x);
            x.server = nullptr;
        }
        if (x.opt.serial && x.cores > 1) run_one_core_child(x, argc, argv);
        if (!x.opt.json_only) print_table(x), std::printf("\n");
        print_json(x);
        return x.slicer.complete && x.reader.complete ? 0 : 1;
    });
}
