// Part of request_resolution.h: after a local scan, the file before the
// first and the file after the last of the list, by the file number in
// their names.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    // The number comes from a name in the directory: read wide, so that one
    // of more digits than an int holds is refused rather than wrapped.
    if (number->compare(0, 4, "file") != 0) return "";
    const char* digits = number->c_str() + 4;
    char* end = nullptr;
    errno = 0;
    const long long n = strtoll(digits, &end, 10);
    if (end == digits || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return "";
    if (n + int64_t(step) < 1 || n + int64_t(step) > INT32_MAX) return "";
    return base.substr(0, from) + "file" + std::to_string(n + step) + "_";
}

template <class G>
void request_resolution<G>::add_neighbours(search* w, std::vector<std::string>* files) const {
    const uint32_t start = start_second(), stop = stop_second();
    uint32_t tm;
    // A first file that starts before the window needs no predecessor (the
    // legacy reader looks for one whatever it starts).
    const bool first_needed = G::is_legacy || start == 0 || stop == 0 ||
                              get_time_from_file_name(files->front().c_str(), &tm) || tm >= start;
    if (first_needed) add_neighbour(w, true, files);
    add_neighbour(w, false, files);
}

// The predecessor of the first file (first) or the successor of the last:
// the first directory entry holding the partial name, placed in front of
// the list. A successor that starts after the window is not added (legacy:
// always added).
template <class G>
void request_resolution<G>::add_neighbour(search* w, bool first, std::vector<std::string>* files) const {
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
    if (list_directory(w) != 0) {
        if (debug_ != 0)
            velk_msg::out(velk_msg::trace, 
                          "%s(): unable read the files in the directory to get the name if the very first file\n",
                          cls.c_str());
        return;
    }
    for (const listed_entry& entry : w->listing.entries()) {
        const std::string& e = entry.name;
        if (!entry.stream_admitted || e.find(partial) == std::string::npos) continue;
        if (debug_ != 0) velk_msg::out(velk_msg::trace, "FOUND the very %s file: '%s'\n", which, e.c_str());
        const uint32_t start = start_second(), stop = stop_second();
        const bool after_window = !G::is_legacy && !first && start != 0 && stop != 0 && entry.has_time &&
                                  entry.time > stop;
        if (!after_window) place_into(place_, e.c_str(), false, files);
        return;
    }
}

}  // namespace velk_reader_detail
