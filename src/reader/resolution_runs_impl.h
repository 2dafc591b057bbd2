// Part of request_resolution.h: the files of a run request's runs that the
// catalogue does not know, looked for in the data directory, and the line
// naming each run that nobody holds (the request goes on with the others).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "message_out.h"
#include "reader_texts.h"

namespace velk_reader_detail {

// The runs of `wanted` whose flag in `held` is not set.
inline std::vector<int> runs_not_held(const std::vector<int>& wanted, const std::vector<char>& held) {
    std::vector<int> out;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (held[i] == 0) out.push_back(wanted[i]);
    return out;
}

// The whole range, when the catalogue gave nothing: FILES_NOT_FOUND when
// the data directory cannot be read.
template <class G>
int request_resolution<G>::scan_all_runs(search* w) {
    std::vector<int> wanted;
    for (const int* r : w->runs.runs) wanted.push_back(*r);
    std::vector<char> held;
    if (run_scan(w, wanted, &held) != 0) return VELK_DAQ_READER_FILES_NOT_FOUND;
    report_missing_runs(runs_not_held(wanted, held), "no file in the run catalogue or in the data directory " +
                                                         req_.ddir);
    return 0;
}

// A catalogue lags the archive: the files of the range's runs that the data
// directory holds and the catalogue does not know join its list (a run it
// does not know yet, or the last files of one it is still catalogueing).
// A run is held when the catalogue or the directory has a file of it.
template <class G>
void request_resolution<G>::add_uncatalogued_run_files(search* w) {
    std::vector<int> wanted, uncovered;
    for (const velk_catalogue_run& c : w->per_run) {
        wanted.push_back(c.run);
        if (c.files == 0) uncovered.push_back(c.run);
    }
    if (req_.ddir.empty()) {
        report_missing_runs(uncovered, "not in the run catalogue, and no data directory is given");
        return;
    }
    std::vector<char> held;
    const int err = run_scan(w, wanted, &held);
    if (err != 0) {
        report_missing_runs(uncovered, "not in the run catalogue, and the data directory " + req_.ddir +
                                           " cannot be read: " + std::strerror(err));
        // Their files may be there: the directory goes into the account.
        if (!uncovered.empty()) w->left_out.push_back({req_.ddir, passed_over::not_found});
        return;
    }
    for (size_t k = 0; k < wanted.size(); ++k)
        if (w->per_run[k].files != 0) held[k] = 1;
    report_missing_runs(runs_not_held(wanted, held), "no file in the run catalogue or in the data directory " +
                                                         req_.ddir);
}

// One line per stretch of consecutive runs, printed at every debug level.
template <class G>
void request_resolution<G>::report_missing_runs(const std::vector<int>& runs, const std::string& why) const {
    for (size_t i = 0; i < runs.size();) {
        size_t j = i;
        while (j + 1 < runs.size() && int64_t(runs[j + 1]) == int64_t(runs[j]) + 1) ++j;
        if (i == j)
            velk_msg::err(velk_msg::warning, "%s::init() run %d: %s\n", reader_texts<G>::cls, runs[i], why.c_str());
        else
            velk_msg::err(velk_msg::warning, "%s::init() runs %d to %d: %s\n", reader_texts<G>::cls, runs[i], runs[j],
                          why.c_str());
        i = j + 1;
    }
}

}  // namespace velk_reader_detail
