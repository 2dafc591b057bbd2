// The reader's file set: add_file's direct and search ways, removal and
// sorting.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "message_out.h"
#include "path_search.h"
#include "reader_seams.h"
#include "reader_texts.h"
#include "run_catalogue.h"
#include "velk_daq_reader_t.h"

template <class G>
int velk_daq_reader_t<G>::add_file(const char* fl, bool how) {
    if (fl == nullptr || *fl == '\0') return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    if constexpr (G::is_legacy)
        return add_file_legacy(fl, how);
    else
        return add_file_modern(fl, how);
}

template <class G>
int velk_daq_reader_t<G>::place_file(std::string name, bool how) {
    if (how)
        files.push_back(std::move(name));
    else
        files.insert(files.begin(), std::move(name));
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
int velk_daq_reader_t<G>::add_file_modern(const char* fl, bool how) {
    using T = reader_texts<G>;
    const std::string& ddir = request.ddir;
    const bool ddir_list = ddir.find(':') != std::string::npos;
    const bool has_dir = strchr(fl, '/') != nullptr;
    const bool one_dir = !ddir.empty() && !ddir_list;
    const std::string name = one_dir && !has_dir ? ddir + fl : std::string(fl);
    if (!(one_dir || has_dir)) {
        std::string list = data_path_list;
        char pathout[1024] = {};
        int pathout_len = sizeof pathout;
        if (!velk_reader_seam::archive_dir(request.exp_name, name.c_str(), pathout, &pathout_len)) {
            std::string dir(pathout, strnlen(pathout, sizeof pathout));
            if (!dir.empty() && dir.back() == '/') dir.pop_back();
            list = velk_path::join_lists(list, dir);
        }
        if (ddir_list) list = velk_path::join_lists(ddir, list);
        std::string found;
        const int r = search_file(name, list, &found);
        return r != 0 ? set_error(r) : place_file(std::move(found), how);
    }
    if (!close_time_rule || velk_path::ignore_close_time()) return place_file(name, how);
    const velk_path::state st = velk_path::examine(name, velk_reader_seam::now());
    if (st == velk_path::state::closed) return place_file(name, how);
    if (debug > 0) velk_msg::out(velk_msg::trace, T::not_found, name.c_str());
    if (st == velk_path::state::recent) velk_msg::out(velk_msg::warning, T::not_closed, name.c_str());
    return set_error(VELK_DAQ_READER_FILES_NOT_FOUND);
}

// The first directory of the list whose candidate passes; with the
// close-time rule off, the first whose candidate is a regular file.
template <class G>
int velk_daq_reader_t<G>::search_file(const std::string& name, const std::string& list, std::string* found) {
    using T = reader_texts<G>;
    const bool ignore = !close_time_rule || velk_path::ignore_close_time();
    for (const std::string& dir : velk_path::cut_list(list)) {
        std::string cand = dir + "/" + name;
        const velk_path::state st = velk_path::examine(cand, velk_reader_seam::now());
        if (st == velk_path::state::closed || (ignore && st == velk_path::state::recent)) {
            *found = std::move(cand);
            return 0;
        }
        if (debug > 0) velk_msg::out(velk_msg::trace, T::not_found, cand.c_str());
        if (st == velk_path::state::recent) velk_msg::out(velk_msg::warning, T::not_closed, cand.c_str());
    }
    if (debug != 0) velk_msg::out(velk_msg::trace, T::nowhere, name.c_str(), list.c_str());
    return VELK_DAQ_READER_FILES_NOT_FOUND;
}

// Legacy: no close-time rule and no archive; a single data directory takes
// the base name. A name starting with "/" with no data directory is opened
// as given (searching it along the path list could never find it), and a
// data-directory list is searched whatever it holds.
template <class G>
int velk_daq_reader_t<G>::add_file_legacy(const char* fl, bool how) {
    using T = reader_texts<G>;
    const std::string& ddir = request.ddir;
    const bool ddir_list = ddir.find(':') != std::string::npos;
    std::string name;
    bool search;
    if (ddir.empty()) {
        name = fl;
        search = fl[0] != '/';
    } else if (!ddir_list) {
        name = ddir + velk_path::base_name(fl);
        search = false;
    } else {
        name = velk_path::base_name(fl);
        search = true;
    }
    if (search) {
        std::string found;
        const int r = search_file_legacy(name, ddir_list ? ddir : data_path_list, &found);
        return r != 0 ? set_error(r) : place_file(std::move(found), how);
    }
    if (velk_path::is_regular(name)) return place_file(name, how);
    if (debug > 0) velk_msg::out(velk_msg::trace, T::not_found, name.c_str());
    return set_error(VELK_DAQ_READER_FILES_NOT_FOUND);
}

template <class G>
int velk_daq_reader_t<G>::search_file_legacy(const std::string& name, const std::string& list,
                                             std::string* found) {
    using T = reader_texts<G>;
    for (const std::string& dir : velk_path::cut_list(list)) {
        std::string cand = dir + "/" + name;
        if (velk_path::is_regular(cand)) {
            *found = std::move(cand);
            return 0;
        }
        if (debug > 0) velk_msg::out(velk_msg::trace, T::not_found, cand.c_str());
    }
    velk_msg::out(velk_msg::warning, T::nowhere, name.c_str(), list.c_str());
    return VELK_DAQ_READER_FILES_NOT_FOUND;
}

template <class G>
int velk_daq_reader_t<G>::remove_file(const char* f) {
    if (f == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    return remove_file_text(f);
}

// The first equal entry (legacy: every equal entry).
template <class G>
int velk_daq_reader_t<G>::remove_file_text(const std::string& f) {
    if (f.empty()) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    if constexpr (G::is_legacy) {
        if (remove_from_container(files, f) == 0) return set_error(VELK_DAQ_READER_FILES_NOT_FOUND);
    } else {
        const auto it = std::find(files.begin(), files.end(), f);
        if (it == files.end()) return set_error(VELK_DAQ_READER_FILES_NOT_FOUND);
        files.erase(it);
    }
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
void velk_daq_reader_t<G>::sort_my_files() {
    if (slicer != nullptr) return;  // the slicer's threads read the list
    sort_files(files);
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

template <class G>
const char* velk_daq_reader_t<G>::get_file_name(int n) const {
    if (n < 0 || size_t(n) >= files.size()) return nullptr;
    return files[n].c_str();
}
