// catalogue_bench: query times of the run catalogue against its size.
// Fills synthetic catalogues (default 10^4, 10^5 and 10^6 files) through the
// builder's store, each in one transaction with the prepared insert, then
// times whole queries (open, query, answer, release) as a reader makes them:
// the period query of one stream, the same of every stream, and the run
// query of one stream with its per-run records. The sizes take turns query
// by query, so a change in the machine's load falls on every size alike.
// The queries are O(log n + k): exit status 1 when a median of the largest
// catalogue is more than 1.3 times the same median of the smallest.
//   catalogue_bench [--sizes N,N,...] [--queries N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue_store.h"
#include "run_catalogue.h"

namespace {

constexpr uint32_t T0 = 1704067200;  // 2024-01-01T00:00:00Z
constexpr uint32_t file_seconds = 60;
constexpr int files_per_run = 10;
constexpr double limit = 1.3;
const char* const streams[] = {"main", "dump"};

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

std::string stamp(uint32_t t) {
    const time_t s = t;
    struct tm tm {};
    gmtime_r(&s, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y%m%dT%H%M%S", &tm);
    return b;
}

// Files 2m and 2m+1: minute m of streams "main" and "dump", back to back;
// run m / 10 + 1, every tenth run of the 2010 generation, so the mode filter
// has something to drop.
velk_catalogue_entry synthetic(size_t i) {
    const size_t minute = i / 2;
    velk_catalogue_entry e;
    e.experiment = "linac";
    e.stream = streams[i % 2];
    e.run = int64_t(minute / files_per_run) + 1;
    e.file_number = int64_t(minute % files_per_run) + 1;
    e.generation = e.run % 10 == 0 ? 2010 : 2024;
    e.first_second = T0 + uint32_t(minute) * file_seconds;
    e.last_second = e.first_second + file_seconds - 1;
    e.size = 1 << 20;
    e.mtime_ns = int64_t(e.last_second) * 1000000000;
    e.directory = "/data/linac/2024";
    e.name = "linac_" + e.stream + "_run" + std::to_string(e.run) + "_file" + std::to_string(e.file_number) + "_" +
             stamp(e.first_second) + ".raw";
    return e;
}

bool fill(const std::string& cdir, size_t n) {
    velk_catalogue_store store;
    int r = store.open(cdir.c_str());
    if (r == 0) r = store.begin();
    for (size_t i = 0; r == 0 && i < n; ++i) r = store.put(synthetic(i));
    if (r == 0) r = store.commit();
    if (r != 0) std::fprintf(stderr, "catalogue_bench: %s\n", store.error().c_str());
    return r == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One catalogue and its query times in microseconds.
struct subject {
    size_t n;
    std::string cdir;
    std::mt19937 rng{12345};
    double fill_s = 0;
    std::vector<double> period, period_all, run;
};

// Times `q` (a call returning a catalogue status); false when it failed.
template <class Query>
bool timed(std::vector<double>* into, Query q) {
    const auto t = clock_type::now();
    const int r = q();
    into->push_back(seconds_since(t) * 1e6);
    return r == 0;
}

// One query of each kind at random places of the catalogue: ten-minute
// windows, one run.
bool measure_once(subject& s) {
    const size_t minutes = s.n / 2;
    const uint32_t start = T0 + uint32_t(s.rng() % (minutes * file_seconds));
    int number = int(s.rng() % (minutes / files_per_run)) + 1;
    std::vector<velk_root_xml_files*> out;
    std::vector<velk_catalogue_run> per_run;
    std::string descr;
    auto period = [&](const char* stream) {
        const int r = get_files_for_period(start, start + 600, out, descr, "linac", s.cdir.c_str(), 3, stream);
        release_root_xml_files(out);
        return r;
    };
    auto runs = [&] {
        const int r = get_files_for_runs({&number}, out, descr, "linac", s.cdir.c_str(), 3, "main", &per_run);
        release_root_xml_files(out);
        return r;
    };
    const bool ok = timed(&s.period, [&] { return period("main"); }) &&
                    timed(&s.period_all, [&] { return period(nullptr); }) && timed(&s.run, runs);
    if (!ok) std::fprintf(stderr, "catalogue_bench: query failed: %s\n", descr.c_str());
    return ok;
}

std::vector<size_t> parse_sizes(const char* s) {
    std::vector<size_t> sizes;
    for (const char* p = s; *p != '\0';) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(p, &end, 10);
        if (end == p || v < 2 * files_per_run) return {};
        sizes.push_back(size_t(v));
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return {};
    }
    return sizes;
}

double ratio(const std::vector<double>& largest, const std::vector<double>& smallest) {
    return median(largest) / median(smallest);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes{10000, 100000, 1000000};
    int queries = 301;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes = parse_sizes(argv[++i]);
        } else if (a == "--queries" && i + 1 < argc) {
            queries = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: catalogue_bench [--sizes N,N,...] [--queries N]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    if (sizes.empty() || queries < 1) {
        std::fprintf(stderr, "catalogue_bench: sizes of at least 20 files and at least one query\n");
        return 2;
    }
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velk-catalogue-bench-" + std::to_string(getpid()));
    std::vector<subject> all(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        all[i].n = sizes[i];
        all[i].cdir = (root / std::to_string(sizes[i])).string();
        std::filesystem::create_directories(all[i].cdir);
        const auto t = clock_type::now();
        if (!fill(all[i].cdir, sizes[i])) return 1;
        all[i].fill_s = seconds_since(t);
    }
    for (int q = 0; q < queries; ++q)
        for (subject& s : all)
            if (!measure_once(s)) return 1;
    std::filesystem::remove_all(root);
    std::printf("%10s %8s %16s %16s %16s\n", "files", "fill s", "period med us", "all-str med us", "run med us");
    for (const subject& s : all)
        std::printf("%10zu %8.2f %16.1f %16.1f %16.1f\n", s.n, s.fill_s, median(s.period), median(s.period_all),
                    median(s.run));
    const subject &big = all.back(), &small = all.front();
    const double pr = ratio(big.period, small.period), ar = ratio(big.period_all, small.period_all),
                 rr = ratio(big.run, small.run);
    std::printf("largest / smallest: period %.2f, all streams %.2f, run %.2f (limit %.1f)\n", pr, ar, rr, limit);
    return pr <= limit && ar <= limit && rr <= limit ? 0 : 1;
}
