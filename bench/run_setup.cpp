// Options of read_run, the run it builds, and the cache that writes the run
// once: the files, a layout file with every block position, and a spec file
// written last, so that a half-written cache is never taken for a whole one.
#include "run_setup.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "event_util.h"
#include "page_cache.h"

#ifndef VELK_BENCH_CACHE
// Has to stay a string literal: usage joins it to the neighbouring literals at compile time.
#define VELK_BENCH_CACHE "bench-cache"
#endif

namespace velk_bench {

using velk_test::channel_spec;
using velk_test::compression;
using velk_test::generation;
using velk_test::run_spec;

const char* const usage =
    "usage: read_run [--generation legacy|2010|2024] [--synch evid|time] [--dir DIR] [--rewrite]\n"
    "    [--files N[,N...]] [--events N] [--rate HZ] [--waves N] [--wave-samples N]\n"
    "    [--image-every K] [--image WxH] [--image-bpp B] [--dev-samples N] [--dev-subs A,B,...]\n"
    "    [--env-every K] [--small N] [--small-samples N] [--sparse-offset K]\n"
    "    [--cores N] [--repeat N] [--no-serial] [--json] [--debug N] [--profile slicer|reader|serial|bound|parallel]\n"
    "    [--threads-sweep] [--keep-page-cache] [--one-core-serial] [--work-on-all-server] [--slices K]\n"
    "  K = 0 leaves a channel out; the run is written once into DIR (default: a\n"
    "  directory per run under " VELK_BENCH_CACHE ").\n"
    "  --debug N gives the measured pass's slicer that debug level and shows the\n"
    "  library's messages (negative levels trace the durations). --profile runs\n"
    "  only that pass, once (--repeat N times in a row), for perf or callgrind.\n"
    "  --repeat N measures every pass N times (after the one warm-up) and reports\n"
    "  the run of median time.\n"
    "  The files are read back from storage into the page cache first, as a\n"
    "  reader of stored runs finds them; --keep-page-cache leaves their pages as\n"
    "  they are (with --rewrite: as the writer left them).\n"
    "  The serial pass and the pure work run again in a child pinned to one CPU,\n"
    "  where the caller and the decoding thread share the core; --one-core-serial\n"
    "  runs only those two (what the child does).\n"
    "  The pure work on all cores runs beside every slicer and reader pair, in a\n"
    "  child made before them (--work-on-all-server: one pass per byte read).\n"
    "  --slices K reads the run again in K windows of equal length, each through a\n"
    "  reader of its own (as a scale-out task reads its slice), and reports each\n"
    "  slice's start-up: its wall time beyond its share of the reader pass's.\n"
    "  Several --files values or --threads-sweep give a scaling table: each file\n"
    "  count with 1, 2, 4, 8 and all cores of the affinity mask (one child process\n"
    "  each, pinned to that many cores), and the children's JSON lines.\n";

namespace {

// Ends with status 2 for a wrong command line; a run that cannot be written or read back ends with
// 1. Because it never returns, to_generation needs no value after its last test, and --synch can
// call it inside an expression.
[[noreturn]] void bad(const std::string& what) {
    std::fprintf(stderr, "read_run: %s\n%s", what.c_str(), usage);
    std::exit(2);
}

// Accepts only a text that is a number to its last character: "12x" stops at the x and is refused.
// The empty text needs its own test, since strtol then leaves `end` on the terminator as if all
// had been read. The upper limit keeps the cast to int exact and also refuses numbers too long for
// strtol, which come back as the largest long.
int to_int(const char* s, const char* opt, int lo) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (*s == '\0' || *end != '\0' || v < lo || v > 100000000) bad(std::string("bad value for ") + opt + ": " + s);
    return static_cast<int>(v);
}

// Never returns an empty list, so value_option may take front() of it. "1,,2" is refused because
// to_int gets an empty item, while "1,2," gives just 1 and 2: getline finds nothing after the last
// comma.
std::vector<int> to_list(const char* s, const char* opt) {
    std::vector<int> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');) out.push_back(to_int(item.c_str(), opt, 0));
    if (out.empty()) bad(std::string("empty list for ") + opt);
    return out;
}

generation to_generation(const std::string& s) {
    if (s == "legacy") return generation::legacy;
    if (s == "2010") return generation::g2010;
    if (s == "2024") return generation::g2024;
    bad("--generation must be legacy, 2010 or 2024");
}

void image_size(bench_options& o, const char* s) {
    int w = 0, h = 0;
    char tail = 0;
    // The %c is there to catch trailing text: "640x480" fills two fields and passes, "640x480p"
    // fills three and is refused.
    if (std::sscanf(s, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1) bad(std::string("bad --image ") + s);
    o.image_width = w;
    o.image_height = h;
}

// Options that take a value; returns false for an unknown name.
bool value_option(bench_options& o, const std::string& n, const char* v) {
    // Name, target and lowest value of each plain integer option; a new one needs only a row here.
    // A lowest value of 0 lets the option switch its channel or feature off.
    struct { const char* name; int* field; int lo; } ints[] = {
        {"--events", &o.events, 1},
        {"--waves", &o.waves, 0},           {"--wave-samples", &o.wave_samples, 1},
        {"--image-every", &o.image_every, 0}, {"--image-bpp", &o.image_bpp, 1},
        {"--dev-samples", &o.dev_samples, 0}, {"--env-every", &o.env_every, 0},
        {"--small", &o.small, 0},           {"--small-samples", &o.small_samples, 1},
        {"--sparse-offset", &o.sparse_offset, 0}, {"--cores", &o.cores, 1},
        {"--repeat", &o.repeat, 1}, {"--slices", &o.slices, 0}};
    // Kept out of the table because negative levels are valid and to_int would refuse them below
    // its lower bound.
    if (n == "--debug") return o.debug = std::atoi(v), true;
    for (auto& f : ints)
        if (n == f.name) return *f.field = to_int(v, f.name, f.lo), true;
    if (n == "--generation") o.gen = to_generation(v);
    else if (n == "--synch") o.synch = std::string(v) == "time" ? 1 : std::string(v) == "evid" ? 0 : (bad("--synch must be evid or time"), 0);
    else if (n == "--dir") o.dir = v;
    else if (n == "--profile") o.profile = v;
    else if (n == "--rate") o.rate_hz = std::atof(v);
    else if (n == "--image") image_size(o, v);
    else if (n == "--dev-subs") o.dev_subs = to_list(v, "--dev-subs");
    else if (n == "--files") o.files_list = to_list(v, "--files"), o.files = o.files_list.front();
    else return false;
    return true;
}

}  // namespace

// Options without a value are matched first; whatever is left takes the next argument as its
// value. The checks that involve two options wait until after the loop, so that the options may
// come in either order.
bench_options parse_options(int argc, char** argv) {
    bench_options o;
    for (int i = 1; i < argc; ++i) {
        const std::string n = argv[i];
        if (n == "--help" || n == "-h") std::fputs(usage, stdout), std::exit(0);
        if (n == "--rewrite") { o.rewrite = true; continue; }
        if (n == "--keep-page-cache") { o.keep_page_cache = true; continue; }
        if (n == "--one-core-serial") { o.one_core_serial = true; continue; }
        if (n == "--work-on-all-server") { o.work_server = true; continue; }
        if (n == "--no-serial") { o.serial = false; continue; }
        if (n == "--json") { o.json_only = true; continue; }
        if (n == "--threads-sweep") { o.threads_sweep = true; continue; }
        // Tested before the name is looked up, so an unknown name in last place is reported as
        // missing its value.
        if (i + 1 >= argc) bad("missing value for " + n);
        if (!value_option(o, n, argv[++i])) bad("unknown option " + n);
    }
    // The upper limit keeps the period at one microsecond or more: make_run_spec stores it as a
    // whole number, and a rate of 3e6 would round to 0.
    if (o.rate_hz <= 0 || o.rate_hz > 1e6) bad("--rate must lie in (0, 1e6]");
    // Event k carries a channel when k % every equals offset. An offset of 5 with every 5 would
    // match no event, as the remainder runs from 0 to 4.
    if (o.image_every > 0 && o.sparse_offset >= o.image_every) bad("--sparse-offset must be below --image-every");
    if (o.env_every > 0 && o.sparse_offset >= o.env_every) bad("--sparse-offset must be below --env-every");
    for (int s : o.dev_subs)
        if (s > 7) bad("--dev-subs: a DEV_INT16_8 block has members 0 to 7");
    // to_list lets 0 through, which is a valid member number for --dev-subs but not a number of
    // files.
    for (int f : o.files_list)
        if (f < 1) bad("--files: at least one file");
    return o;
}

// ------------------------------------------------------------ the run -----

namespace {

channel_spec chan(const std::string& name, int type, compression c, int samples) {
    return velk_test::make_channel(name, type, c, 1, samples);
}

// Pads to at least two digits: 3 gives WAVE03, 120 gives WAVE120.
std::string numbered(const char* base, int k) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%02d", base, k);
    return b;
}

}  // namespace

// Depends on the options alone, and make_request and prepare_run both call it, so the names
// requested are the names written. The members in dev_subs stay out of it: asking for other
// members reuses the same cached files.
run_spec make_run_spec(const bench_options& o) {
    run_spec r;
    r.gen = o.gen;
    r.files = o.files;
    r.events_per_file = o.events;
    // Adding 0.5 rounds to the nearest microsecond: 6 Hz gives 166666.67, stored as 166667, where
    // the bare cast would give 166666.
    r.period_us = static_cast<uint64_t>(1e6 / o.rate_hz + 0.5);
    for (int k = 1; k <= o.waves; ++k)
        r.channels.push_back(chan(numbered("WAVE", k), VELK_BLOCK_SPECT_FLOAT, compression::zlib, o.wave_samples));
    if (o.image_every > 0) {
        channel_spec c = chan("CAM01", VELK_BLOCK_IMAGE, compression::lzo, 0);
        // With every 5 and offset 2 the image comes in events 2, 7, 12 and so on, counted from 0
        // over the whole run.
        c.every = o.image_every, c.offset = o.sparse_offset;
        c.width = o.image_width, c.height = o.image_height, c.bpp = o.image_bpp;
        r.channels.push_back(c);
    }
    if (o.dev_samples > 0)
        r.channels.push_back(chan("DEV01", VELK_BLOCK_DEV_INT16_8, compression::zlib, o.dev_samples));
    if (o.env_every > 0) {
        channel_spec c = chan("ENV01", VELK_ENV_BLOCK, compression::plain, 1);
        c.every = o.env_every, c.offset = o.sparse_offset;
        r.channels.push_back(c);
    }
    for (int k = 1; k <= o.small; ++k)
        r.channels.push_back(chan(numbered("SMALL", k), VELK_BLOCK_SPECT_FLOAT, compression::plain, o.small_samples));
    return r;
}

// A device channel becomes one request per member, all under the same name: dev_subs 0,3 gives
// DEV01 with subchan 0 and DEV01 with subchan 3. The serial and bound passes group requests by
// that name to decode a block once. Other channels carry subchan -1.
std::vector<requested_channel> make_request(const bench_options& o) {
    std::vector<requested_channel> req;
    for (const channel_spec& c : make_run_spec(o).channels) {
        if (c.type != VELK_BLOCK_DEV_INT16_8) {
            req.push_back({c.name, -1});
            continue;
        }
        for (int s : o.dev_subs) req.push_back({c.name, s});
    }
    return req;
}

// Counts the CPUs this process may run on, not those of the machine, so a child pinned to one CPU
// gets 1. The fallback may answer 0 when the number is unknown; write_files raises that to 1.
int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// The pointer goes into `chans` and holds only while that vector is unchanged. The bound passes
// skip a channel for which this is null.
const chan_blocks* file_blocks::channel(const std::string& name) const {
    for (const chan_blocks& c : chans)
        if (c.name == name) return &c;
    return nullptr;
}

// ----------------------------------------------------------- the cache -----

namespace {

// Everything that decides the files' content; a change means a new run.
std::string spec_text(const run_spec& r) {
    std::ostringstream s;
    // Editing this first line makes every stored spec differ, which forces a rewrite. That is the
    // way to retire old caches when the layout format or the writer's output changes without a
    // change in the fields below.
    s << "read_run cache 1\n"
      << velk_test::generation_name(r.gen) << ' ' << r.files << ' ' << r.events_per_file << ' ' << r.first_event
      << ' ' << r.start_time << ' ' << r.period_us << ' ' << r.exp << ' ' << r.stream << ' ' << r.run << '\n';
    for (const channel_spec& c : r.channels)
        s << c.name << ' ' << c.type << ' ' << static_cast<int>(c.comp) << ' ' << c.every << ' ' << c.offset << ' '
          << c.members << ' ' << c.samples << ' ' << c.width << ' ' << c.height << ' ' << c.bpp << ' ' << c.evtype
          << '\n';
    return s.str();
}

// Only names the default directory. prepare_run still compares the whole spec text, so two specs
// with the same hash would cause a rewrite, never a run with the wrong content. The buffer holds
// 16 digits and the terminator.
std::string hex_hash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a: stable across builds
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

// A missing file reads as an empty text, which equals no spec, so prepare_run needs no separate
// test for existence.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Paths and names stand last on their lines because load_layout reads them with getline, which
// keeps blanks inside them. The block count comes before the name and tells the loader how many
// position pairs follow. Any change here needs the same change there.
void save_layout(const std::string& path, const std::vector<velk_test::file_layout>& ls) {
    std::ofstream out(path);
    for (const velk_test::file_layout& f : ls) {
        out << "file " << f.size << ' ' << f.path << '\n';
        for (const velk_test::channel_layout& c : f.channels) {
            out << "chan " << c.type << ' ' << c.chhd.size() << ' ' << c.name << '\n';
            for (size_t k = 0; k < c.chhd.size(); ++k) out << c.chhd[k] << ' ' << c.block_len[k] << '\n';
        }
    }
}

// False when the layout file is missing or a file has another size.
bool load_layout(const std::string& path, prepared_run& run) {
    std::ifstream in(path);
    std::string word;
    while (in >> word) {
        if (word == "file") {
            run.layout.emplace_back();
            in >> run.layout.back().size;
            // Drops the one blank after the number; getline would otherwise make it the first
            // character of the path.
            in.get();
            std::getline(in, run.layout.back().path);
        } else if (word == "chan" && !run.layout.empty()) {
            chan_blocks c;
            size_t n = 0;
            in >> c.type >> n;
            in.get();
            std::getline(in, c.name);
            c.blocks.resize(n);
            for (block_pos& b : c.blocks) in >> b.chhd >> b.len;
            run.layout.back().chans.push_back(std::move(c));
        } else {
            return false;
        }
    }
    // The files lie beside the layout, wherever the directory was named from
    // when it was written.
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    for (file_blocks& f : run.layout) f.path = (dir / std::filesystem::path(f.path).filename()).string();
    // Fills `files` and `bytes_on_disk` while it checks, so a size mismatch in the third file
    // returns false with two files already listed. The caller must clear `run` before it loads
    // again.
    for (const file_blocks& f : run.layout) {
        struct stat st;
        if (::stat(f.path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != f.size) return false;
        run.files.push_back(f.path);
        run.bytes_on_disk += f.size;
    }
    // A missing layout file ends here too: the read loop never ran and the layout is empty.
    return !run.layout.empty();
}

// The files of the run, written in parallel (one thread per file, at most
// one per core): the writer builds each file in memory on one thread.
std::vector<velk_test::file_layout> write_files(const run_spec& r) {
    // Both vectors get their full size before any thread starts, and each thread touches only
    // element f of each, so no lock is needed.
    std::vector<velk_test::file_layout> ls(static_cast<size_t>(r.files));
    std::vector<std::string> errors(ls.size());
    // Files go in batches of this width, each joined before the next starts: 10 files on 4 cores
    // are written as 4, 4 and 2.
    const int width = std::max(1, std::min(available_cores(), r.files));
    for (int from = 0; from < r.files; from += width) {
        std::vector<std::thread> ts;
        for (int f = from; f < std::min(r.files, from + width); ++f)
            ts.emplace_back([&, f] {
                // The event numbers run on from file to file: with first_event 1 and 100 events
                // per file, f = 2 holds 201 to 300.
                std::vector<uint64_t> ev;
                for (int k = 0; k < r.events_per_file; ++k)
                    ev.push_back(r.first_event + static_cast<uint64_t>(f) * r.events_per_file + k);
                try {
                    ls[f] = velk_test::write_file(r, r.dir + "/" + velk_test::run_file_name(r, f + 1), ev);
                } catch (const std::exception& e) {
                    // An exception that left the thread would end the process, so its text is kept
                    // and thrown again once all threads are joined. With several failures the
                    // lowest file number is the one reported.
                    errors[f] = e.what();
                }
            });
        for (std::thread& t : ts) t.join();
    }
    for (const std::string& e : errors)
        if (!e.empty()) throw velk_test::writer_error(e);
    return ls;
}

// In a child process, so that the writer's memory never counts in the
// reader's peak resident size.
bool write_cache(const run_spec& r, const std::string& spec) {
    // Empties the stdio buffers so that the child does not inherit output still waiting to be
    // written.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        try {
            // Comes before any change on disk: a spec refused here leaves an existing cache as it
            // was.
            velk_test::check_run(r);
            std::filesystem::create_directories(r.dir);
            // The old spec goes first. From here until the new one is written the directory has
            // none, so an interrupted rewrite over an older run is not mistaken for that run.
            std::remove((r.dir + "/spec.txt").c_str());
            save_layout(r.dir + "/layout.txt", write_files(r));
            std::ofstream(r.dir + "/spec.txt") << spec;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "read_run: writing the run failed: %s\n", e.what());
            _exit(1);
        }
        // Leaves without the exit handlers and static destructors inherited from the parent. The
        // output streams were closed before this point, so nothing of the files is lost.
        _exit(0);
    }
    int st = 0;
    // A child killed by a signal, for example for lack of memory, counts as a failure just like a
    // nonzero status.
    return waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Counts the events that carry at least one channel, by the same every and offset rule. If the
// image, every 5 with offset 2, is the only channel, 2 files of 5 events give 2: events 2 and 7.
// slicer_pass compares its own count with this one to call a pass complete.
uint64_t count_events(const run_spec& r) {
    uint64_t n = 0;
    for (uint64_t k = 0; k < static_cast<uint64_t>(r.files) * r.events_per_file; ++k)
        for (const channel_spec& c : r.channels)
            if (k % static_cast<uint64_t>(c.every) == static_cast<uint64_t>(c.offset)) {
                ++n;
                // An event counts once, however many channels it carries.
                break;
            }
    return n;
}

double now_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

prepared_run prepare_run(const bench_options& o) {
    run_spec r = make_run_spec(o);
    const std::string spec = spec_text(r);
    // Absolute: the legacy reader looks a relative file name up in its data
    // paths, not in the working directory.
    r.dir = !o.dir.empty() ? std::filesystem::absolute(o.dir).lexically_normal().string()
                           : std::string(VELK_BENCH_CACHE) + "/read_run-" + velk_test::generation_name(r.gen) + "-" +
                                 hex_hash(spec);
    prepared_run run;
    // Also sets the figures that do not come from the layout file, so that they are present
    // whether the run is loaded or written.
    const auto reset = [&] {
        run = prepared_run{};
        run.dir = r.dir;
        run.expected_events = count_events(r);
        run.period_us = r.period_us;
    };
    reset();
    // The tests run from left to right, and the layout is loaded only when the stored spec
    // matches, so a successful load has already filled `run` when the block is skipped.
    if (o.rewrite || read_text(r.dir + "/spec.txt") != spec || !load_layout(r.dir + "/layout.txt", run)) {
        // The load above may have stopped halfway; without this its files would be listed twice
        // after the second load.
        reset();
        const double t0 = now_s();
        // The writer ran in a child, whose memory is gone, so the layout comes back through the
        // file. This also checks the sizes of the files just written.
        if (!write_cache(r, spec) || !load_layout(r.dir + "/layout.txt", run)) {
            std::fprintf(stderr, "read_run: cannot write the run into %s\n", r.dir.c_str());
            std::exit(1);
        }
        run.write_s = now_s() - t0;
    }
    // Applies to a reused cache as well as to a fresh one, so both start the measurements from the
    // same state.
    if (!o.keep_page_cache && !read_back_from_storage(run.files)) std::exit(1);
    return run;
}

}  // namespace velk_bench
