// Part of request_resolution.h: after a local scan, the file before the
// first and the file after the last of the list, by the file number in
// their names; and the window of a run request corrected to the runs' span.
#pragma once

#include <cstdio>
#include <string>

#include "dir_listing.h"
#include "message_out.h"
#include "path_search.h"
#include "reader_texts.h"
#include "run_catalogue.h"

namespace velk_reader_detail {

// The partial name of the file `step` numbers away from `base`
// ("x_run42_file5_t.raw", +1: "x_run42_file6_"), or empty when its
// second-to-last "_" part is not "file<n>" or the neighbour would number
// below 1. *number receives that part (empty when there is none).
inline std::string neighbour_prefix(const std::string& base, int step, std::string* number) {
    number->clear();
    const size_t last = base.rfind('_');
    if (last == std::string::npos || last == 0) return "";
    const size_t before = base.rfind('_', last - 1);
    const size_t from = before == std::string::npos ? 0 : before + 1;
    *number = base.substr(from, last - from);
    int n = 0;
    if (number->find("file") == std::string::npos || sscanf(number->c_str(), "file%d", &n) != 1) return "";
    if (n + int64_t(step) < 1 || n + int64_t(step) > INT32_MAX) return "";
    return base.substr(0, from) + "file" + std::to_string(n + step) + "_";
}

template <class G>
void request_resolution<G>::add_neighbours(std::vector<std::string>* files) const {
    const uint32_t start = start_second(), stop = stop_second();
    uint32_t tm;
    // A first file that starts before the window needs no predecessor (the
    // legacy reader looks for one whatever it starts).
    const bool first_needed = G::is_legacy || start == 0 || stop == 0 ||
                              get_time_from_file_name(files->front().c_str(), &tm) || tm >= start;
    if (first_needed) add_neighbour(true, files);
    add_neighbour(false, files);
}

// The predecessor of the first file (first) or the successor of the last:
// the first directory entry holding the partial name, placed in front of
// the list. A successor that starts after the window is not added (legacy:
// always added).
template <class G>
void request_resolution<G>::add_neighbour(bool first, std::vector<std::string>* files) const {
    const std::string cls = reader_texts<G>::cls;
    const char* which = first ? "first" : "last";
    const std::string base = velk_path::base_name(first ? files->front() : files->back());
    if (debug_ != 0) velk_msg::out(velk_msg::trace, "The very %s file: %s\n", which, base.c_str());
    std::string number;
    const std::string partial = neighbour_prefix(base, first ? -1 : 1, &number);
    if (debug_ != 0 && !number.empty()) velk_msg::out(velk_msg::trace, "LAST FILE NUMBER: '%s'\n", number.c_str());
    // The texts of the failures, as each generation words them.
    const bool of = first && !G::is_legacy;
    if (partial.empty()) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "%s(): unable to get the name %s the very first file\n", cls.c_str(),
                          of ? "of" : "if");
        return;
    }
    if (debug_ != 0) velk_msg::out(velk_msg::trace, "PARTIAL FILE NAME: '%s'\n", partial.c_str());
    std::vector<std::string> listing;
    if (velk_list_directory(req_.ddir, &listing) != 0) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, 
                          "%s(): unable read the files in the directory to get the name if the very first file\n",
                          cls.c_str());
        return;
    }
    for (const std::string& e : listing) {
        if (e.find(partial) == std::string::npos) continue;
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "FOUND the very %s file: '%s'\n", which, e.c_str());
        const uint32_t start = start_second(), stop = stop_second();
        uint32_t tm;
        const bool after_window = !G::is_legacy && !first && start != 0 && stop != 0 &&
                                  !get_time_from_file_name(e.c_str(), &tm) && tm > stop;
        if (!after_window) place_into(place_, e.c_str(), false, files);
        return;
    }
}

// A run request's window: kept when it overlaps the runs' span [t1, t2],
// else replaced by it; cleared when the span is not known.
template <class G>
void request_resolution<G>::correct_window(result_t* out) const {
    using time_id = typename G::time_id;
    const std::string cls = reader_texts<G>::cls;
    uint32_t t1 = 0, t2 = 0;
    if (get_time_for_run(req_.run_first, &t1, &t2, req_.exp_name, req_.cdir.c_str()) != 0) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "%s%s::init() failed to extract time for run: %d trying locally\n",
                          G::is_legacy ? "" : "----->", cls.c_str(), req_.run_first);
        t1 = t2 = 0;
        estimate_run_span(out->files, &t1, &t2);
    } else if (req_.run_last > req_.run_first) {
        // Only a run range asks for its last run's stop; run_last at or
        // below run_first requests run_first alone.
        uint32_t unused = 0;
        if (get_time_for_run(req_.run_last, &unused, &t2, req_.exp_name, req_.cdir.c_str()) != 0 && debug_ != 0)
            velk_msg::out(velk_msg::trace, "%s::init() failed to extract time for run: %d\n", cls.c_str(),
                          req_.run_last);
    }
    if (t1 != 0 && t2 != 0 && t1 != t2) {
        if (t2 < out->start.time.timeup || out->stop.time.timeup < t1) {
            out->start = time_id();
            out->stop = time_id();
            out->start.time.timeup = t1;
            out->stop.time.timeup = t2;
            if (debug_ != 0) velk_msg::out(velk_msg::trace, "%s::init() making correction in time\n", cls.c_str());
        }
    } else if (t1 == 0 || t2 == 0) {
        out->start = time_id();
        out->stop = time_id();
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "%s::init() time reset\n", cls.c_str());
    }
}

// Without the catalogue: from the first file's name time to the last
// file's, plus the last file's estimated span (the mean step between
// names). A time that cannot be read stays 0.
template <class G>
void request_resolution<G>::estimate_run_span(const std::vector<std::string>& files, uint32_t* t1,
                                              uint32_t* t2) const {
    if (files.empty()) return;
    if (get_time_from_file_name(files.front().c_str(), t1)) {
        *t1 = 0;
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "%s\n", reader_texts<G>::no_start_time);
    }
    if (get_time_from_file_name(files.back().c_str(), t2)) {
        *t2 = 0;
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "%s\n", reader_texts<G>::no_stop_time);
    }
    // Only a span known at both ends, and running forwards, is widened.
    if (files.size() > 1 && *t1 != 0 && *t2 > *t1) {
        const uint64_t wider = *t2 + uint64_t(*t2 - *t1) / (files.size() - 1);
        *t2 = wider > UINT32_MAX ? UINT32_MAX : uint32_t(wider);
    }
}

}  // namespace velk_reader_detail
