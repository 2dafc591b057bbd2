// export: the default run of read_run exported to HDF5, set against the
// reader's own walk of it, the time to write the export's bytes, and HDF5's
// own filter pipeline at the same deflate level.
//
// Every pass runs in a child process of its own (fork), so that each has a
// clean peak resident size and a decode pool of its own, as a program that
// exports has; the passes alternate, each going first in turn, and the
// figures are medians over --repeat rounds. docs/performance.md tells the
// method and the targets.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export_check.h"
#include "reader_pass.h"
#include "run_measure.h"
#include "run_setup.h"
#include "velk_export.h"
#include "with_generation.h"

namespace velk_bench {
namespace {

// Defaults apply where parse() sees no option. parse() keeps repeat at 1 or more and level within
// 0 to 9; threads goes to the exporter as given.
struct export_options {
    bench_options run;    // the default run of read_run
    int repeat = 3;
    int level = 6;
    bool shuffle = false;
    int threads = 0;
    bool no_pipeline = false;
    bool json_only = false;
    std::string out_dir;  // empty: the run's own directory
    std::string profile;  // run only this pass, once, in this process
};

const char* const usage_text =
    "usage: export [--generation legacy|2010|2024] [--synch evid|time] [--repeat N] [--level L] [--shuffle]\n"
    "              [--threads N] [--no-pipeline] [--out-dir DIR] [--json] [--profile reader|none|deflate|pipeline]\n"
    "  Exports read_run's default run to HDF5 (uncompressed, deflate on the exporter's threads,\n"
    "  deflate through HDF5's own pipeline) and reads it through the reader, each pass in a\n"
    "  child process, alternating, N rounds (default 3); medians. --profile runs one pass\n"
    "  once in this process (for perf or a memory sampler).\n";

// Status 2 sets a bad call apart from status 1, which a failed pass or differing values give.
// Callers rely on it not returning: value() in parse() would otherwise go on to the null pointer
// behind the last argument.
[[noreturn]] void usage_exit(const char* what) {
    std::fprintf(stderr, "export: %s\n%s", what, usage_text);
    std::exit(2);
}

export_options parse(int argc, char** argv) {
    export_options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it as
        // an option itself: for "--level 4" at i = 1 it returns "4" and leaves i at 2. Call it
        // once per option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_exit(("missing value of " + a).c_str());
            return argv[++i];
        };
        if (a == "--generation") {
            const std::string g = value();
            if (g == "legacy") o.run.gen = velk_test::generation::legacy;
            else if (g == "2010") o.run.gen = velk_test::generation::g2010;
            else if (g == "2024") o.run.gen = velk_test::generation::g2024;
            else usage_exit("bad generation");
        } else if (a == "--synch") {
            const std::string s = value();
            if (s != "evid" && s != "time") usage_exit("bad synch");
            o.run.synch = s == "time" ? 1 : 0;
        } else if (a == "--repeat") {
            // atoi gives 0 for text that is no number; max lifts that and negative counts to one
            // round, as a median needs at least one value.
            o.repeat = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--level") {
            // A negative level is how measure() asks export_pass() for no compression, so it
            // cannot be chosen here.
            o.level = std::atoi(value().c_str());
            if (o.level < 0 || o.level > 9) usage_exit("levels go from 0 to 9");
        } else if (a == "--threads") {
            o.threads = std::atoi(value().c_str());
        } else if (a == "--out-dir") {
            o.out_dir = value();
        } else if (a == "--profile") {
            // The name is checked in profile(), which holds the list of passes.
            o.profile = value();
        } else if (a == "--shuffle") {
            o.shuffle = true;
        } else if (a == "--no-pipeline") {
            o.no_pipeline = true;
        } else if (a == "--json") {
            o.json_only = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else {
            usage_exit(("unknown option " + a).c_str());
        }
    }
    return o;
}

// What a pass's child reports back through a pipe.
struct pass_result {
    // The struct crosses the pipe as raw bytes, so it must stay free of strings, vectors and other
    // members that own memory. The status of -1 stands until a pass has really reported one.
    double wall_s = 0;
    double cpu_s = 0;
    long rss_kb = 0;
    uint64_t events = 0;
    uint64_t bytes = 0;
    int status = -1;
};

// Runs f in a child process; its figures, status -1 when it died.
pass_result in_child(const std::function<pass_result()>& f) {
    // f runs only in the child, and what it leaves in memory is lost except for the returned
    // struct. That is far smaller than a pipe's buffer, so the child can write it and exit before
    // the parent reads.
    int fds[2];
    if (pipe(fds) != 0) return {};
    // Text still buffered would be copied into the child and could appear twice if anything there
    // flushed stdout.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        pass_result r = f();
        rusage u;
        // The peak is a high-water mark of the whole process and never falls, which is why two
        // passes cannot share a child.
        getrusage(RUSAGE_SELF, &u);
        r.rss_kb = u.ru_maxrss;
        const ssize_t n = write(fds[1], &r, sizeof r);
        // _exit skips the exit handlers and static destructors copied from the parent, which are
        // the parent's to run. The status tells whether the whole struct was written.
        _exit(n == ssize_t(sizeof r) ? 0 : 1);
    }
    // The parent has to give up its own write end, or the read below would wait for ever on a
    // child that died without writing. After a failed fork the read meets the end of the pipe at
    // once, and the default result is returned.
    close(fds[1]);
    pass_result r;
    const ssize_t n = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // Both the full struct and a normal exit with 0 are required. A child killed by a signal thus
    // yields status -1 and zero figures, and series::ok() turns false.
    if (n != ssize_t(sizeof r) || !WIFEXITED(st) || WEXITSTATUS(st) != 0) r = pass_result{};
    return r;
}

std::vector<std::string> channel_texts(const std::vector<requested_channel>& req) {
    // A negative subchan means that none is named: "SMALL" with subchan 2 becomes "SMALL:2", with
    // -1 it stays "SMALL".
    std::vector<std::string> t;
    for (const requested_channel& c : req) t.push_back(c.subchan >= 0 ? c.name + ":" + std::to_string(c.subchan) : c.name);
    return t;
}

template <class G>
pass_result reader_walk(const prepared_run& run, const std::vector<requested_channel>& req, int synch) {
    // An incomplete walk gets status 1 but keeps its figures: its time still enters the median,
    // and the table marks the row as failed.
    const pass_figures f = quietly([&] { return reader_pass<G>(run, req, synch, 0); });
    pass_result r;
    r.wall_s = f.wall_s, r.cpu_s = f.cpu_s, r.events = f.events, r.bytes = f.bytes;
    r.status = f.complete ? 0 : 1;
    return r;
}

// One export of the run into `out`; kept for the checks when `keep`.
pass_result export_pass(const export_options& o, const prepared_run& run, const std::vector<requested_channel>& req,
                        const std::string& out, int level, bool pipeline) {
    // A level below 0 exports without deflate; `pipeline` chooses HDF5's own filters over the
    // exporter's threads. The request takes its files from the prepared run, and its channels in
    // the text form of channel_texts().
    velk_export_request q;
    q.output = out;
    q.files = run.files;
    q.channels = channel_texts(req);
    q.synch = o.run.synch;
    q.generation = velk_test::generation_name(o.run.gen);
    q.deflate_level = level;
    // The uncompressed pass ignores --shuffle, so its figures and its file do not depend on that
    // option.
    q.shuffle = level >= 0 && o.shuffle;
    q.threads = o.threads;
    q.hdf5_pipeline = pipeline;
    // A new file every time, as dd writes one: replacing a file costs ext4
    // a flush of the new one's delayed blocks at the rename.
    unlink(out.c_str());
    // The capture starts before the first clock reading and ends after the second, so its own cost
    // stays out of the figures.
    stdout_capture quiet;
    quiet.begin();
    const clocks c0 = now_clocks();
    velk_export_result res;
    const int st = velk_export(q, &res);
    const clocks c1 = now_clocks();
    quiet.end(nullptr);
    if (st != 0) std::fprintf(stderr, "export: %s\n", res.message.c_str());
    pass_result r;
    r.wall_s = c1.wall - c0.wall, r.cpu_s = c1.cpu - c0.cpu, r.events = res.events, r.bytes = res.bytes;
    r.status = st;
    return r;
}

// Writes `bytes` bytes into a new file of `dir` in 1 MiB writes, as dd
// does without a sync, and removes it again.
pass_result dd_pass(const std::string& dir, uint64_t bytes) {
    // The file lies in the directory of the exports, so both kinds of write meet the same file
    // system. This pass runs in the calling process and leaves cpu_s and rss_kb at 0.
    const std::string path = dir + "/.export-bench-dd";
    std::vector<char> block(1 << 20, 'x');
    pass_result r;
    const double t0 = now_wall();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return r;
    uint64_t left = bytes;
    bool ok = true;
    while (ok && left > 0) {
        // The last write takes only what is left: 2.5 MiB go out as 1, 1 and 0.5 MiB. With 0 bytes
        // the loop is skipped and the file stays empty.
        const size_t n = size_t(std::min<uint64_t>(left, block.size()));
        ok = write(fd, block.data(), n) == ssize_t(n);
        left -= n;
    }
    // close comes first in the condition so that it runs even after a failed write; its own error
    // also fails the pass.
    ok = close(fd) == 0 && ok;
    r.wall_s = now_wall() - t0;
    unlink(path.c_str());
    r.bytes = bytes;
    r.status = ok ? 0 : 1;
    return r;
}

// Sorts its own copy, so the caller's order is kept. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 gives v[2] = 3. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A file that cannot be examined counts as 0 bytes, so after a failed export the dd pass has
// nothing to write and the table shows 0.
long file_size(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// The results of one pass over the rounds. Each figure has its own median, so wall, cpu and peak
// may come from different rounds. The medians need at least one run; ok() may be asked of an empty
// series and is then false.
struct series {
    const char* name;
    std::vector<pass_result> runs;
    double wall() const {
        std::vector<double> w;
        for (const pass_result& r : runs) w.push_back(r.wall_s);
        return median(w);
    }
    double cpu() const {
        std::vector<double> w;
        for (const pass_result& r : runs) w.push_back(r.cpu_s);
        return median(w);
    }
    double rss_mb() const {
        std::vector<double> w;
        for (const pass_result& r : runs) w.push_back(r.rss_kb / 1024.0);
        return median(w);
    }
    bool ok() const {
        for (const pass_result& r : runs)
            if (r.status != 0) return false;
        return !runs.empty();
    }
};

// One pass, once, here: for a profiler or a look at /proc/PID/status.
template <class G>
int profile(const export_options& o, const prepared_run& run, const std::vector<requested_channel>& req,
            const std::string& out) {
    // Runs the pass without a fork, so that a profiler attached to this process sees it. The name
    // is compared here, and an unknown one ends with status 2 like any bad call.
    pass_result r;
    if (o.profile == "reader") r = reader_walk<G>(run, req, o.run.synch);
    else if (o.profile == "none") r = export_pass(o, run, req, out, -1, false);
    else if (o.profile == "deflate") r = export_pass(o, run, req, out, o.level, false);
    else if (o.profile == "pipeline") r = export_pass(o, run, req, out, o.level, true);
    else return std::fprintf(stderr, "export: --profile takes reader, none, deflate or pipeline\n"), 2;
    // Only in_child() fills rss_kb, so the peak is asked for here. It covers the whole process,
    // the preparation of the run included.
    std::printf("profile %s: wall %.3f s, cpu %.3f s, peak RSS %.1f MiB\n", o.profile.c_str(), r.wall_s, r.cpu_s,
                max_rss_kb() / 1024.0);
    unlink(out.c_str());
    return r.status == 0 ? 0 : 1;
}

template <class G>
int measure(const export_options& o) {
    // Prepares the run once in the parent, and every pass works on the same files and channels.
    // The passes fill the series, then the last files are compared, the targets worked out and the
    // figures printed.
    const prepared_run run = prepare_run(o.run);
    const std::vector<requested_channel> req = make_request(o.run);
    const std::string dir = o.out_dir.empty() ? run.dir : o.out_dir;
    const std::string plain = dir + "/export-none.h5", packed = dir + "/export-deflate.h5",
                      piped = dir + "/export-pipeline.h5";
    // Set ahead of the first pass, so that the forked children inherit it.
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    if (!o.profile.empty()) return profile<G>(o, run, req, plain);
    series reader{"reader", {}}, none{"export none", {}}, deflate{"export deflate", {}}, pipeline{"hdf5 pipeline", {}},
        dd{"dd write", {}};
    // The write of the uncompressed export's bytes follows that export, in
    // the same round and on the same disk.
    std::vector<std::function<void()>> passes = {
        [&] { reader.runs.push_back(in_child([&] { return reader_walk<G>(run, req, o.run.synch); })); },
        [&] {
            // The export has to be finished before file_size() is asked, since its size is the
            // number of bytes the dd pass writes.
            none.runs.push_back(in_child([&] { return export_pass(o, run, req, plain, -1, false); }));
            dd.runs.push_back(dd_pass(dir, uint64_t(file_size(plain))));
        },
        [&] { deflate.runs.push_back(in_child([&] { return export_pass(o, run, req, packed, o.level, false); })); },
    };
    // Without this pass the pipeline series stays empty, so everything below that takes its median
    // has to check no_pipeline or runs first.
    if (!o.no_pipeline)
        passes.push_back([&] { pipeline.runs.push_back(in_child([&] { return export_pass(o, run, req, piped, o.level, true); })); });
    for (int k = 0; k < o.repeat; ++k) {
        for (auto& p : passes) p();
        // With four passes A, B, C, D the rounds run as ABCD, BCDA, CDAB and so on.
        std::rotate(passes.begin(), passes.begin() + 1, passes.end());  // each pass goes first in turn
    }
    // These are the files of the last round, since each export replaces the one before. Equality
    // carries over, so packed against piped also settles plain against piped. The second
    // comparison replaces chk, and the chunk sizes used below are then those of packed.
    export_check chk = compare_exports(plain, packed);
    if (!o.no_pipeline && chk.same) chk = compare_exports(packed, piped);
    // Two chunks for each channel, in MiB: chunks that sum to 3 MiB allow 6 MiB above the reader's
    // peak.
    const double chunk_mb = 2.0 * chk.data_chunk_bytes / (1 << 20);
    const double group_mb = 2.0 * chk.group_chunk_bytes / (1 << 20);
    // A reader's walk of 2.0 s and a dd write of 0.5 s give a target of 3.5 s.
    const double none_target = 1.5 * reader.wall() + dd.wall();
    const double speedup = o.no_pipeline ? 0 : pipeline.wall() / deflate.wall();
    const double rss_target = reader.rss_mb() + chunk_mb;
    if (!o.json_only) {
        std::printf("export  generation %s  synch %s  deflate level %d%s  %d rounds\n",
                    velk_test::generation_name(o.run.gen), o.run.synch == 1 ? "time" : "evid", o.level,
                    o.shuffle ? " + shuffle" : "", o.repeat);
        std::printf("run     %zu files, %.1f MB on disk, %s\n\n", run.files.size(), run.bytes_on_disk / 1e6, dir.c_str());
        std::printf("%-16s %8s %8s %8s %10s\n", "pass", "wall s", "cpu s", "peak MB", "file MB");
        // Same order as `all` below, and the two must change together. The reader and dd rows have
        // 0 because neither leaves a file behind.
        const long sizes[] = {0, file_size(plain), 0, file_size(packed), file_size(piped)};
        const series* all[] = {&reader, &none, &dd, &deflate, &pipeline};
        for (int i = 0; i < 5; ++i) {
            if (all[i]->runs.empty()) continue;
            std::printf("%-16s %8.3f %8.3f %8.1f %10.1f%s\n", all[i]->name, all[i]->wall(), all[i]->cpu(),
                        i == 2 ? 0.0 : all[i]->rss_mb(), sizes[i] / 1e6, all[i]->ok() ? "" : "  FAILED");
        }
        std::printf("\nuncompressed: %.3f s, target 1.5 x reader + dd = %.3f s: %s\n", none.wall(), none_target,
                    none.wall() <= none_target ? "met" : "MISSED");
        if (!o.no_pipeline)
            std::printf("deflate: HDF5's pipeline / exporter = %.2f, target 6: %s\n", speedup, speedup >= 6 ? "met" : "MISSED");
        std::printf("peak RSS of the deflate export %.1f MiB (uncompressed %.1f), target reader %.1f + 2 chunks per channel:\n"
                    "  of its data %.1f = %.1f MiB: %s; of each of its datasets %.1f = %.1f MiB: %s\n",
                    deflate.rss_mb(), none.rss_mb(), reader.rss_mb(), chunk_mb, rss_target,
                    deflate.rss_mb() <= rss_target ? "met" : "MISSED", group_mb, reader.rss_mb() + group_mb,
                    deflate.rss_mb() <= reader.rss_mb() + group_mb ? "met" : "MISSED");
        std::printf("same values read back (none, deflate%s): %s%s\n\n", o.no_pipeline ? "" : ", pipeline",
                    chk.same ? "yes" : "NO: ", chk.same ? "" : chk.difference.c_str());
    }
    // Printed with or without --json, as the last line on stdout, so that a script can take it
    // from there. A skipped pipeline shows as 0 in pipeline_s and speedup.
    std::printf("{\"bench\":\"export\",\"generation\":\"%s\",\"level\":%d,\"shuffle\":%s,\"repeat\":%d,"
                "\"reader_s\":%.4f,\"none_s\":%.4f,\"dd_s\":%.4f,\"deflate_s\":%.4f,\"pipeline_s\":%.4f,"
                "\"none_target_s\":%.4f,\"speedup\":%.2f,\"reader_rss_mb\":%.1f,\"none_rss_mb\":%.1f,"
                "\"deflate_rss_mb\":%.1f,\"chunk_allowance_mb\":%.1f,\"group_allowance_mb\":%.1f,\"none_mb\":%.1f,\"deflate_mb\":%.1f,\"same\":%s}\n",
                velk_test::generation_name(o.run.gen), o.level, o.shuffle ? "true" : "false", o.repeat, reader.wall(),
                none.wall(), dd.wall(), deflate.wall(), o.no_pipeline ? 0.0 : pipeline.wall(), none_target, speedup,
                reader.rss_mb(), none.rss_mb(), deflate.rss_mb(), chunk_mb, group_mb, file_size(plain) / 1e6,
                file_size(packed) / 1e6, chk.same ? "true" : "false");
    // Comes after the last file_size() call, which would give 0 once the files are gone.
    for (const std::string& p : {plain, packed, piped}) unlink(p.c_str());
    // A missed target is only printed; the exit status speaks of failed passes and differing
    // values.
    const bool ok = reader.ok() && none.ok() && deflate.ok() && (o.no_pipeline || pipeline.ok()) && chk.same;
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace velk_bench

int main(int argc, char** argv) {
    using namespace velk_bench;
    const export_options o = parse(argc, argv);
    // Turns the generation chosen at run time into a template argument: the pointer passed in
    // serves only for its type, and its value is not used.
    return with_generation(o.run.gen, [&](auto* gen) { return measure<std::remove_pointer_t<decltype(gen)>>(o); });
}
