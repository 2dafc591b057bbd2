// Part of request_resolution.h: the window of a run request corrected to
// the runs' span: the catalogue's span when it covers every run of the
// range and knows every file of the list, else the span of what is known,
// the catalogue's records of the runs it covers and the event index tables
// of the other files.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "message_out.h"
#include "path_search.h"
#include "reader_texts.h"
#include "run_catalogue.h"

namespace velk_reader_detail {

// A run request's window: kept when it overlaps the runs' span [t1, t2],
// else replaced by it (to the end of second t2, so that the last second's
// events stay in); cleared when the span is not known.
template <class G>
void request_resolution<G>::correct_window(search* w, result_t* out) {
    using time_id = typename G::time_id;
    const std::string cls = reader_texts<G>::cls;
    uint32_t t1 = 0, t2 = 0;
    const bool all_catalogued =
        std::all_of(out->files.begin(), out->files.end(), [&](const std::string& f) { return catalogued(*w, f); });
    if (!catalogue_span(*w, &t1, &t2) || !all_catalogued) {
        t1 = t2 = 0;
        files_span(*w, out->files, &t1, &t2);
    }
    if (t1 != 0 && t2 != 0 && t1 != t2) {
        if (t2 < out->start.time.timeup || out->stop.time.timeup < t1) {
            out->start = time_id();
            out->stop = time_id();
            out->start.time.timeup = t1;
            out->stop.time = {t2, 999999};
            if (debug_ != 0) velk_msg::out(velk_msg::trace, "%s::init() making correction in time\n", cls.c_str());
        }
    } else if (t1 == 0 || t2 == 0) {
        out->start = time_id();
        out->stop = time_id();
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "%s::init() time reset\n", cls.c_str());
    }
}

// From run_first's start to run_last's stop, as the catalogue knows them.
// False when it cannot answer for either, or when its file list covers
// not every run of the range (the others were looked for by a scan, which
// the catalogue's spans know nothing of).
template <class G>
bool request_resolution<G>::catalogue_span(const search& w, uint32_t* t1, uint32_t* t2) const {
    const std::string cls = reader_texts<G>::cls;
    if (get_time_for_run(req_.run_first, t1, t2, req_.exp_name, req_.cdir.c_str(), stream()) != 0) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "%s%s::init() failed to extract time for run: %d trying locally\n",
                          G::is_legacy ? "" : "----->", cls.c_str(), req_.run_first);
        return false;
    }
    // Only a run range asks for its last run's stop; run_last at or below
    // run_first requests run_first alone.
    if (req_.run_last > req_.run_first) {
        uint32_t unused = 0;
        if (get_time_for_run(req_.run_last, &unused, t2, req_.exp_name, req_.cdir.c_str(), stream()) != 0) {
            if (debug_ != 0)
                velk_msg::out(velk_msg::trace, "%s::init() failed to extract time for run: %d\n", cls.c_str(),
                              req_.run_last);
            return false;
        }
    }
    return !w.per_run.empty() && std::all_of(w.per_run.begin(), w.per_run.end(),
                                             [](const velk_catalogue_run& c) { return c.files != 0; });
}

// The least first and the greatest last event second over the catalogue's
// records of the runs it covers and the tables of the files it did not
// name (found by a scan, or held before init). A bound nothing gives stays
// 0.
template <class G>
void request_resolution<G>::files_span(const search& w, const std::vector<std::string>& files, uint32_t* t1,
                                       uint32_t* t2) {
    auto widen = [&](uint32_t first, uint32_t last) {
        if (first != 0 && (*t1 == 0 || first < *t1)) *t1 = first;
        if (last > *t2) *t2 = last;
    };
    for (const velk_catalogue_run& c : w.per_run)
        if (c.files != 0) widen(c.first_second, c.last_second);
    for (const std::string& f : files) {
        uint32_t first = 0, last = 0;
        if (!catalogued(w, f) && tables_span(f, &first, &last)) widen(first, last);
    }
    if (*t1 == 0 && debug_ != 0) velk_msg::out(velk_msg::trace, "%s\n", reader_texts<G>::no_start_time);
    if (*t2 == 0 && debug_ != 0) velk_msg::out(velk_msg::trace, "%s\n", reader_texts<G>::no_stop_time);
}

}  // namespace velk_reader_detail
