// init by request: the request's files from the run catalogue or a local
// scan, admitted into the file list, widened by the neighbouring files,
// the window of a run request corrected, and the first file checked.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "message_out.h"
#include "path_search.h"
#include "reader_table_facts.h"
#include "reader_texts.h"
#include "run_catalogue.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_request_copy.h"
#include "velk_alloc.h"

namespace velk_resolve {

// The catalogue's mode for a generation: 3 the 2024 files, 1 the older ones.
template <class G>
constexpr int catalogue_mode() {
    return G::is_2024 ? 3 : 1;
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

}  // namespace velk_resolve

template <class G>
int velk_daq_reader_t<G>::init(const request_t* req, const std::vector<daq_channel_entry*>* chansl) {
    if (req == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) clean_up();
    if (copy_request(req) != 0) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (chansl != nullptr && !chansl->empty()) {
        const int r = set_channels(chansl);
        if (r != 0) return r;
    }
    const std::string ddir = request.ddir;
    set_data_dir(ddir.c_str());
    resolution w;
    const bool by_runs = request.run_first > 0;
    const int found = by_runs ? find_run_files(&w) : find_period_files(&w);
    if (found != 0) return set_error(found);
    admit_names(w.names);
    sort_my_files();
    if (files.empty()) return set_error(VELK_DAQ_READER_FILES_NOT_FOUND);
    if (w.local_scan) {
        add_neighbours();
        sort_my_files();
    }
    if (by_runs) correct_window();
    return set_error(check_first_file());
}

// Legacy: copied field by field (no copy operation, nothing can fail); a
// name that fills its field is cut at its last byte rather than read past.
template <class G>
int velk_daq_reader_t<G>::copy_request(const request_t* req) {
    if constexpr (G::is_legacy) {
        request = *req;
        request.exp_name[sizeof request.exp_name - 1] = '\0';
        request.stream_name[sizeof request.stream_name - 1] = '\0';
        return 0;
    } else if constexpr (G::is_2024) {
        return velk_copy_daq_request_2024(req, &request) ? 1 : 0;
    } else {
        return velk_copy_daq_request(req, &request) ? 1 : 0;
    }
}

// The catalogue's files of the window, else the local period scan.
template <class G>
int velk_daq_reader_t<G>::find_period_files(resolution* w) {
    std::vector<velk_root_xml_files*> out;
    std::string descr;
    const int r = get_files_for_period(request.start_time.time.timeup, request.stop_time.time.timeup, out, descr,
                                       request.exp_name, request.cdir.c_str(), velk_resolve::catalogue_mode<G>());
    std::vector<std::string> names = velk_resolve::take_names(out);
    // Names, not records, decide: a record without names is no answer.
    if (r == 0 && !names.empty()) {
        w->names = std::move(names);
        if constexpr (!G::is_legacy) found_from_run_catalogue = true;
        return 0;
    }
    if (debug != 0)
        velk_msg::out(velk_msg::trace, "%s::init() Failed to get list of files for period ... trying local scan\n",
                      reader_texts<G>::cls);
    w->local_scan = true;
    if constexpr (!G::is_legacy) found_from_run_catalogue = true;
    return period_scan(w);
}

// The runs of the request, each in its own allocation; the range is counted
// in 64 bits, so run_last INT_MAX ends the loop, and bounded.
template <class G>
int velk_daq_reader_t<G>::make_runs(resolution* w) {
    const int64_t first = request.run_first;
    const int64_t last = request.run_last > request.run_first ? request.run_last : request.run_first;
    if (last - first + 1 > max_request_runs) return VELK_DAQ_READER_INV_PARAM;
    for (int64_t run = first; run <= last; ++run) {
        int* p = static_cast<int*>(velk_malloc(sizeof(int)));
        if (p == nullptr) {
            velk_msg::out(velk_msg::error, "%s::init() Failed to malloc run number\n", reader_texts<G>::cls);
            return VELK_DAQ_READER_INTERN_ERROR;
        }
        *p = int(run);
        w->runs.push_back(p);
    }
    return 0;
}

template <class G>
int velk_daq_reader_t<G>::find_run_files(resolution* w) {
    const int made = make_runs(w);
    if (made != 0) return made;
    std::vector<velk_root_xml_files*> out;
    std::string descr;
    const int r = get_files_for_runs(w->runs, out, descr, request.exp_name, request.cdir.c_str(),
                                     velk_resolve::catalogue_mode<G>());
    w->names = velk_resolve::take_names(out);
    if (r != 0 || w->names.empty()) {
        w->names.clear();
        if (G::is_legacy || debug != 0)
            velk_msg::out(velk_msg::warning,
                          "%s::init() Failed to get list of files for runs .. trying local directory scan\n",
                          reader_texts<G>::cls);
        w->local_scan = true;
        return run_scan(w);
    }
    if constexpr (!G::is_legacy)
        if (request.start_time.time.timeup != 0 && request.stop_time.time.timeup != 0) cross_check_runs(w);
    return 0;
}

// Keeps the run files the catalogue also finds for the window (by base
// name); a period answer that fails or is empty keeps them all.
template <class G>
void velk_daq_reader_t<G>::cross_check_runs(resolution* w) {
    found_from_run_catalogue = true;
    std::vector<velk_root_xml_files*> out;
    std::string descr;
    const int r = get_files_for_period(request.start_time.time.timeup, request.stop_time.time.timeup, out, descr,
                                       request.exp_name, request.cdir.c_str(), velk_resolve::catalogue_mode<G>());
    std::vector<std::string> period = velk_resolve::take_names(out);
    if (r != 0 || period.empty()) return;
    for (std::string& n : period) n = velk_path::base_name(n);
    if (debug > 0)
        velk_msg::out(velk_msg::trace, "removing those that are not in our list sz: %lu  from sz: %lu\n",
                      (unsigned long)period.size(), (unsigned long)w->names.size());
    std::vector<std::string> kept;
    for (const std::string& n : w->names) {
        const std::string base = velk_path::base_name(n);
        bool in = false;
        for (const std::string& p : period) {
            if (debug > 1) velk_msg::out(velk_msg::trace, "Comparing:[%s][%s]\n", base.c_str(), p.c_str());
            if (base == p) {
                in = true;
                break;
            }
        }
        if (in) kept.push_back(n);
    }
    w->names.swap(kept);
}

// Each name as its base name, placed by add_file in the data directory; a
// name without the experiment, or one add_file refuses, is left out.
template <class G>
void velk_daq_reader_t<G>::admit_names(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        if (request.exp_name[0] != '\0' && n.find(request.exp_name) == std::string::npos) continue;
        add_file(velk_path::base_name(n).c_str(), true);
    }
}

// Loads the first file with the channel names and looks each name up in
// its dictionary: the list load itself takes a name the file lacks.
template <class G>
int velk_daq_reader_t<G>::check_first_file() {
    get_tables.clean_up();
    int r = VELK_DAQ_READER_OK;
    if (get_tables.get_all_tables(files.front(), 0, &chans) != 0) {
        r = VELK_DAQ_READER_BAD_FILE_FORMAT;
    } else {
        for (const std::string& c : chans) {
            typename G::cdt_entry* e = nullptr;
            if (velk_find_channel(get_tables.get_cdt_table(), c.c_str(), &e) < 0) {
                r = VELK_DAQ_READER_NOT_FOUND;
                break;
            }
        }
    }
    get_tables.clean_up();
    return r;
}
