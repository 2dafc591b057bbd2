// An archive laid out as the facility keeps one, written by the test writer:
// experiment "linac", runs 4711, 4712 and 4713 of stream "main", three
// files each, the runs following each other without a gap, so that each
// run's last file (half as long again as the others) is being written
// when a window across the run boundary begins; a second stream "dump"
// beside run 4712, whose files hold channel A of the same events; one
// damaged file, the middle file of run 4712. Catalogues are built by the
// catalogue builder for any part of it, as a catalogue lags the archive.
//
// Every file holds channel A in every event and B in every second event
// of its run; events come every 1.5 s, so every second one lies inside a
// second rather than at its start. expected() is the writer's own list of
// what a request is to deliver.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "velk_writer.h"

namespace archive_test {

// 2024-03-01T10:00:00Z, the first event of run 4711.
constexpr uint32_t T0 = 1709287200;
constexpr uint32_t first_run = 4711;
constexpr int runs = 3;

// How the middle file of run 4712 is damaged.
enum class damage {
    none,
    one_block,  // channel A's block of one event points outside the file: that block is lost
    tables,     // its trailer is broken: its tables do not load, all its events are lost
};

// One delivered (or expected) channel block.
struct block {
    uint64_t event = 0;
    std::string channel;
    bool operator==(const block& o) const { return event == o.event && channel == o.channel; }
    bool operator<(const block& o) const { return event != o.event ? event < o.event : channel < o.channel; }
};
// "A96": channel A of event 96, as test failures show it.
inline void PrintTo(const block& b, std::ostream* os) { *os << b.channel << b.event; }

// Builds or updates the catalogue in `cdir` of experiment linac's files
// in `data_dir`, every stream, without the close-time rule (the files were
// just written). "" on success, else why not.
std::string build_catalogue(const std::string& cdir, const std::string& data_dir);

struct archive_file {
    std::string path;    // in the data directory
    std::string stream;  // "main" or "dump"
    uint32_t run = 0;
    int number = 0;      // file number within its run and stream
    uint32_t name_time = 0;
    velk_test::file_layout layout;
};

class archive {
public:
    // Writes the archive under `root` (which must exist): root/data.
    archive(const std::string& root, velk_test::generation gen, damage d = damage::one_block);

    const std::string& data_dir() const { return data_; }
    const std::vector<archive_file>& files() const { return files_; }
    // The damaged file's path; empty without damage.
    const std::string& damaged_file() const { return damaged_; }
    // Builds, in a catalogue directory of its own under the root, the
    // catalogue of the files (of both streams) of `catalogued` runs, the
    // last of them with its first `files_of_last` files only (a run still
    // being catalogued), and returns that directory. The catalogue names
    // the files where they were catalogued; the reader places the names in
    // its data directory.
    std::string catalogue(const std::vector<uint32_t>& catalogued, int files_of_last = 3) const;

    // What a request for stream "main" is to deliver: each block of the
    // main stream whose event time lies in [start_us, stop_us] (0 leaves a
    // side open) and whose run lies in [run_lo, run_hi] (0, 0: every run),
    // less the damage's losses, ordered by event and channel.
    std::vector<block> expected(int64_t start_us, int64_t stop_us, uint32_t run_lo = 0, uint32_t run_hi = 0) const;
    // The blocks of the damaged file that are not delivered: all of them,
    // and those such a request asks for.
    std::vector<block> losses() const;
    std::vector<block> losses(int64_t start_us, int64_t stop_us, uint32_t run_lo = 0, uint32_t run_hi = 0) const;
    // The time of event e in microseconds since the epoch.
    int64_t event_us(uint64_t e) const;

private:
    velk_test::run_spec spec(uint32_t run, const std::string& stream) const;
    void write(const velk_test::run_spec& s, int number, uint64_t first, int events);
    void spoil(damage d);
    std::vector<block> asked(int64_t start_us, int64_t stop_us, uint32_t run_lo, uint32_t run_hi) const;

    std::string root_, data_;
    velk_test::generation gen_;
    std::vector<archive_file> files_;
    std::string damaged_;
    std::vector<block> losses_;
};

}  // namespace archive_test
