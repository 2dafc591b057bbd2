// Building and updating the run catalogue from directories of DAQ files: the
// library call behind the velk_daq_catalogue tool.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct velk_catalogue_build_options {
    std::string cdir;                    // the catalogue directory (velk_catalogue.sqlite in it)
    std::string experiment;              // files named <experiment>_...
    std::string stream;                  // only this stream's files; empty: every stream
    std::vector<std::string> data_dirs;  // directories of DAQ files, not descended into
    // The close-time rule: a file whose status changed within the last 30
    // seconds is still being written and is left for the next update.
    bool close_time_rule = true;
    // Called while the files of a directory are examined (optional).
    std::function<void(const std::string& dir, size_t done, size_t total)> progress;
};

struct velk_catalogue_skip {
    std::string path;
    std::string reason;
};

struct velk_catalogue_build_result {
    size_t added = 0;      // new files
    size_t updated = 0;    // files whose size or modification time changed
    size_t unchanged = 0;  // files taken as they were (not read again)
    size_t removed = 0;    // files gone, or whose tables no longer load
    std::vector<velk_catalogue_skip> skipped;  // in directory order: not taken, with the reason
    std::string error;     // why the build failed
};

// Brings the catalogue's rows of `experiment` (and `stream`, when given) in
// each data directory in line with the directory, in one transaction.
// 0 on success; nonzero when a directory could not be read or the catalogue
// could not be written, with nothing changed and result->error saying why.
int velk_build_catalogue(const velk_catalogue_build_options& opt, velk_catalogue_build_result* result);
