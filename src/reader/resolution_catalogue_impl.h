// Part of request_resolution.h: the order of the steps, the run
// catalogue's answers, the admission of the names found and the first-file
// check.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "message_out.h"
#include "path_search.h"
#include "reader_seams.h"
#include "reader_texts.h"
#include "run_catalogue.h"
#include "velk_alloc.h"

namespace velk_reader_detail {

// The catalogue's mode for a generation: 3 the 2024 files, 1 the older ones.
template <class G>
constexpr int catalogue_mode() {
    return G::is_2024 ? 3 : 1;
}
// The mode of the generations this reader does not read.
template <class G>
constexpr int other_mode() {
    return G::is_2024 ? 1 : 3;
}

// Every name of an answer, in order; the answer is released.
inline std::vector<std::string> take_names(std::vector<velk_root_xml_files*>& out) {
    std::vector<std::string> names;
    for (const velk_root_xml_files* rec : out)
        if (rec != nullptr)
            for (const char* n : rec->rfiles)
                if (n != nullptr) names.emplace_back(n);
    release_root_xml_files(out);
    return names;
}

template <class G>
request_resolution<G>::run_list::~run_list() {
    for (int* r : runs) free(r);
}

template <class G>
int request_resolution<G>::resolve(std::vector<std::string> held, result_t* out) {
    const noting_not_closed noting(place_, &out->not_closed);
    out->files = std::move(held);
    out->start = req_.start_time;
    out->stop = req_.stop_time;
    // The resolution chooses the files by the window already (their names,
    // their tables or the catalogue's event seconds); start's estimate by
    // name times could only drop the file being written when it began.
    out->from_run_catalogue = true;
    if (memchr(req_.stream_name, '\0', sizeof req_.stream_name) == nullptr) return VELK_DAQ_READER_INV_PARAM;
    search w;
    const bool by_runs = req_.run_first > 0;
    const int found = by_runs ? find_run_files(&w, out) : find_period_files(&w, out);
    if (found != 0) return found;
    out->left_out = std::move(w.left_out);
    admit_names(w.names, out);
    sort_file_list(&out->files);
    if (out->files.empty()) return VELK_DAQ_READER_FILES_NOT_FOUND;
    if (out->source == name_source::local_scan) {
        add_neighbours(&w, &out->files);
        sort_file_list(&out->files);
    }
    if (by_runs) correct_window(&w, out);
    return VELK_DAQ_READER_OK;
}

template <class G>
int request_resolution<G>::resolve_list(const std::vector<const char*>& names, std::vector<std::string> held,
                                        result_t* out) const {
    out->files = std::move(held);
    out->start = req_.start_time;
    out->stop = req_.stop_time;
    out->source = name_source::caller_list;
    out->from_run_catalogue = false;
    // A name that cannot be placed is left out, and said.
    const noting_not_closed noting(place_, &out->not_closed);
    std::vector<passed_over> unplaced;
    for (const char* name : names) {
        if (name == nullptr || *name == '\0') continue;
        const size_t before = out->not_closed.size();
        if (place_into(place_, name, true, &out->files) != 0 && out->not_closed.size() == before)
            unplaced.push_back({name, passed_over::not_found});
    }
    report_unplaced(unplaced);
    out->left_out = std::move(unplaced);
    sort_file_list(&out->files);
    return VELK_DAQ_READER_OK;
}

// The catalogue's files of the window, else the local period scan; either
// way start keeps the list.
template <class G>
int request_resolution<G>::find_period_files(search* w, result_t* out) {
    std::vector<velk_root_xml_files*> answer;
    std::string descr;
    const int r = get_files_for_period(start_second(), stop_second(), answer, descr, req_.exp_name, req_.cdir.c_str(),
                                       catalogue_mode<G>(), stream());
    std::vector<std::string> names = take_names(answer);
    // Names, not records, decide: a record without names is no answer.
    if (r == 0 && !names.empty()) {
        w->names = std::move(names);
        out->source = name_source::run_catalogue;
        add_uncatalogued_files(w);
        return 0;
    }
    report_unusable_catalogue(w, r, descr);
    if (debug_ != 0)
        velk_msg::out(velk_msg::trace, "%s::init() Failed to get list of files for period ... trying local scan\n",
                      reader_texts<G>::cls);
    out->source = name_source::local_scan;
    return period_scan(w, true);
}

// A catalogue that exists but cannot be used is never replaced silently by
// the scan: its description (the catalogue file and SQLite's reason) is
// printed once per init, at every debug level. No catalogue, or a request
// the catalogue cannot take, is no news.
template <class G>
void request_resolution<G>::report_unusable_catalogue(search* w, int status, const std::string& description) const {
    if (status == VELK_CATALOGUE_OK || status == VELK_CATALOGUE_MISSING || status == VELK_CATALOGUE_INV_PARAM) return;
    if (w->catalogue_reported) return;
    w->catalogue_reported = true;
    velk_msg::err(velk_msg::warning, "%s\n", description.c_str());
}

// The range is counted in 64 bits, so run_last INT_MAX ends the loop, and
// bounded.
template <class G>
int request_resolution<G>::make_runs(run_list* runs) const {
    const int64_t first = req_.run_first;
    const int64_t last = req_.run_last > req_.run_first ? req_.run_last : req_.run_first;
    if (last - first + 1 > velk_daq_reader_t<G>::max_request_runs) return VELK_DAQ_READER_INV_PARAM;
    for (int64_t run = first; run <= last; ++run) {
        int* p = static_cast<int*>(velk_malloc(sizeof(int)));
        if (p == nullptr) {
            velk_msg::out(velk_msg::error, "%s::init() Failed to malloc run number\n", reader_texts<G>::cls);
            return VELK_DAQ_READER_INTERN_ERROR;
        }
        *p = int(run);
        runs->runs.push_back(p);
    }
    return 0;
}

// The catalogue's files of the runs, and the files of the range's runs that
// the data directory holds and the catalogue does not know yet. When it
// knows no file of the range, the data directory is scanned for all.
template <class G>
int request_resolution<G>::find_run_files(search* w, result_t* out) {
    const int made = make_runs(&w->runs);
    if (made != 0) return made;
    std::vector<velk_root_xml_files*> answer;
    std::string descr;
    const int r = get_files_for_runs(w->runs.runs, answer, descr, req_.exp_name, req_.cdir.c_str(),
                                     catalogue_mode<G>(), stream(), &w->per_run);
    w->names = take_names(answer);
    if (r != 0 || w->names.empty()) {
        w->names.clear();
        w->per_run.clear();
        report_unusable_catalogue(w, r, descr);
        if (G::is_legacy || debug_ != 0)
            velk_msg::out(velk_msg::warning, 
                          "%s::init() Failed to get list of files for runs .. trying local directory scan\n",
                          reader_texts<G>::cls);
        out->source = name_source::local_scan;
        return scan_all_runs(w);
    }
    out->source = name_source::run_catalogue;
    note_catalogue_names(w, other_mode_run_files(w));
    // Legacy: no cross-check.
    if (!G::is_legacy && start_second() != 0 && stop_second() != 0) cross_check_runs(w);
    add_uncatalogued_run_files(w);
    return 0;
}

// The files of the runs that the catalogue knows as the other generations'
// (its answer in the other mode): not this reader's, and not unknown.
template <class G>
std::vector<std::string> request_resolution<G>::other_mode_run_files(search* w) const {
    std::vector<velk_root_xml_files*> answer;
    std::string descr;
    get_files_for_runs(w->runs.runs, answer, descr, req_.exp_name, req_.cdir.c_str(), other_mode<G>(), stream());
    return take_names(answer);
}

// Keeps the run files the catalogue also finds for the window (by base
// name); a period answer that fails or is empty keeps them all.
template <class G>
void request_resolution<G>::cross_check_runs(search* w) const {
    std::vector<velk_root_xml_files*> answer;
    std::string descr;
    const int r = get_files_for_period(start_second(), stop_second(), answer, descr, req_.exp_name, req_.cdir.c_str(),
                                       catalogue_mode<G>(), stream());
    std::vector<std::string> period = take_names(answer);
    report_unusable_catalogue(w, r, descr);
    if (r != 0 || period.empty()) return;
    for (std::string& n : period) n = velk_path::base_name(n);
    if (debug_ > 0)
        velk_msg::out(velk_msg::trace, "removing those that are not in our list sz: %lu  from sz: %lu\n",
                      (unsigned long)period.size(), (unsigned long)w->names.size());
    std::vector<std::string> kept;
    for (const std::string& n : w->names) {
        const std::string base = velk_path::base_name(n);
        bool in = false;
        for (const std::string& p : period) {
            if (debug_ > 1) velk_msg::out(velk_msg::trace, "Comparing:[%s][%s]\n", base.c_str(), p.c_str());
            if (base == p) {
                in = true;
                break;
            }
        }
        if (in) kept.push_back(n);
    }
    w->names.swap(kept);
}

// Each name as its base name, placed as add_file places it; a name without
// the experiment is passed over, one that cannot be placed is left out and
// noted in out->left_out.
template <class G>
void request_resolution<G>::admit_names(const std::vector<std::string>& names, result_t* out) const {
    std::vector<passed_over> unplaced;
    for (const std::string& n : names) {
        if (req_.exp_name[0] != '\0' && n.find(req_.exp_name) == std::string::npos) continue;
        const std::string base = velk_path::base_name(n);
        const size_t before = out->not_closed.size();
        if (place_into(place_, base.c_str(), true, &out->files) == 0) continue;
        if (out->not_closed.size() == before) unplaced.push_back({base, passed_over::not_found});
    }
    report_unplaced(unplaced);
    out->left_out.insert(out->left_out.end(), unplaced.begin(), unplaced.end());
}

// add_file says itself which files are still being written; the others,
// often names of a catalogue whose files are not where the reader looks,
// are counted in one line, printed at every debug level.
template <class G>
void request_resolution<G>::report_unplaced(const std::vector<passed_over>& left_out) const {
    size_t n = 0;
    const std::string* first = nullptr;
    for (const passed_over& u : left_out)
        if (u.why == passed_over::not_found && n++ == 0) first = &u.name;
    if (n == 0) return;
    const std::string where = req_.ddir.empty() ? "along the data paths" : "in the data directory " + req_.ddir;
    velk_msg::err(velk_msg::warning, "%s::init() %zu file(s) found for the request are not %s (the first: %s)\n",
                  reader_texts<G>::cls, n, where.c_str(), first->c_str());
}

// The list load itself takes a name the file lacks: each name is looked up
// in the dictionary.
template <class G>
int request_resolution<G>::check_first_file(const std::string& file, const std::vector<std::string>& chans,
                                            bool each_channel) const {
    tables_->clean_up();
    int r = VELK_DAQ_READER_OK;
    if (tables_->get_all_tables(file, 0, &chans) != 0) {
        r = VELK_DAQ_READER_BAD_FILE_FORMAT;
    } else if (each_channel) {
        for (const std::string& c : chans) {
            typename G::cdt_entry* e = nullptr;
            if (velk_find_channel(tables_->get_cdt_table(), c.c_str(), &e) < 0) {
                r = VELK_DAQ_READER_NOT_FOUND;
                break;
            }
        }
    }
    tables_->clean_up();
    return r;
}

}  // namespace velk_reader_detail
