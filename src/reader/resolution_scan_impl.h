// Part of request_resolution.h: the local scans, over the data directory's
// entries (read whole, sorted byte-wise) recognised by the time and the run
// number in their names. A bound of 0 leaves that side of the window open.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>

#include "dir_listing.h"
#include "eit_walk.h"
#include "message_out.h"
#include "reader_table_facts.h"
#include "reader_texts.h"
#include "run_catalogue.h"

namespace velk_reader_detail {

// t lies within [start, stop]; 0 leaves a bound open.
inline bool in_window(uint32_t t, uint32_t start, uint32_t stop) {
    return (start == 0 || t >= start) && (stop == 0 || t <= stop);
}

// [first, last] and the window overlap; 0 leaves a window bound open.
inline bool overlaps(uint32_t first, uint32_t last, uint32_t start, uint32_t stop) {
    return (stop == 0 || first <= stop) && (start == 0 || last >= start);
}

template <class G>
int request_resolution<G>::period_scan(search* w) const {
    std::vector<std::string> listing;
    if (velk_list_directory(req_.ddir, &listing) != 0) return VELK_DAQ_READER_FILES_NOT_FOUND;
    const uint32_t start = start_second(), stop = stop_second();
    for (const std::string& e : listing) {
        if (G::is_legacy && e.find(".raw") == std::string::npos) continue;  // legacy: DAQ files only
        uint32_t tm;
        if (get_time_from_file_name(e.c_str(), &tm)) continue;
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "Found file %s time_stamp: %i  (star:%d  stop:%d\n", e.c_str(), int(tm),
                          start, stop);
        if (in_window(tm, start, stop)) w->names.push_back(e);
    }
    return 0;
}

template <class G>
int request_resolution<G>::run_scan(search* w) {
    std::vector<std::string> listing;
    if (velk_list_directory(req_.ddir, &listing) != 0) return VELK_DAQ_READER_FILES_NOT_FOUND;
    const uint32_t start = start_second(), stop = stop_second();
    for (const std::string& e : listing) {
        for (const int* run : w->runs.runs) {
            const std::string tag = "_run" + std::to_string(*run) + "_";
            uint32_t tm;
            if (e.find(tag) == std::string::npos) continue;
            if (!G::is_legacy && e.find(req_.exp_name) == std::string::npos) continue;
            if (get_time_from_file_name(e.c_str(), &tm)) continue;
            if constexpr (G::is_legacy) {
                if (in_window(tm, start, stop)) w->names.push_back(e);
                break;
            }
            // The file being written when the window began, should no file
            // reach into the window.
            if (tm < start && (w->min_diff < 0 || int64_t(start) - tm < w->min_diff)) {
                w->min_diff = int64_t(start) - tm;
                w->min_diff_file = e;
            }
            if (debug_ != 0)
                velk_msg::out(velk_msg::trace, "Found file %s time_stamp: %i  (star:%d  stop:%d\n", e.c_str(),
                              int(tm), start, stop);
            if (in_window(tm, start, stop)) {
                if (debug_ != 0)
                    velk_msg::out(velk_msg::trace, "------>Found file %s time_stamp: %i  (star:%d  stop:%d\n",
                                  e.c_str(), int(tm), start, stop);
                w->names.push_back(e);
            } else if (tables_overlap_window(e)) {
                if (debug_ != 0)
                    velk_msg::out(velk_msg::trace, "-**--->Found file %s time_stamp: %i  (star:%d  stop:%d\n",
                                  e.c_str(), int(tm), start, stop);
                w->names.push_back(e);
            }
            break;
        }
    }
    if (w->names.empty() && !w->min_diff_file.empty()) w->names.push_back(w->min_diff_file);
    return 0;
}

// A file whose name time lies outside the window may still hold events in
// it: some event type's span overlaps the window.
template <class G>
bool request_resolution<G>::tables_overlap_window(const std::string& entry) {
    using facts = reader_table_facts<G>;
    const uint32_t start = start_second(), stop = stop_second();
    std::string path = req_.ddir;
    if (path.empty() || path.back() != '/') path += '/';
    path += entry;
    tables_->clean_up();
    if constexpr (G::is_2024) velk_msg::out(velk_msg::trace, "BERORE get_tables.get_all_tables()\n");
    if (tables_->get_all_tables(path, 0) != 0) {
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "Failed to get tables for: %s\n", path.c_str());
        tables_->clean_up();
        return false;
    }
    const auto* eit = tables_->get_eit_table();
    bool found = false;
    if (eit == nullptr || uint64_t(eit->pattern) != facts::eit_pattern || eit->nevent_types == 0) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "Something wrong with tables: tab: %p\n", static_cast<const void*>(eit));
        if (eit != nullptr) {
            if constexpr (G::is_2024)
                velk_msg::out(velk_msg::warning, "PATTERN: %ld (%ld)  event types:%ld\n", long(eit->pattern),
                              long(facts::eit_pattern), long(eit->nevent_types));
            else
                velk_msg::out(velk_msg::warning, "PATTERN: %d (%d)  event types:%d\n", int(eit->pattern),
                              int(facts::eit_pattern), int(eit->nevent_types));
        }
    } else {
        velk_for_each_eit_entry(eit, [&](const auto& h) {
            if (overlaps(h.event_time_first.timeup, h.event_time_last.timeup, start, stop)) found = true;
        });
    }
    tables_->clean_up();
    return found;
}

}  // namespace velk_reader_detail
