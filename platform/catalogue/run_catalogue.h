// The run catalogue: which DAQ files belong to a time window or a run, where
// a file is archived, and how DAQ file names carry time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One answer record of a catalogue query, made with `new`. Every text is
// malloc'ed and owned by the record; release whole answer lists with
// release_root_xml_files (a caller building its own record for that list,
// as a local scan does, allocates it the same way).
struct velk_root_xml_files {
    std::vector<char*> rfiles;  // file names, possibly with a directory part
    char* xmlfile = nullptr;    // description file name; may stay null
};

// Frees every record of `list` and its texts (null records and null texts
// are passed over), and empties the list.
void release_root_xml_files(std::vector<velk_root_xml_files*>& list);

// Results of the catalogue queries: 0 or one of these (never a partial
// answer). Each query opens the catalogue for itself and reads it in one
// snapshot, so queries from several threads at once are safe and each sees
// the catalogue before or after an update, never a mixture.
// docs/catalogue.md describes the database behind them.
enum velk_catalogue_status {
    VELK_CATALOGUE_OK = 0,
    VELK_CATALOGUE_INV_PARAM = 1,   // null or empty experiment or directory, unknown mode, null run, long stream
    VELK_CATALOGUE_MISSING = 2,     // no catalogue file in the directory
    VELK_CATALOGUE_BAD_SCHEMA = 3,  // not a run catalogue, or a schema version this library does not know
    VELK_CATALOGUE_BUSY = 4,        // locked for longer than the busy timeout
    VELK_CATALOGUE_DAMAGED = 5,     // the database file is corrupted
    VELK_CATALOGUE_DB_ERROR = 6,    // any other database failure (I/O, out of memory, ...)
    VELK_CATALOGUE_NOT_FOUND = 7,   // get_time_for_run: the run has no file with event times
    VELK_CATALOGUE_UNREADABLE = 8,  // the catalogue file exists but this process cannot open or read it
};

// The database file of the catalogue in directory `cdir`.
#define VELK_CATALOGUE_FILE "velk_catalogue.sqlite"

// Files of `exp` whose events overlap [start, stop] (whole seconds; a stop of
// 0 means "now"), from the catalogue in `cdir`. `mode` 1: legacy and 2010
// files, 3: 2024 files; any other mode fails. 0 with one record appended to
// `out` that holds the full paths (directory and name) in ascending order of
// their first event second, or with nothing appended when no file matches
// (never an empty record). Nonzero (velk_catalogue_status) on any failure,
// with `out` left as it was. `description` receives a one-line account of
// the answer or of the failure; on failure it names the catalogue file and
// gives SQLite's reason. The stream is not a filter.
int get_files_for_period(uint32_t start, uint32_t stop, std::vector<velk_root_xml_files*>& out,
                         std::string& description, const char* exp, const char* cdir, int mode);

// As above, admitting only the files of stream `stream` and those whose name
// has no stream part (velk_stream_admits in daq_file_name.h); a null or
// empty `stream` admits every stream, one of more than 31 characters fails
// with VELK_CATALOGUE_INV_PARAM.
int get_files_for_period(uint32_t start, uint32_t stop, std::vector<velk_root_xml_files*>& out,
                         std::string& description, const char* exp, const char* cdir, int mode, const char* stream);

// Files of the runs listed in `runs` (each run number in its own allocation,
// owned by the caller; a null entry fails), run by run in list order, each
// run's files by file number. Results as get_files_for_period.
int get_files_for_runs(const std::vector<int*>& runs, std::vector<velk_root_xml_files*>& out,
                       std::string& description, const char* exp, const char* cdir, int mode);

// What a run query found of one listed run.
struct velk_catalogue_run {
    int run = 0;
    size_t files = 0;              // files of the run in the answer; 0: the catalogue knows none
    int64_t last_file_number = 0;  // the greatest file number among them
    uint32_t first_second = 0;     // least first event second over them, zeros passed over; 0 when none
    uint32_t last_second = 0;      // greatest last event second; 0 when none
};

// As get_files_for_runs above with the stream filter of the period query's
// stream overload. When `per_run` is given, a success replaces its contents
// with one record per listed run, in list order, read in the same snapshot
// of the catalogue as the files, so a caller learns which runs the answer
// covers; a failure leaves it untouched.
int get_files_for_runs(const std::vector<int*>& runs, std::vector<velk_root_xml_files*>& out,
                       std::string& description, const char* exp, const char* cdir, int mode, const char* stream,
                       std::vector<velk_catalogue_run>* per_run = nullptr);

// The span of run `run` of `exp`: the least first and the greatest last event
// second over its files, of every generation. 0 on success; nonzero
// (velk_catalogue_status) on failure with both outputs untouched; a run the
// catalogue holds no file with event times of answers VELK_CATALOGUE_NOT_FOUND.
int get_time_for_run(int run, uint32_t* start, uint32_t* stop, const char* exp, const char* cdir);

// As above over the files the stream filter of the period query admits.
int get_time_for_run(int run, uint32_t* start, uint32_t* stop, const char* exp, const char* cdir, const char* stream);

// The archive directory of the bare file name `file` of experiment `exp`:
// <root>/<exp>/YYYY/MM/DD (no trailing "/"), the UTC date of the time in the
// name; <root> is the environment variable VELK_DAQ_ARCHIVE_ROOT when set and
// not empty, else the deployment's VELK_ARCHIVE_ROOT (docs/catalogue.md).
// `pathout` holds *pathout_len bytes (1024 from the reader); `extra` is
// unused (null). false on success with a NUL-terminated directory and
// *pathout_len set to its length; true, with both untouched, when the name
// carries no time, `exp` is empty or not a single directory name (contains
// "/", is "." or ".."), or the directory does not fit.
bool get_pnfs_dir(const char* exp, const char* file, char* pathout, int* pathout_len, void* extra);

// Sorts DAQ file names in place in ascending time order: names carrying a
// time first, by (time, full text); names without one last, by text.
void sort_files(std::vector<std::string>& names);

// Reads the UTC start time that a DAQ file name carries in the last
// "_"-separated part of its base name (YYYYMMDDTHHMMSS; an extension after a
// dot is ignored). false on success with *seconds since the Unix epoch; true
// when the name carries no valid time.
bool get_time_from_file_name(const char* name, uint32_t* seconds);
