// The small run of the slicer and reader targets: three files per
// generation, written once per process by the test writer into a directory
// of its own (on tmpfs when there is one); the input replaces one of them.
// The seed writer writes the same runs, so that a seed is one of their files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velk_writer.h"

namespace velk_fuzz {

inline constexpr int run_files = 3;
// Each channel reader starts at most one decode thread per event.
inline constexpr int run_events = 2;

// A fast spectrum (zlib), a device of four members (for subchannels) and a
// slow environment channel, two events per file.
inline velk_test::run_spec fuzz_run_spec(velk_test::generation g, const std::string& dir) {
    auto chan = [](const char* name, int type, velk_test::compression c, int every) {
        return velk_test::make_channel(name, type, c, every, 4);
    };
    velk_test::run_spec r;
    r.gen = g;
    r.dir = dir;
    r.files = run_files;
    r.events_per_file = run_events;
    r.channels = {chan("WAV", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1),
                  chan("DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::plain, 1),
                  chan("TEMP", VELK_ENV_BLOCK, velk_test::compression::plain, 2)};
    return r;
}

// The run of one generation in a directory that lives as long as the process.
class fuzz_run {
public:
    explicit fuzz_run(int gen) {
        const char* shm = "/dev/shm";
        const std::string base = access(shm, W_OK) == 0 ? shm : std::filesystem::temp_directory_path().string();
        dir_ = base + "/velk_fuzz_run_" + std::to_string(getpid()) + "_" + std::to_string(gen);
        std::filesystem::create_directories(dir_);
        const velk_test::generation g[3] = {velk_test::generation::legacy, velk_test::generation::g2010,
                                            velk_test::generation::g2024};
        files_ = velk_test::write_run(fuzz_run_spec(g[gen], dir_));
        for (const std::string& f : files_) bytes_.push_back(velk_test::read_file(f));
    }
    ~fuzz_run() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    fuzz_run(const fuzz_run&) = delete;
    fuzz_run& operator=(const fuzz_run&) = delete;

    const std::vector<std::string>& files() const { return files_; }
    // Puts `data` in place of file k (and every other file back as written).
    bool place(int k, const uint8_t* data, size_t size) {
        for (int i = 0; i < run_files; ++i) {
            if (i != k && i != placed_) continue;
            const std::vector<uint8_t>& b = bytes_[size_t(i)];
            if (!write_all(files_[size_t(i)], i == k ? data : b.data(), i == k ? size : b.size())) return false;
        }
        placed_ = k;
        return true;
    }
    // The run of generation gen (0 legacy, 1 2010, 2 2024) of this process.
    static fuzz_run& of(int gen) {
        static fuzz_run* runs[3] = {};  // kept to the end: the directory goes with the process
        static struct cleaner {
            ~cleaner() {
                for (fuzz_run*& r : runs) delete r, r = nullptr;
            }
        } clean;
        if (runs[gen] == nullptr) runs[gen] = new fuzz_run(gen);
        return *runs[gen];
    }

private:
    static bool write_all(const std::string& path, const uint8_t* p, size_t n) {
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = (n == 0 || fwrite(p, 1, n, f) == n);
        return fclose(f) == 0 && ok;
    }

    std::string dir_;
    std::vector<std::string> files_;
    std::vector<std::vector<uint8_t>> bytes_;
    int placed_ = -1;
};

// Inputs of the run targets: two option bytes, then the file.
//   byte 0: bits 0-1 generation (0 legacy, 1 2010, 2 2024, 3 legacy),
//           bits 2-3 the file of the run the input replaces (3: the middle one),
//           bit 4 aligned by time (else by event number), bit 5 walked
//           backwards from the last event (else forwards from the first);
//   byte 1: the channels (harness_slicer.h, harness_reader.h).
struct run_input {
    int gen = 0;
    int file = 0;
    int synch = 0;  // a velk_daq_slicer_synch_mode
    int step = 1;   // 1 forwards, -1 backwards
    uint8_t channels = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline bool split_run_input(const uint8_t* d, size_t n, run_input* in) {
    if (n < 2) return false;
    in->gen = (d[0] & 3) % 3;
    in->file = ((d[0] >> 2) & 3) % 3;
    in->synch = (d[0] >> 4) & 1;
    in->step = (d[0] & 0x20) != 0 ? -1 : 1;
    in->channels = d[1];
    in->data = d + 2;
    in->size = n - 2;
    return true;
}

}  // namespace velk_fuzz
