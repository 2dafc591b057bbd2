// The reader's file set without the reader: add_file's way from a caller's
// name to a path (the data directory, the data path list and, 2010 and
// 2024, the run catalogue's archive directory, with the close-time rule),
// and the sorted list of names held once.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "message_out.h"
#include "path_search.h"
#include "reader_seams.h"
#include "reader_texts.h"
#include "run_catalogue.h"
#include "velk_daq_reader_records.h"

namespace velk_reader_detail {

// Sorted by file-name time, each name once.
inline void sort_file_list(std::vector<std::string>* files) {
    sort_files(*files);
    files->erase(std::unique(files->begin(), files->end()), files->end());
}

template <class G>
class file_placement {
public:
    // The settings are read at each place(); they must outlive the object.
    // close_time_rule false takes a file however recently it changed.
    file_placement(const std::string& ddir, const char* exp_name, const std::string& path_list, int debug,
                   bool close_time_rule = true)
        : ddir_(ddir), exp_(exp_name), path_list_(path_list), debug_(debug), close_time_rule_(close_time_rule) {}

    // The path add_file stores for fl (not empty): 0 with *path set, or
    // FILES_NOT_FOUND after the messages of add_file.
    int place(const char* fl, std::string* path) const {
        if constexpr (G::is_legacy)
            return place_legacy(fl, path);
        else
            return place_modern(fl, path);
    }
    // Each path place() refuses as not closed yet is added to *into too (for
    // the account of losses); null: none.
    void note_not_closed_in(std::vector<std::string>* into) const { not_closed_ = into; }

private:
    using texts = reader_texts<G>;

    int place_modern(const char* fl, std::string* path) const;
    int place_legacy(const char* fl, std::string* path) const;
    int search(const std::string& name, const std::string& list, std::string* found) const;
    int search_legacy(const std::string& name, const std::string& list, std::string* found) const;
    std::string search_list_modern(const std::string& name, bool ddir_list) const;
    bool ignores_close_time() const { return !close_time_rule_ || velk_path::ignore_close_time(); }
    void refused_as_not_closed(const std::string& path) const {
        velk_msg::out(velk_msg::warning, texts::not_closed, path.c_str());
        if (not_closed_ != nullptr) not_closed_->push_back(path);
    }

    const std::string& ddir_;
    const char* exp_;
    const std::string& path_list_;
    int debug_;
    bool close_time_rule_;
    mutable std::vector<std::string>* not_closed_ = nullptr;  // a sink, not state
};

template <class G>
int file_placement<G>::place_modern(const char* fl, std::string* path) const {
    const bool ddir_list = ddir_.find(':') != std::string::npos;
    const bool has_dir = strchr(fl, '/') != nullptr;
    const bool one_dir = !ddir_.empty() && !ddir_list;
    const std::string name = one_dir && !has_dir ? ddir_ + fl : std::string(fl);
    if (!(one_dir || has_dir)) return search(name, search_list_modern(name, ddir_list), path);
    if (ignores_close_time()) {
        *path = name;
        return VELK_DAQ_READER_OK;
    }
    const velk_path::state st = velk_path::examine(name, velk_reader_seam::now());
    if (st == velk_path::state::closed) {
        *path = name;
        return VELK_DAQ_READER_OK;
    }
    if (debug_ > 0) velk_msg::out(velk_msg::trace, texts::not_found, name.c_str());
    if (st == velk_path::state::recent) refused_as_not_closed(name);
    return VELK_DAQ_READER_FILES_NOT_FOUND;
}

// The data path list, then the archive directory of the name, behind a
// data-directory list.
template <class G>
std::string file_placement<G>::search_list_modern(const std::string& name, bool ddir_list) const {
    std::string list = path_list_;
    char pathout[1024] = {};
    int pathout_len = sizeof pathout;
    if (!velk_reader_seam::archive_dir(exp_, name.c_str(), pathout, &pathout_len)) {
        std::string dir(pathout, strnlen(pathout, sizeof pathout));
        if (!dir.empty() && dir.back() == '/') dir.pop_back();
        list = velk_path::join_lists(list, dir);
    }
    return ddir_list ? velk_path::join_lists(ddir_, list) : list;
}

// The first directory of the list whose candidate passes; with the
// close-time rule off, the first whose candidate is a regular file.
template <class G>
int file_placement<G>::search(const std::string& name, const std::string& list, std::string* found) const {
    const bool ignore = ignores_close_time();
    for (const std::string& dir : velk_path::cut_list(list)) {
        std::string cand = dir + "/" + name;
        const velk_path::state st = velk_path::examine(cand, velk_reader_seam::now());
        if (st == velk_path::state::closed || (ignore && st == velk_path::state::recent)) {
            *found = std::move(cand);
            return VELK_DAQ_READER_OK;
        }
        if (debug_ > 0) velk_msg::out(velk_msg::trace, texts::not_found, cand.c_str());
        if (st == velk_path::state::recent) refused_as_not_closed(cand);
    }
    if (debug_ != 0) velk_msg::out(velk_msg::trace, texts::nowhere, name.c_str(), list.c_str());
    return VELK_DAQ_READER_FILES_NOT_FOUND;
}

// Legacy: no close-time rule and no archive; a single data directory takes
// the base name. A name starting with "/" with no data directory is opened
// as given (searching it along the path list could never find it), and a
// data-directory list is searched whatever it holds.
template <class G>
int file_placement<G>::place_legacy(const char* fl, std::string* path) const {
    const bool ddir_list = ddir_.find(':') != std::string::npos;
    std::string name;
    bool search;
    if (ddir_.empty()) {
        name = fl;
        search = fl[0] != '/';
    } else if (!ddir_list) {
        name = ddir_ + velk_path::base_name(fl);
        search = false;
    } else {
        name = velk_path::base_name(fl);
        search = true;
    }
    if (search) return search_legacy(name, ddir_list ? ddir_ : path_list_, path);
    if (velk_path::is_regular(name)) {
        *path = name;
        return VELK_DAQ_READER_OK;
    }
    if (debug_ > 0) velk_msg::out(velk_msg::trace, texts::not_found, name.c_str());
    return VELK_DAQ_READER_FILES_NOT_FOUND;
}

template <class G>
int file_placement<G>::search_legacy(const std::string& name, const std::string& list, std::string* found) const {
    for (const std::string& dir : velk_path::cut_list(list)) {
        std::string cand = dir + "/" + name;
        if (velk_path::is_regular(cand)) {
            *found = std::move(cand);
            return VELK_DAQ_READER_OK;
        }
        if (debug_ > 0) velk_msg::out(velk_msg::trace, texts::not_found, cand.c_str());
    }
    velk_msg::out(velk_msg::warning, texts::nowhere, name.c_str(), list.c_str());
    return VELK_DAQ_READER_FILES_NOT_FOUND;
}

// Places fl and puts its path at the end (how true) or the front of files;
// the list is unchanged when fl cannot be placed.
template <class G>
int place_into(const file_placement<G>& place, const char* fl, bool how, std::vector<std::string>* files) {
    std::string path;
    const int r = place.place(fl, &path);
    if (r != 0) return r;
    if (how)
        files->push_back(std::move(path));
    else
        files->insert(files->begin(), std::move(path));
    return VELK_DAQ_READER_OK;
}

}  // namespace velk_reader_detail
