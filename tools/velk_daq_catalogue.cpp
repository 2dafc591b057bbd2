// Builds or updates the run catalogue from directories of DAQ files.
// Exit status: 0 updated, 2 bad arguments, 1 a data directory could not be
// read or the catalogue could not be written (then nothing changed).
// docs/catalogue.md describes the catalogue and this tool.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue_builder.h"
#include "daq_file_name.h"
#include "tool_info.h"

namespace {

const char* const usage =
    "usage: velk_daq_catalogue --cdir DIR --exp NAME [--stream NAME] [--ignore-close-time] DATA_DIR...\n"
    "  Records the DAQ files <exp>_<stream>_run<R>_file<F>_<YYYYMMDDTHHMMSS>.raw of each DATA_DIR\n"
    "  in the catalogue DIR/velk_catalogue.sqlite (created when missing).\n"
    "  --cdir DIR           the catalogue directory (must exist)\n"
    "  --exp NAME           the experiment whose files are recorded\n"
    "  --stream NAME        only the files of this stream (default: every stream)\n"
    "  --ignore-close-time  also take files changed within the last 30 s (as does a set\n"
    "                       VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME)\n"
    "  Unchanged files are not read again, vanished files are removed, files still being\n"
    "  written are left for the next update. Skipped files are reported on stderr; one\n"
    "  summary line goes to stdout.\n";

// Prints what and arg with nothing between them, so a caller ends what with its own space or
// colon.
int usage_error(const char* what, const char* arg) {
    std::fprintf(stderr, "velk_daq_catalogue: %s%s\n%s", what, arg, usage);
    return 2;
}

// Fills `opt` from the arguments; 0, or the exit status of a usage error.
int parse(int argc, char** argv, velk_catalogue_build_options* opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options that take a value share one path: the pointer names the field to fill and stays
        // null for flags and directories.
        std::string* value = a == "--cdir" ? &opt->cdir : a == "--exp" ? &opt->experiment
                                                      : a == "--stream" ? &opt->stream : nullptr;
        if (value != nullptr) {
            // An empty value counts as missing, so an empty --stream is refused instead of
            // standing for every stream.
            if (i + 1 == argc || argv[i + 1][0] == '\0') return usage_error("missing value of ", argv[i]);
            *value = argv[++i];
        } else if (a == "--ignore-close-time") {
            opt->close_time_rule = false;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here; it is taken as a directory name.
            return usage_error("unknown option ", argv[i]);
        } else {
            opt->data_dirs.push_back(a);
        }
    }
    // Checked after the loop, so options and directories may come in any order.
    if (opt->cdir.empty()) return usage_error("--cdir is required", "");
    if (opt->experiment.empty()) return usage_error("--exp is required", "");
    if (opt->data_dirs.empty()) return usage_error("no DATA_DIR given", "");
    if (!velk_valid_stream_name(opt->stream.c_str())) return usage_error("stream name too long: ", opt->stream.c_str());
    return 0;
}

// "\r<dir>: done/total" on a terminal, for directories worth waiting for,
// at most ten times a second.
void show_progress(const std::string& dir, size_t done, size_t total) {
    // Kept across calls and directories, so the time limit holds for the whole run.
    static auto shown = std::chrono::steady_clock::time_point();
    const auto now = std::chrono::steady_clock::now();
    // The final call of a directory, done == total, is exempt from the time limit; otherwise the
    // line could stop short of the full count and miss its newline. A total of 200 is the smallest
    // one shown.
    if (total < 200 || (done != total && now - shown < std::chrono::milliseconds(100))) return;
    shown = now;
    std::fprintf(stderr, "\rvelk_daq_catalogue: %s: %zu/%zu", dir.c_str(), done, total);
    if (done == total) std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (velk_tool_info_option(argc, argv, VELK_TOOL_NAME, usage)) return 0;
    velk_catalogue_build_options opt;
    if (const int r = parse(argc, argv, &opt)) return r;
    // Only the presence of the variable counts: "0" or an empty value also turns the rule off.
    if (std::getenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME") != nullptr) opt.close_time_rule = false;
    // The progress line rewrites itself with carriage returns, which would clutter a log, so it is
    // set only for a terminal.
    if (isatty(STDERR_FILENO)) opt.progress = show_progress;
    velk_catalogue_build_result res;
    const int r = velk_build_catalogue(opt, &res);
    // Reported before the result is tested, so the skipped files are named even when the build
    // failed.
    for (const velk_catalogue_skip& s : res.skipped)
        std::fprintf(stderr, "velk_daq_catalogue: skipped %s: %s\n", s.path.c_str(), s.reason.c_str());
    // Any nonzero result becomes 1, which keeps 2 for bad arguments.
    if (r != 0) {
        std::fprintf(stderr, "velk_daq_catalogue: %s\n", res.error.c_str());
        return 1;
    }
    std::printf("%s: %zu added, %zu updated, %zu unchanged, %zu removed, %zu skipped\n", opt.experiment.c_str(),
                res.added, res.updated, res.unchanged, res.removed, res.skipped.size());
    return 0;
}
