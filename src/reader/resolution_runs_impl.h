// Part of request_resolution.h: the runs of a run request that the
// catalogue does not cover, looked for in the data directory, and the line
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

// A catalogue lags the archive: the runs its answer has no file of are
// scanned for, and their files join its list.
template <class G>
void request_resolution<G>::scan_uncovered_runs(search* w) {
    std::vector<int> wanted;
    for (const velk_catalogue_run& c : w->per_run)
        if (c.files == 0) wanted.push_back(c.run);
    if (wanted.empty()) return;
    if (req_.ddir.empty()) {
        report_missing_runs(wanted, "not in the run catalogue, and no data directory is given");
        return;
    }
    std::vector<char> held;
    const int err = run_scan(w, wanted, &held);
    if (err != 0) {
        report_missing_runs(wanted, "not in the run catalogue, and the data directory " + req_.ddir +
                                        " cannot be read: " + std::strerror(err));
        return;
    }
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
