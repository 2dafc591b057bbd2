// The reader's file set: add_file, removal and sorting.
#pragma once

#include <algorithm>

#include "file_set.h"
#include "reader_impl.h"
#include "velk_daq_reader_t.h"

namespace velk_reader_detail {

// The first entry equal to f (legacy: every equal entry) taken out.
template <class G>
int remove_file_entry(std::vector<std::string>* files, const std::string& f) {
    if constexpr (G::is_legacy) {
        if (remove_from_container(*files, f) == 0) return VELK_DAQ_READER_FILES_NOT_FOUND;
    } else {
        // The text must equal the stored entry exactly: unlike add_file, removal does not run the
        // name through the placement.
        const auto it = std::find(files->begin(), files->end(), f);
        if (it == files->end()) return VELK_DAQ_READER_FILES_NOT_FOUND;
        files->erase(it);
    }
    return VELK_DAQ_READER_OK;
}

}  // namespace velk_reader_detail

template <class G>
int velk_daq_reader_t<G>::add_file(const char* fl, bool how) {
    if (fl == nullptr || *fl == '\0') return set_error(VELK_DAQ_READER_INV_PARAM);
    // The list is fixed while a slicer exists, because its threads read it.
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    auto placement = impl->placement();
    std::vector<std::string> recent;
    placement.note_not_closed_in(&recent);
    const int rc = velk_reader_detail::place_into(placement, fl, how, &files);
    // Paths noted as not closed yet enter the account only when nothing could be placed; after a
    // success they are dropped.
    if (rc != 0) impl->refuse_not_closed(recent);
    return set_error(rc);
}

template <class G>
int velk_daq_reader_t<G>::remove_file(const char* f) {
    if (f == nullptr || *f == '\0') return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    return set_error(velk_reader_detail::remove_file_entry<G>(&files, f));
}

// The same checks and removal as the overload above, for callers that hold a std::string; an empty
// string takes the place of the null test.
template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
int velk_daq_reader_t<G>::remove_file(const std::string& f) {
    if (f.empty()) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    return set_error(velk_reader_detail::remove_file_entry<G>(&files, f));
}

template <class G>
void velk_daq_reader_t<G>::sort_my_files() {
    if (slicer != nullptr) return;  // the slicer's threads read the list
    velk_reader_detail::sort_file_list(&files);
}

// The pointer belongs to the string in the list, so adding, removing, sorting or clean_up can
// invalidate it. With 3 files, 0 to 2 are valid and 3 gives null.
template <class G>
const char* velk_daq_reader_t<G>::get_file_name(int n) const {
    if (n < 0 || size_t(n) >= files.size()) return nullptr;
    return files[n].c_str();
}
