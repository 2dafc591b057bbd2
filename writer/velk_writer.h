// Test-only writer of DAQ raw files of all three generations, with the
// positions of everything it wrote and helpers that damage files on purpose.
// It is not part of the reading library and shares no code with its readers:
// every field is stored with velk_bo::store_be* at the offsets of the records
// in platform/records/event.h. docs/writer.md describes the API, docs/format.md the
// content. Errors are thrown as velk_test::writer_error with a clear text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "event.h"

namespace velk_test {

struct writer_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class generation { legacy, g2010, g2024 };
enum class compression { plain, zlib, lzo };

// "legacy", "2010" or "2024".
const char* generation_name(generation g);

// One channel, as given by --channel. Zero / negative values mean "the
// default for this type": members = the type's fixed count (1 for single
// channels), evtype = TRIGGER for fast types, ENVIRONMENT for env and
// env-dictionary blocks, UPDATE for updates, BEGIN_RUN / END_RUN for BOR / EOR.
struct channel_spec {
    std::string name;
    int type = VELK_BLOCK_SPECT_FLOAT;  // sub-block type code (either slow code of a pair)
    compression comp = compression::plain;
    int every = 1;       // the channel is in events with (e - first) mod every == offset
    int offset = 0;
    int members = 0;     // device members / generic-spectrum groups; 0: the type's count
    int samples = 16;    // samples per member; entries of name-value, words of eqdata
    int width = 8;       // images and regions of interest
    int height = 8;
    int bpp = 2;         // bytes per image pixel, 1 to 4
    int evtype = -1;     // event type 0..31; -1: the type's default
};

// A channel with the fields most runs set; the rest keep their defaults.
inline channel_spec make_channel(std::string name, int type, compression comp = compression::plain, int every = 1,
                                 int samples = 16) {
    channel_spec c;
    c.name = std::move(name);
    c.type = type;
    c.comp = comp;
    c.every = every;
    c.samples = samples;
    return c;
}

struct run_spec {
    generation gen = generation::legacy;
    std::string dir = ".";
    std::string exp = "linac";
    std::string stream = "main";
    uint32_t run = 1;
    int files = 1;
    int events_per_file = 10;
    uint64_t first_event = 1;
    uint32_t start_time = 1704067200;  // 2024-01-01T00:00:00Z
    uint64_t period_us = 100000;
    bool descriptions = false;         // XML descriptions of every channel (else "<channels/>")
    std::vector<channel_spec> channels;
};

// ------------------------------------------------------------ layout -----

struct span {
    uint64_t pos = 0;
    uint64_t len = 0;
};

// One channel of one file, in dictionary order (key = index + 1).
struct channel_layout {
    std::string name;
    uint32_t key = 0;
    int type = 0;     // the code written into the headers
    int evtype = 0;
    span basket;
    std::vector<uint64_t> events;      // event numbers holding the channel, file order
    std::vector<uint64_t> chhd;        // file position of each event's channel header
    std::vector<uint64_t> data;        // position right after that header
    std::vector<uint64_t> block_len;   // ldata (header + stored data, padding excluded)
    uint64_t data_len = 0;             // data length before compression (same in every event)
};

// One event header (and its server block): an event number and event type.
struct record_layout {
    uint64_t event = 0;
    int evtype = 0;
    uint64_t evhd = 0;  // file positions
    uint64_t sbhd = 0;
};

enum class table_id { evh_basket, sbh_basket, eit, cdt, ecpt, eidt, xcd, ref, trailer };
const char* table_name(table_id t);

struct file_layout {
    std::string path;
    generation gen = generation::legacy;
    uint64_t size = 0;
    std::vector<uint64_t> events;          // every event number the file covers
    std::vector<record_layout> records;    // event-header basket order
    std::vector<channel_layout> channels;  // dictionary order
    span evh_basket, sbh_basket, eit, cdt, ecpt, eidt, xcd, ref, trailer;
    uint64_t eit_entry[32] = {};           // position of the EIT entry of each event type, 0 if none

    span table(table_id t) const;
    // The channel of that name, or null when the file does not hold it.
    const channel_layout* channel(const std::string& name) const;
    // Position of pointer-table entry n of dictionary column c, and its size.
    uint64_t ecpt_entry_pos(size_t column, size_t n) const;
    uint64_t ecpt_entry_size() const;
    uint64_t ecpt_maxev() const;
};

// ------------------------------------------------------------ writing -----

// Checks a run and its channels; throws writer_error naming the fault.
void check_run(const run_spec& run);

// Writes the run's files into run.dir (created when missing) and returns
// their paths in file order; `layouts`, when given, receives one per file.
std::vector<std::string> write_run(const run_spec& run, std::vector<file_layout>* layouts = nullptr);

// Writes one file holding the given event numbers (strictly ascending, each
// at least run.first_event); times and channel presence follow the run.
file_layout write_file(const run_spec& run, const std::string& path, const std::vector<uint64_t>& events);

// File name of file `file_no` (1-based) of the run, without directory.
std::string run_file_name(const run_spec& run, int file_no);

// The time of event e: start_time + (e - first_event) * period_us.
time_stamp event_time(const run_spec& run, uint64_t e);

// Parses the velk_daq_mkfiles arguments (argv[0] is skipped); throws
// writer_error on a bad argument. The channels are checked by check_run.
run_spec parse_mkfiles_args(int argc, const char* const* argv);
extern const char* const mkfiles_usage;

// ---------------------------------------------------- expected content -----
// e: event number, m: member (or group), i: sample index.

float expected_float(uint64_t e, int m, int i);
double expected_double(uint64_t e, int m, int i);
int16_t expected_int16(uint64_t e, int m, int i);
uint16_t expected_uint16(uint64_t e, int m, int i);
uint8_t expected_uint8(uint64_t e, int m, int i);
int32_t expected_int32(uint64_t e, int m, int i);
int64_t expected_int64(uint64_t e, int m, int i);
uint32_t expected_eqdata(uint64_t e, int i);
// Pixel (x, y) of a frame of `bpp` bytes per pixel (1 to 4).
uint32_t expected_pixel(uint64_t e, int x, int y, int bpp);
// Name-value entry i of channel `chan` (the name is cut to 79 characters).
std::string expected_nv_name(const std::string& chan, int i);
float expected_nv_value(uint64_t e, int i);

// Update, BOR, EOR and environment values.
struct slow_value {
    float value;
    int32_t status;
    time_stamp time;
};
slow_value expected_slow(const run_spec& run, uint64_t e);

// ------------------------------------------------------------ damage -----

std::vector<uint8_t> read_file(const std::string& path);
void truncate_file(const std::string& path, uint64_t size);
// Overwrites bytes at `offset`; a negative offset counts from the end.
void corrupt(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes);
// Stores a big-endian value at `offset` (negative: from the end).
void poke_be32(const std::string& path, int64_t offset, uint32_t v);
void poke_be64(const std::string& path, int64_t offset, uint64_t v);
// Overwrites bytes at `offset` within a table or basket (its head at 0).
void corrupt_table(const file_layout& f, table_id t, uint64_t offset, const std::vector<uint8_t>& bytes);
// Sets one field of pointer-table entry n of column c to `value`.
enum class ecpt_field { evhd, sbhd, chhd, data };
void set_ecpt_entry(const file_layout& f, size_t column, size_t n, ecpt_field field, uint64_t value);

}  // namespace velk_test
