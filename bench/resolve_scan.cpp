// resolve_scan: how long a reader's init takes to resolve a request, by a
// scan of the data directory or through the run catalogue, against the
// directory's size. The directory holds N names (empty files, as an
// archive directory's listing looks to the scans: two streams, runs of ten
// one-minute files, from a day after T0) and ten runs of three real 2024
// files from T0, whose tables the scans and the window correction read;
// the catalogue knows the real files (the builder passes over the empty
// ones). Each request is resolved --repeat times in turn with the others;
// the median, fastest and slowest init are printed. Only the public reader
// and the builder are used, so the same source measures any commit.
//   resolve_scan [--names N] [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_builder.h"
#include "name_stamp.h"
#include "velk_daq_reader_2024.h"
#include "velk_writer.h"

namespace {

constexpr uint32_t T0 = 1704067200;  // 2024-01-01T00:00:00Z

constexpr uint32_t names_from = T0 + 86400;

// Name i: minute i / 2 of stream main (even i) or dump (odd i), of runs
// from 1001 on.
void fill_names(const std::string& dir, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const size_t minute = i / 2;
        const std::string name = std::string("linac_") + (i % 2 ? "dump" : "main") + "_run" +
                                 std::to_string(minute / 10 + 1001) + "_file" + std::to_string(minute % 10 + 1) + "_" +
                                 velk_test::name_stamp(names_from + uint32_t(minute) * 60) + ".raw";
        std::ofstream(dir + "/" + name);
    }
}

// Runs 1 to 10, three files of 20 one-second events each, back to back.
void write_runs(const std::string& dir) {
    velk_test::run_spec s;
    s.gen = velk_test::generation::g2024;
    s.dir = dir;
    s.files = 3;
    s.events_per_file = 20;
    s.start_time = T0;
    s.period_us = 1000000;
    s.channels = {velk_test::make_channel("A", VELK_BLOCK_SPECT_FLOAT)};
    for (s.run = 1; s.run <= 10; ++s.run, s.first_event += 60, s.start_time += 60) velk_test::write_run(s);
}

struct request_case {
    const char* what;
    bool catalogue;
    uint32_t start, stop;
    int run_first, run_last;
    std::vector<double> ms;
    int files = 0;
};

double init_ms(request_case* c, const std::string& data, const std::string& cdir) {
    velk_daq_request_2024 q{};
    q.start_time.time.timeup = c->start;
    q.stop_time.time.timeup = c->stop;
    q.run_first = c->run_first;
    q.run_last = c->run_last;
    snprintf(q.exp_name, sizeof q.exp_name, "linac");
    snprintf(q.stream_name, sizeof q.stream_name, "main");
    q.cdir = c->catalogue ? cdir : data + "/no-catalogue";
    q.ddir = data;
    velk_daq_reader_2024 r;
    const auto t = std::chrono::steady_clock::now();
    r.init(&q, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    c->files = r.get_number_of_files();
    r.clean_up();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    size_t names = 20000;
    int repeat = 21;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--names") == 0) names = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    }
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);  // the files were just made
    char tmpl[] = "/tmp/resolve_scan-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string root = tmpl, data = root + "/data", cdir = root + "/cat";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cdir);
    fill_names(data, names);
    write_runs(data);
    velk_catalogue_build_options o;
    o.cdir = cdir;
    o.experiment = "linac";
    o.data_dirs = {data};
    o.close_time_rule = false;
    velk_catalogue_build_result built;
    if (velk_build_catalogue(o, &built) != 0) return 1;
    const uint32_t mid = names_from + uint32_t(names / 4) * 60;  // minute names/4 of names/2
    const int mid_run = int(names / 40) + 1001;
    std::vector<request_case> cases = {
        {"window of 10 minutes, names", false, mid + 30, mid + 630, 0, 0, {}},
        {"runs of 5, names", false, 0, 0, mid_run, mid_run + 4, {}},
        {"window across 2 runs, real files", false, T0 + 150, T0 + 250, 0, 0, {}},
        {"runs 1 to 10, real files", false, 0, 0, 1, 10, {}},
        {"window across 2 runs, catalogue", true, T0 + 150, T0 + 250, 0, 0, {}},
        {"runs 1 to 10, catalogue", true, 0, 0, 1, 10, {}},
    };
    for (int k = 0; k < repeat; ++k)
        for (request_case& c : cases) c.ms.push_back(init_ms(&c, data, cdir));
    printf("resolve_scan  %zu names and 30 files, %d inits each\n", names, repeat);
    printf("%-36s %8s %8s %8s %6s\n", "request", "median", "min", "max", "files");
    for (request_case& c : cases) {
        std::sort(c.ms.begin(), c.ms.end());
        printf("%-36s %8.3f %8.3f %8.3f %6d\n", c.what, c.ms[c.ms.size() / 2], c.ms.front(), c.ms.back(), c.files);
    }
    std::filesystem::remove_all(root);
    return 0;
}
