// Long-run check of the reader: a run of many files (64 by default) written
// by the test writer, read through velk_daq_reader_2024 from the first event
// to the end. It prints the resident set size after every 8 files and fails
// (exit status 1) when an event is missing or delivered twice, or when the
// resident set after the last file exceeds the one after file 8 by more
// than 5 %: memory that grows with the number of files read is a leak.
//
//   soak [--files N] [--events E] [--dir DIR] [--arenas A]
// N is a multiple of 8; E events per file (default 200). The run is written
// into DIR (default: a fresh directory under the temporary directory,
// removed at the end). A is glibc's arena limit (default 1, 0: glibc's own
// choice): every new decode thread may take an arena of its own, and the
// pages each touches stay resident, so with glibc's choice RSS rises over the
// first files by how many arenas the threads have touched, not by what the
// library holds.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "velk_daq_reader_2024.h"
#include "velk_writer.h"

namespace {

// Resident set after the allocator has handed its free pages back: what
// the process holds, not what free() has yet to return.
long rss_kib() {
    malloc_trim(0);
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f == nullptr) return -1;
    const int n = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

velk_test::channel_spec chan(const char* name, int type, velk_test::compression c, int every, int samples) {
    return velk_test::make_channel(name, type, c, every, samples);
}

struct options {
    int files = 64;
    int events = 200;
    std::string dir;
    int arenas = 1;
};

bool parse(int argc, char** argv, options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--files")) o->files = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--events")) o->events = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--dir")) o->dir = argv[i + 1];
        else if (!strcmp(argv[i], "--arenas")) o->arenas = atoi(argv[i + 1]);
        else return false;
    }
    return argc % 2 == 1 && o->files >= 8 && o->files % 8 == 0 && o->events > 0;
}

// Every event's number once, each in order; RSS after every 8th file.
struct tally {
    std::vector<int> seen;
    std::vector<long> rss;  // after files 8, 16, ...
    uint64_t deliveries = 0;
};

int read_run(const std::vector<std::string>& files, const options& o, tally* t) {
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);  // the files were written a moment ago
    velk_daq_reader_2024 r;
    for (const char* c : {"WAVE", "DEV:1;second", "IMG", "TEMP"}) {
        daq_channel_entry e{c, {}};
        if (r.add_channel(&e) != 0) return 2;
    }
    for (const std::string& f : files)
        if (r.add_file(f.c_str(), true) != 0) return 2;
    if (r.start() != 0) {
        fprintf(stderr, "soak: start failed: %s\n", r.get_last_error());
        return 2;
    }
    t->seen.assign(size_t(o.files) * size_t(o.events) + 1, 0);
    std::vector<velk_channel_entry_long_2024*> out;
    int st;
    while ((st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT)) == 0) {
        ++t->deliveries;
        for (const auto* e : out) {
            const uint64_t ev = e->event_id.event_number;
            const auto* h = reinterpret_cast<const velk_serv_block_subhead_2010*>(uintptr_t(e->sbchdata[0].chhd));
            if (h == nullptr || (h->dtype & 0xffff) == VELK_UPD_BLOCK_2010 || ev == 0 || ev >= t->seen.size()) continue;
            if (strncmp(h->chname, "WAVE", sizeof h->chname) != 0) continue;  // WAVE is in every event
            ++t->seen[ev];
            if (ev % (uint64_t(o.events) * 8) == 0) {
                t->rss.push_back(rss_kib());
                const struct mallinfo2 m = mallinfo2();
                printf("after file %3llu: RSS %ld KiB, heap in use %zu KiB\n",
                       (unsigned long long)(ev / uint64_t(o.events)), t->rss.back(), m.uordblks / 1024);
                fflush(stdout);
            }
        }
    }
    r.clean_up();
    return st == VELK_DAQ_READER_OUT_OF_WINDOW ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr, "usage: %s [--files N (a multiple of 8)] [--events E] [--dir DIR] [--arenas A]\n", argv[0]);
        return 2;
    }
    if (o.arenas > 0) mallopt(M_ARENA_MAX, o.arenas);
    const bool own_dir = o.dir.empty();
    if (own_dir) o.dir = (std::filesystem::temp_directory_path() / ("velk_soak_" + std::to_string(getpid()))).string();
    velk_test::run_spec run;
    run.gen = velk_test::generation::g2024;
    run.dir = o.dir;
    run.files = o.files;
    run.events_per_file = o.events;
    run.channels = {chan("WAVE", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1, 4096),
                    chan("DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::lzo, 1, 64),
                    chan("IMG", VELK_BLOCK_IMAGE, velk_test::compression::zlib, 4, 16),
                    chan("TEMP", VELK_ENV_BLOCK, velk_test::compression::plain, 10, 1)};
    const std::vector<std::string> files = velk_test::write_run(run);
    tally t;
    const int rc = read_run(files, o, &t);
    if (own_dir) std::filesystem::remove_all(o.dir);
    if (rc != 0) {
        fprintf(stderr, "soak: the read failed (%d)\n", rc);
        return 1;
    }
    int missing = 0, twice = 0;
    for (size_t ev = 1; ev < t.seen.size(); ++ev) missing += t.seen[ev] == 0, twice += t.seen[ev] > 1;
    printf("%d files of %d events: %llu deliveries, %d events missing, %d delivered twice\n", o.files, o.events,
           (unsigned long long)t.deliveries, missing, twice);
    bool ok = missing == 0 && twice == 0 && t.rss.size() == size_t(o.files / 8);
    if (ok && t.rss.size() > 1) {
        const double growth = double(t.rss.back() - t.rss.front()) / double(t.rss.front());
        printf("RSS after file %d against file 8: %+.1f %%\n", o.files, growth * 100);
        ok = growth <= 0.05;
    }
    puts(ok ? "soak: passed" : "soak: FAILED");
    return ok ? 0 : 1;
}
