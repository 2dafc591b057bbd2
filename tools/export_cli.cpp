/*
 * Turns a command line into an export request, runs the export and maps its outcome to an exit
 * status. The parser walks the arguments once, sends each option that has a value through a single
 * function that converts and stores it, and checks at the end that an output, a channel and a
 * source were given. The tool then installs signal handlers and hands the request to velk_export
 * with a progress callback. That callback both draws the progress line and carries the stop
 * request: the handlers set one atomic flag, and the callback returns false once it is set.
 */
#include "export_cli.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "export_times.h"

// The defaults and ranges in this text are coded separately in the parsers below, such as level 6
// for a bare deflate, so a change in one place needs the same change in the other.
const char* const velk_export_help =
    "Usage: velk_daq_export -o OUT.h5 FILE... --channel TEXT... [OPTION...]\n"
    "  or:  velk_daq_export -o OUT.h5 --list LISTFILE --channel TEXT... [OPTION...]\n"
    "  or:  velk_daq_export -o OUT.h5 --exp E --start T [--stop T] --channel TEXT... [OPTION...]\n"
    "  or:  velk_daq_export -o OUT.h5 --exp E --runs A[-B] --channel TEXT... [OPTION...]\n"
    "\n"
    "Exports the requested channels of DAQ raw files into one HDF5 file that h5py\n"
    "and any other HDF5 reader open: a group per channel with its rows, their event\n"
    "numbers and times, /events with the aligned walk, /losses with what was not\n"
    "delivered, and the request as the root's attributes.\n"
    "\n"
    "What to read (one of):\n"
    "  FILE...               these files, in this order\n"
    "  --list LISTFILE       the files a list file names, one a line\n"
    "  --exp E               an experiment's files, found through the run catalogue\n"
    "                        (else a scan of the data directory), with:\n"
    "  --start T, --stop T   a time window (both ends included): ISO 8601, UTC\n"
    "                        unless an offset is given (2024-03-01T10:00:00,\n"
    "                        2024-03-01 10:00+01:00), or seconds since the epoch;\n"
    "                        with files, they cut the files to the window\n"
    "  --runs A[-B]          runs A to B\n"
    "  --stream S            the experiment's stream (main): its files alone are read\n"
    "  --catalogue DIR       the run catalogue's directory\n"
    "  --data-dir DIR        where the data files are\n"
    "\n"
    "What to export:\n"
    "  -c, --channel TEXT    NAME, NAME:SUB (one member of a device block), either\n"
    "                        with ;NICK; repeat, or separate texts with commas; the\n"
    "                        group is named by the nickname, else by the text\n"
    "  --synch evid|time     align on event numbers (default) or event times\n"
    "  --tolerance MS        the time alignment's tolerance in milliseconds\n"
    "  --generation G        legacy, 2010 or 2024 (default: found from the files)\n"
    "\n"
    "How to write:\n"
    "  -o, --output OUT      the HDF5 file; written under a temporary name beside it\n"
    "                        and renamed when complete\n"
    "  --compress C          none (default) or deflate[:LEVEL], LEVEL 0 to 9 (6)\n"
    "  --shuffle             HDF5's shuffle filter before deflate\n"
    "  --chunk-rows N        rows per chunk of each channel's data, 1 to 1048576\n"
    "                        (default: a chunk of about 1 MiB)\n"
    "  --overwrite           replace an existing OUT\n"
    "  --threads N           compression threads (default: the CPUs it may use)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "Progress (events, MB, rate, time left) is shown when standard error is a\n"
    "terminal. The 2010 and 2024 readers skip a file changed within the last 30\n"
    "seconds unless VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME is set.\n"
    "\n"
    "Exit status: 0 written; 1 a failure (nothing read, the reader failed, OUT\n"
    "exists or cannot be written; no OUT is left), or written with losses (the\n"
    "file's /losses lists them); 2 a usage error.\n";

namespace {

using velk_export_detail::parse_time_us;

// Follows the reason on standard error for a usage error, whether the parser or velk_export itself
// found it.
const char* const usage_line =
    "Usage: velk_daq_export -o OUT.h5 (FILE... | --list LISTFILE | --exp E ...) --channel TEXT... [OPTION...]\n";

// Stores the reason and returns the usage status, so a caller can report and leave in one return
// statement.
int usage(std::string* why, const std::string& text) {
    *why = text;
    return 2;
}

// Accepts a decimal number only when it takes up the whole text and lies in lo to hi, both
// included. "12x" fails because the conversion stops at the x. On failure *v is left as it was, so
// callers must not read it then.
bool whole_number(const std::string& s, long long lo, long long hi, long long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < lo || n > hi) return false;
    *v = n;
    return true;
}

// "5-9" gives runs 5 to 9, and "5" alone gives first 5 and last 0, the mark for no upper run. The
// second number is checked against the first, so "9-5" is refused. The request is changed only
// after both parts have passed.
bool parse_runs(const std::string& s, velk_export_request* q) {
    const size_t dash = s.find('-');
    long long a, b = 0;
    // Without a dash, find returns npos and substr takes the whole text. With a leading dash the
    // first part is empty, which whole_number refuses.
    if (!whole_number(s.substr(0, dash), 1, INT32_MAX, &a)) return false;
    if (dash != std::string::npos && !whole_number(s.substr(dash + 1), a, INT32_MAX, &b)) return false;
    q->run_first = int(a);
    q->run_last = int(b);
    return true;
}

// The level doubles as the switch: -1 means no compression, and 0 to 9 are deflate levels.
// "deflate:9" stores 9, while "deflate:" leaves an empty number and is refused.
bool parse_compress(const std::string& s, velk_export_request* q) {
    if (s == "none") return q->deflate_level = -1, true;
    if (s == "deflate") return q->deflate_level = 6, true;
    long long level;
    if (s.compare(0, 8, "deflate:") != 0 || !whole_number(s.substr(8), 0, 9, &level)) return false;
    q->deflate_level = int(level);
    return true;
}

bool parse_tolerance(const std::string& s, velk_export_request* q) {
    char* end = nullptr;
    const double ms = std::strtod(s.c_str(), &end);
    // The empty test is needed because strtod would leave end on the terminator and yield 0.
    // Writing the range as !(ms >= 0) refuses NaN along with negative values, and the upper limit
    // keeps the product in microseconds well inside int64_t.
    if (s.empty() || *end != '\0' || !(ms >= 0) || ms > 4.0e12) return false;
    // Adding 0.5 before the cast rounds to the nearest microsecond: 0.0006 ms becomes 0.6, then
    // 1.1, and is stored as 1.
    q->tolerance_us = int64_t(ms * 1000.0 + 0.5);
    return true;
}

// Splits at commas and drops empty pieces, so "a,,b," adds a and b. Names are appended, which lets
// repeated options build one list in the order given. A text of commas alone adds nothing, and the
// parser's final check then finds no channel.
void add_channels(const std::string& s, velk_export_request* q) {
    size_t from = 0;
    for (size_t comma; (comma = s.find(',', from)) != std::string::npos; from = comma + 1)
        if (comma > from) q->channels.push_back(s.substr(from, comma - from));
    if (from < s.size()) q->channels.push_back(s.substr(from));
}

// One option and its value; 0, or 2 for a bad value.
int take(const std::string& opt, const std::string& v, velk_export_request* q, std::string* why) {
    const auto bad = [&] { return usage(why, "bad value of " + opt + ": " + v); };
    // Plain text values are stored as they come, and a repeated option replaces the earlier value;
    // only channels add up. Values with a form of their own are converted here and refused with
    // the option's name.
    if (opt == "-o" || opt == "--output") q->output = v;
    else if (opt == "--list") q->list_file = v;
    else if (opt == "--exp") q->experiment = v;
    else if (opt == "--stream") q->stream = v;
    else if (opt == "--catalogue") q->catalogue_dir = v;
    else if (opt == "--data-dir") q->data_dir = v;
    else if (opt == "--generation") q->generation = v;
    else if (opt == "-c" || opt == "--channel") add_channels(v, q);
    else if (opt == "--start") return parse_time_us(v, &q->start_us) ? 0 : bad();
    else if (opt == "--stop") return parse_time_us(v, &q->stop_us) ? 0 : bad();
    else if (opt == "--runs") return parse_runs(v, q) ? 0 : bad();
    else if (opt == "--compress") return parse_compress(v, q) ? 0 : bad();
    else if (opt == "--tolerance") return parse_tolerance(v, q) ? 0 : bad();
    else if (opt == "--synch") {
        if (v != "evid" && v != "time") return bad();
        q->synch = v == "time" ? 1 : 0;
    } else if (opt == "--chunk-rows") {
        long long n;
        if (!whole_number(v, 1, static_cast<long long>(max_chunk_rows), &n)) return bad();
        q->chunk_rows = uint64_t(n);
    } else if (opt == "--threads") {
        long long n;
        if (!whole_number(v, 1, 1024, &n)) return bad();
        q->threads = int(n);
    }
    return 0;
}

// This list must match the options handled in take. One missing here is rejected as unknown before
// take sees it, and one present only here would be accepted and have no effect.
bool takes_value(const std::string& opt) {
    static const char* const with[] = {"-o", "--output", "--list", "--exp", "--stream", "--catalogue", "--data-dir",
                                       "--generation", "-c", "--channel", "--start", "--stop", "--runs", "--compress",
                                       "--tolerance", "--synch", "--threads", "--chunk-rows"};
    for (const char* w : with)
        if (opt == w) return true;
    return false;
}

}  // namespace

// Fills q as it goes, so after a return of 2 the request may be partly filled and should not be
// used.
int velk_export_parse(int argc, const char* const* argv, velk_export_request* q, std::string* why) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" and an empty argument count as file names, as does everything after "--".
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            q->files.push_back(a);
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        if (a == "--shuffle") q->shuffle = true;
        else if (a == "--overwrite") q->overwrite = true;
        else {
            std::string value;
            const size_t eq = a.find('=');
            // Only options with two dashes are split, at the first equals sign, so a value may
            // contain others. "--runs=5-9" becomes --runs and 5-9, while "-o=x" stays whole and is
            // reported as unknown.
            if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) value = a.substr(eq + 1), a.resize(eq);
            else if (takes_value(a) && i + 1 < argc) value = argv[++i];
            else if (takes_value(a)) return usage(why, "missing value of " + a);
            // A switch given a value, such as "--shuffle=1", also ends here, because it did not
            // match the bare form above.
            if (!takes_value(a)) return usage(why, "unknown option " + a);
            if (const int rc = take(a, value, q, why)) return rc;
        }
    }
    // These checks wait until all arguments are read, so their order does not matter. They test
    // only that something was given; files together with --exp, for example, pass here.
    if (q->output.empty()) return usage(why, "no output file (-o OUT)");
    if (q->channels.empty()) return usage(why, "no channel (--channel TEXT)");
    if (q->files.empty() && q->list_file.empty() && q->experiment.empty())
        return usage(why, "nothing to read: give FILE..., --list or --exp");
    return 0;
}

namespace {

std::atomic<bool> stop_asked{false};

// Does no more than set the flag, since very little else may be done inside a signal handler. The
// export ends when the progress callback next looks at it.
extern "C" void ask_stop(int) { stop_asked = true; }

// No restart flag is set, so a blocking system call that a signal interrupts can return early with
// EINTR.
void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = ask_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// "velk_daq_export: 1200 events, 310.4 MB, 152.3 MB/s, 0:04 left", over the line before.
void show(const velk_export_progress& p) {
    // Megabytes are millions of bytes here. The test avoids a division by zero before any time has
    // passed.
    const double rate = p.elapsed_s > 0 ? p.bytes / 1e6 / p.elapsed_s : 0;
    std::fprintf(stderr, "\rvelk_daq_export: %llu events, %.1f MB, %.1f MB/s", (unsigned long long)p.events,
                 p.bytes / 1e6, rate);
    // The fraction done is measured along the events' time, not in bytes. An unknown or empty span
    // gives 0, which suppresses the estimate below.
    const double done = p.span_us > 0 ? double(p.time_us - p.first_us) / double(p.span_us) : 0;
    if (done > 0.01 && done < 1) {
        // Scales the time spent by the ratio of what is left to what is done: 10 s at a quarter
        // done gives 10 * 0.75 / 0.25, or 30 s, shown as 0:30. Very small fractions are kept out
        // above because they would make the estimate jump about.
        const long left = long(p.elapsed_s * (1 - done) / done + 0.5);
        std::fprintf(stderr, ", %ld:%02ld left", left / 60, left % 60);
    }
    // The carriage return does not erase the old line, so these blanks cover its end when the new
    // one is shorter.
    std::fputs("          ", stderr);
}

}  // namespace

int velk_export_tool(int argc, const char* const* argv) {
    velk_export_request q;
    std::string why;
    if (velk_export_parse(argc, argv, &q, &why) != 0) {
        std::fprintf(stderr, "velk_daq_export: %s\n%s", why.c_str(), usage_line);
        return 2;
    }
    // Installed only after the arguments have passed, so a usage error leaves the process's signal
    // handling unchanged.
    catch_signals();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    bool shown = false;
    // Set even when there is no terminal, because its return value is how a signal stops the
    // export. It captures locals by reference, so it must not be called after this function
    // returns.
    q.progress = [&](const velk_export_progress& p) {
        if (terminal) show(p), shown = true;
        return !stop_asked.load();
    };
    velk_export_result r;
    const int st = velk_export(q, &r);
    // The progress line has no line end of its own; this lets the next message start on a fresh
    // line.
    if (shown) std::fputc('\n', stderr);
    if (st == VELK_EXPORT_BAD_REQUEST) {
        std::fprintf(stderr, "velk_daq_export: %s\n%s", r.message.c_str(), usage_line);
        return 2;
    }
    // The output exists in this case, yet the status is 1, so a script notices that data is
    // missing from it.
    if (st == VELK_EXPORT_PARTIAL) {
        std::fprintf(stderr, "velk_daq_export: %s written, but %s\n", q.output.c_str(), r.message.c_str());
        return 1;
    }
    if (st != VELK_EXPORT_OK) {
        std::fprintf(stderr, "velk_daq_export: %s\n", r.message.c_str());
        return 1;
    }
    // Said only on a terminal, so a successful run from a script prints nothing here.
    if (terminal)
        std::fprintf(stderr, "velk_daq_export: %s written: %llu events, %.1f MB\n", q.output.c_str(),
                     (unsigned long long)r.events, r.bytes / 1e6);
    return 0;
}
