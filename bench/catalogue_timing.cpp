// catalogue_bench: query times of the run catalogue against its size.
// Fills synthetic catalogues (default 10^4, 10^5 and 10^6 files) through the
// builder's store, in one transaction with the prepared insert, then times
// whole get_files_for_period and get_files_for_runs calls (open, query,
// answer, release) and reports their medians. The queries are O(log n + k):
// exit status 1 when the largest catalogue's median is more than 3 times
// the smallest one's.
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

// File i: run i / 10 + 1, one minute long, back to back; every tenth run is
// of the 2010 generation, so the mode filter has something to drop.
velk_catalogue_entry synthetic(size_t i) {
    velk_catalogue_entry e;
    e.experiment = "linac";
    e.stream = "main";
    e.run = int64_t(i / files_per_run) + 1;
    e.file_number = int64_t(i % files_per_run) + 1;
    e.generation = e.run % 10 == 0 ? 2010 : 2024;
    e.first_second = T0 + uint32_t(i) * file_seconds;
    e.last_second = e.first_second + file_seconds - 1;
    e.size = 1 << 20;
    e.mtime_ns = int64_t(e.last_second) * 1000000000;
    e.directory = "/data/linac/2024";
    e.name = "linac_main_run" + std::to_string(e.run) + "_file" + std::to_string(e.file_number) + "_" +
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

struct figures {
    size_t n;
    double fill_s, period_us, run_us;
};

// Median microseconds of `q` period queries of ten-minute windows and of
// `q` run queries, at random places of a catalogue of n files.
bool measure(const std::string& cdir, size_t n, int q, figures* f) {
    std::mt19937 rng(12345);
    std::vector<double> period, run;
    for (int i = 0; i < q; ++i) {
        const uint32_t start = T0 + uint32_t(rng() % (n * file_seconds));
        int number = int(rng() % (n / files_per_run)) + 1;
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        auto t = clock_type::now();
        int r = get_files_for_period(start, start + 600, out, descr, "linac", cdir.c_str(), 3);
        release_root_xml_files(out);
        period.push_back(seconds_since(t) * 1e6);
        t = clock_type::now();
        r |= get_files_for_runs({&number}, out, descr, "linac", cdir.c_str(), 3);
        release_root_xml_files(out);
        run.push_back(seconds_since(t) * 1e6);
        if (r != 0) {
            std::fprintf(stderr, "catalogue_bench: query failed: %s\n", descr.c_str());
            return false;
        }
    }
    f->period_us = median(period);
    f->run_us = median(run);
    return true;
}

std::vector<size_t> parse_sizes(const char* s) {
    std::vector<size_t> sizes;
    for (const char* p = s; *p != '\0';) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(p, &end, 10);
        if (end == p || v < files_per_run) return {};
        sizes.push_back(size_t(v));
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return {};
    }
    return sizes;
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
        std::fprintf(stderr, "catalogue_bench: sizes of at least 10 files and at least one query\n");
        return 2;
    }
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velk-catalogue-bench-" + std::to_string(getpid()));
    std::vector<figures> all;
    std::printf("%10s %10s %14s %14s\n", "files", "fill s", "period med us", "run med us");
    for (size_t n : sizes) {
        const std::filesystem::path dir = root / std::to_string(n);
        std::filesystem::create_directories(dir);
        figures f{n, 0, 0, 0};
        const auto t = clock_type::now();
        if (!fill(dir.string(), n)) return 1;
        f.fill_s = seconds_since(t);
        if (!measure(dir.string(), n, queries, &f)) return 1;
        std::printf("%10zu %10.2f %14.1f %14.1f\n", f.n, f.fill_s, f.period_us, f.run_us);
        std::fflush(stdout);
        all.push_back(f);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::remove_all(root);
    const double pr = all.back().period_us / all.front().period_us, rr = all.back().run_us / all.front().run_us;
    std::printf("largest / smallest: period %.2f, run %.2f (limit 3)\n", pr, rr);
    return pr <= 3 && rr <= 3 ? 0 : 1;
}
