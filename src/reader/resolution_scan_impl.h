// Part of request_resolution.h: the local scans, over the data directory's
// entries (read whole once, sorted byte-wise) recognised by the time, the
// run number and the stream in their names, and the looks into a file's
// event index table. A bound of 0 leaves that side of the window open.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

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
int request_resolution<G>::list_directory(search* w) const {
    return w->listing.load(req_.ddir, req_.exp_name, stream());
}

// An entry any scan may take: it carries a time and is of the request's
// stream (legacy: it is also named as a DAQ file).
template <class G>
bool scannable(const listed_entry& e) {
    if (G::is_legacy && e.name.find(".raw") == std::string::npos) return false;
    return e.has_time && e.stream_admitted;
}

// The entries named inside the window, and the file being written when it
// began, except those whose names the catalogue already gave
// (w->catalogue_names, sorted). The traces only for the scan that stands
// in for the catalogue (`traced`).
template <class G>
int request_resolution<G>::period_scan(search* w, bool traced) {
    if (list_directory(w) != 0) return VELK_DAQ_READER_FILES_NOT_FOUND;
    const uint32_t start = start_second(), stop = stop_second();
    for (const listed_entry& e : w->listing.entries()) {
        if (G::is_legacy && e.name.find(".raw") == std::string::npos) continue;  // legacy: DAQ files only
        if (!e.has_time) continue;
        if (traced && debug_ != 0)
            velk_msg::out(velk_msg::trace, "Found file %s time_stamp: %i  (star:%d  stop:%d\n", e.name.c_str(),
                          int(e.time), start, stop);
        if (e.stream_admitted && in_window(e.time, start, stop) && !catalogued(*w, e.name)) w->names.push_back(e.name);
    }
    add_file_before_window(w);
    return 0;
}

// A catalogue lags the archive: what a window scan finds of the data
// directory (one directory) that the catalogue does not know joins its
// answer. The files it knows as the other generations' (its answer in the
// other mode) are not this reader's. A directory that cannot be read
// leaves the answer as it is.
template <class G>
void request_resolution<G>::add_uncatalogued_files(search* w) {
    if (req_.ddir.empty() || req_.ddir.find(':') != std::string::npos) return;
    std::vector<velk_root_xml_files*> answer;
    std::string descr;
    get_files_for_period(start_second(), stop_second(), answer, descr, req_.exp_name, req_.cdir.c_str(),
                         other_mode<G>(), stream());
    note_catalogue_names(w, take_names(answer));
    period_scan(w, false);
}

// The base names of the catalogue's answer (held in w->names now) and of
// `others` it knows.
template <class G>
void request_resolution<G>::note_catalogue_names(search* w, const std::vector<std::string>& others) const {
    for (const std::string& n : w->names) w->catalogue_names.push_back(velk_path::base_name(n));
    for (const std::string& n : others) w->catalogue_names.push_back(velk_path::base_name(n));
    std::sort(w->catalogue_names.begin(), w->catalogue_names.end());
}

template <class G>
bool request_resolution<G>::catalogued(const search& w, const std::string& name) const {
    return std::binary_search(w.catalogue_names.begin(), w.catalogue_names.end(), velk_path::base_name(name));
}

// The file being written when the window began: of each stream part, the
// entry of the experiment named last before the start second, taken when
// its tables reach into the window. Within a run the neighbour step finds
// it by number too; across a run boundary, or for a window inside one
// file, only its time tells.
template <class G>
void request_resolution<G>::add_file_before_window(search* w) {
    const uint32_t start = start_second();
    if (start == 0) return;
    std::vector<const listed_entry*> latest;
    for (const listed_entry& e : w->listing.entries()) {
        if (!scannable<G>(e) || e.time >= start) continue;
        if (req_.exp_name[0] != '\0' && e.name.find(req_.exp_name) == std::string::npos) continue;
        auto same = std::find_if(latest.begin(), latest.end(), [&](const listed_entry* l) { return l->stream == e.stream; });
        if (same == latest.end())
            latest.push_back(&e);
        else if (e.time > (*same)->time)
            *same = &e;
    }
    for (const listed_entry* e : latest) {
        if (catalogued(*w, e->name)) continue;
        const reach r = tables_reach_window(e->name);
        if (r == reach::not_loaded) pass_over_unloaded(w, e->name, "being written when the window began");
        if (r != reach::in) continue;
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "-**--->Found file %s time_stamp: %i  (star:%d  stop:%d\n",
                          e->name.c_str(), int(e->time), start, stop_second());
        w->names.push_back(e->name);
    }
}

// The index in `wanted` (ascending) of the first wanted run the entry is
// named for; wanted.size() when none.
inline size_t first_wanted_run(const listed_entry& e, const std::vector<int>& wanted) {
    size_t best = wanted.size();
    for (int64_t tag : e.run_tags) {
        const auto it = std::lower_bound(wanted.begin(), wanted.end(), tag);
        if (it != wanted.end() && *it == tag) best = std::min(best, size_t(it - wanted.begin()));
    }
    return best;
}

// The entries named for a run of `wanted` (ascending) and, 2010 and 2024,
// the experiment, except those the catalogue knows; (*held)[k] is set when
// some entry is of wanted[k], whether or not the window takes it. 0, or the
// errno of the listing.
template <class G>
int request_resolution<G>::run_scan(search* w, const std::vector<int>& wanted, std::vector<char>* held) {
    held->assign(wanted.size(), 0);
    const int err = list_directory(w);
    if (err != 0) return err;
    for (const listed_entry& e : w->listing.entries()) {
        const size_t k = first_wanted_run(e, wanted);
        if (k == wanted.size()) continue;
        if (!G::is_legacy && e.name.find(req_.exp_name) == std::string::npos) continue;
        if (!e.has_time || !e.stream_admitted) continue;
        (*held)[k] = 1;
        if (!catalogued(*w, e.name) && take_for_run_window(w, e)) w->names.push_back(e.name);
    }
    // Nothing reaches into the window, not even of the catalogue's files.
    if (w->names.empty() && !w->min_diff_file.empty()) w->names.push_back(w->min_diff_file);
    return 0;
}

// Whether a run's entry reaches into the window: by its name time, else
// by its tables; it may also become the file that started closest before
// the window.
template <class G>
bool request_resolution<G>::take_for_run_window(search* w, const listed_entry& e) {
    const uint32_t start = start_second(), stop = stop_second(), tm = e.time;
    if (tm < start && (w->min_diff < 0 || int64_t(start) - tm < w->min_diff)) {
        w->min_diff = int64_t(start) - tm;
        w->min_diff_file = e.name;
    }
    const char* name = e.name.c_str();
    if (debug_ != 0)
        velk_msg::out(velk_msg::trace, "Found file %s time_stamp: %i  (star:%d  stop:%d\n", name, int(tm), start, stop);
    if (in_window(tm, start, stop)) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, "------>Found file %s time_stamp: %i  (star:%d  stop:%d\n", name, int(tm),
                          start, stop);
        return true;
    }
    if constexpr (G::is_2024) velk_msg::out(velk_msg::trace, "BERORE get_tables.get_all_tables()\n");
    const reach r = tables_reach_window(e.name);
    // Only one that began before the window may reach into it.
    if (r == reach::not_loaded && tm < start) pass_over_unloaded(w, e.name, "a file of the runs asked");
    if (r != reach::in) return false;
    if (debug_ != 0)
        velk_msg::out(velk_msg::trace, "-**--->Found file %s time_stamp: %i  (star:%d  stop:%d\n", name, int(tm),
                      start, stop);
    return true;
}

// A file whose tables do not load may hold events of the window: it is not
// left out silently.
template <class G>
void request_resolution<G>::pass_over_unloaded(search* w, const std::string& name, const char* what) const {
    velk_msg::err(velk_msg::warning, "%s::init() %s, %s, is passed over: its tables do not load\n",
                  reader_texts<G>::cls, data_path(name).c_str(), what);
    w->left_out.push_back({name, passed_over::tables_not_loaded});
}

template <class G>
std::string request_resolution<G>::data_path(const std::string& entry) const {
    std::string path = req_.ddir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + entry;
}

// The event index table of `path` loaded into the table set, when it is
// one of this generation with event types; null otherwise (the table set
// is then clean). The caller cleans the table set after use.
template <class G>
const typename G::eit_table* request_resolution<G>::load_index(const std::string& path) {
    using facts = reader_table_facts<G>;
    tables_->clean_up();
    if (tables_->get_all_tables(path, 0) != 0) {
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "Failed to get tables for: %s\n", path.c_str());
        tables_->clean_up();
        return nullptr;
    }
    const auto* eit = tables_->get_eit_table();
    if (eit != nullptr && uint64_t(eit->pattern) == facts::eit_pattern && eit->nevent_types != 0) return eit;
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
    tables_->clean_up();
    return nullptr;
}

// A file whose name time lies outside the window may still hold events in
// it: some event type's span overlaps the window. not_loaded when its
// tables do not tell.
template <class G>
typename request_resolution<G>::reach request_resolution<G>::tables_reach_window(const std::string& entry) {
    const uint32_t start = start_second(), stop = stop_second();
    const auto* eit = load_index(data_path(entry));
    bool found = false;
    if (eit != nullptr)
        velk_for_each_eit_entry(eit, [&](const auto& h) {
            if (overlaps(h.event_time_first.timeup, h.event_time_last.timeup, start, stop)) found = true;
        });
    tables_->clean_up();
    return eit == nullptr ? reach::not_loaded : found ? reach::in : reach::out;
}

// The least first and the greatest last event second of the file at
// `path` (zeros passed over); false, both untouched, when its tables say
// none.
template <class G>
bool request_resolution<G>::tables_span(const std::string& path, uint32_t* first, uint32_t* last) {
    const auto* eit = load_index(path);
    uint32_t f = 0, l = 0;
    if (eit != nullptr) velk_eit_second_span(eit, &f, &l);
    tables_->clean_up();
    if (f == 0 || l == 0) return false;
    *first = f;
    *last = l;
    return true;
}

}  // namespace velk_reader_detail
