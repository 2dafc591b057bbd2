// The run that read_run measures: its options, the channels it requests, and
// the files written once into a cache directory together with the positions
// of every channel block (the writer's layout), so that later invocations
// reuse the files and still know where each block lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk_writer.h"

namespace velk_bench {

struct bench_options {
    velk_test::generation gen = velk_test::generation::g2024;
    int synch = 0;           // velk_daq_slicer_synch_mode
    std::string dir;         // empty: a directory under the build tree's cache
    bool rewrite = false;    // write the run even when the cache holds it
    bool keep_page_cache = false;  // leave the files' pages as they are (else read back from storage)
    int files = 4;
    int events = 1000;       // per file
    double rate_hz = 10.0;
    int waves = 4;           // float32 spectra, zlib
    int wave_samples = 4096;
    int image_every = 10;    // 0: no image channel
    int image_width = 512;
    int image_height = 512;
    int image_bpp = 2;
    int dev_samples = 1024;  // DEV_INT16_8 members, zlib; 0: no device channel
    std::vector<int> dev_subs{0, 5};
    int env_every = 10;      // 0: no environment channel
    int small = 20;          // plain float32 spectra
    int small_samples = 16;
    int sparse_offset = 0;   // offset of the image and environment channels
    int cores = 0;           // 0: the CPUs this process may run on
    int repeat = 1;          // measured passes; the median is reported
    int slices = 0;          // the slice pass: the run cut into this many windows (0: none)
    bool serial = true;      // also run the one-worker-per-channel baseline
    bool one_core_serial = false;  // only the pure work and the serial pass (the one-core child)
    bool work_server = false;      // only the pure work on all cores, on request (work_server.h)
    bool json_only = false;
    std::string profile;     // run only this pass, once (for a profiler)
    int debug = 0;           // slicer debug level of the measured pass (its messages are shown)
    // A scaling table instead of one run: every file count of the list (one
    // run each) with 1, 2, 4, 8 and all cores, each in a child process.
    std::vector<int> files_list{4};
    bool threads_sweep = false;
};

// Exits with the usage text on a bad argument.
bench_options parse_options(int argc, char** argv);
extern const char* const usage;

// One requested channel: a name and a subchannel (-1 for the whole channel).
struct requested_channel {
    std::string name;
    int subchan = -1;
};

// Where each block of one channel lies in one file.
struct block_pos {
    uint64_t chhd = 0;  // channel header
    uint64_t len = 0;   // header + stored data
};
struct chan_blocks {
    std::string name;
    int type = 0;
    std::vector<block_pos> blocks;
};
struct file_blocks {
    std::string path;
    uint64_t size = 0;
    std::vector<chan_blocks> chans;
    const chan_blocks* channel(const std::string& name) const;
};

struct prepared_run {
    std::string dir;
    std::vector<std::string> files;
    std::vector<file_blocks> layout;
    double write_s = 0;  // 0 when the cache held the run
    uint64_t bytes_on_disk = 0;
    uint64_t expected_events = 0;  // events holding at least one requested channel
    uint64_t period_us = 0;        // time between consecutive events
};

velk_test::run_spec make_run_spec(const bench_options& o);
std::vector<requested_channel> make_request(const bench_options& o);
// Writes the run unless the directory already holds exactly this run.
prepared_run prepare_run(const bench_options& o);

// CPUs this process may run on (its affinity mask).
int available_cores();

}  // namespace velk_bench
