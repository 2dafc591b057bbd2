// Export of a request's channels into one HDF5 file that h5py and any other
// HDF5 reader open without this library (docs/export.md gives the layout).
//
// The data are read through the reader (velk_daq_reader_*), so a request
// means what it means there: files or a list file, or a time window or runs
// resolved through the run catalogue and the data directory. The file is
// written under a temporary name beside OUT and renamed to OUT only when it
// is complete; on any failure the temporary file is removed and OUT is left
// as it was.
//
// velk_export is called by one thread at a time per request; it starts its
// own compression threads and ends them before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum velk_export_status {
    VELK_EXPORT_OK = 0,
    VELK_EXPORT_PARTIAL = 1,       // written, but /losses is not empty
    VELK_EXPORT_BAD_REQUEST = -1,  // the request itself is wrong (a usage error)
    VELK_EXPORT_OUTPUT = -2,       // OUT exists, or its directory cannot be written
    VELK_EXPORT_READ = -3,         // the reader refused the request or failed in the walk
    VELK_EXPORT_NO_DATA = -4,      // the request delivered no event
    VELK_EXPORT_WRITE = -5,        // HDF5 or the file system failed while writing
    VELK_EXPORT_INTERRUPTED = -6,  // the progress callback asked to stop
};

// What the walk handed over so far; given to the progress callback.
struct velk_export_progress {
    uint64_t events = 0;
    uint64_t bytes = 0;        // channel data written into the rows
    int64_t time_us = 0;       // time of the last event, µs since the epoch
    int64_t first_us = 0;      // time of the first event
    int64_t span_us = 0;       // expected span of the request; 0 when unknown
    double elapsed_s = 0;
};

// The largest rows per chunk a request may ask for; a channel whose rows
// would make a chunk of 4 GiB or more (HDF5's limit) gets fewer.
constexpr uint64_t max_chunk_rows = uint64_t(1) << 20;

struct velk_export_request {
    std::string output;                 // OUT: the HDF5 file to write
    // What to read, one of: files (in reading order), a list file, or a
    // time window and/or runs of an experiment.
    std::vector<std::string> files;
    std::string list_file;
    std::string experiment;
    std::string stream;                 // empty: the reader's default
    int64_t start_us = 0, stop_us = 0;  // µs since the epoch; 0 leaves that side open
    int run_first = 0, run_last = 0;    // run_last 0: run_first alone
    std::string catalogue_dir, data_dir;
    // Channel texts "NAME", "NAME:SUB", either with ";NICK".
    std::vector<std::string> channels;
    int synch = 0;                      // a velk_daq_slicer_synch_mode: 0 event number, 1 time
    int64_t tolerance_us = -1;          // time alignment's tolerance; -1 the reader's own
    std::string generation;             // "legacy", "2010", "2024"; empty: found from the files
    int deflate_level = -1;             // -1 no compression, else 0 to 9
    bool shuffle = false;               // HDF5's shuffle filter before deflate
    bool overwrite = false;             // replace an existing OUT
    int threads = 0;                    // compression threads; 0: the CPUs this process may use
    // Rows per chunk of each channel's `data` (1: a chunk per event and
    // channel, as row-wise readers of other formats store them); 0: a chunk
    // aims at 1 MiB of raw data. The other datasets keep the 1 MiB aim.
    uint64_t chunk_rows = 0;            // at most max_chunk_rows; fewer where a chunk would pass 4 GiB
    // Benchmarks only: compress through HDF5's own filter pipeline on the
    // calling thread instead of the exporter's threads.
    bool hdf5_pipeline = false;
    // Called every tenth of a second or so, and once at the end; returning
    // false stops the export (VELK_EXPORT_INTERRUPTED, no OUT).
    std::function<bool(const velk_export_progress&)> progress;
};

// Something the reader did not deliver, or the exporter could not store.
struct velk_export_loss {
    std::string file;     // empty when not known
    std::string channel;  // the channel's group name; empty for a whole file
    std::string reason;
    uint64_t count = 0;   // blocks (rows) lost
};

struct velk_export_result {
    int status = VELK_EXPORT_OK;
    int reader_status = 0;              // the reader's status behind VELK_EXPORT_READ
    std::string message;                // one line; empty on VELK_EXPORT_OK
    uint64_t events = 0;
    uint64_t bytes = 0;
    std::string generation;
    std::vector<std::string> files;     // the files the reader read
    std::vector<std::string> groups;    // one group name per requested channel
    std::vector<uint64_t> rows;         // rows per channel
    std::vector<velk_export_loss> losses;
};

// Runs the export; the result's status is also the return value.
int velk_export(const velk_export_request& request, velk_export_result* result);
