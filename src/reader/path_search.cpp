// Directory lists and file checks of add_file.
#include "path_search.h"

#include <sys/stat.h>

#include <cstdlib>

namespace velk_path {

// Cuts and joins ":"-separated directory lists, and sorts paths by what stat says of them, keeping
// no state between calls.
std::vector<std::string> cut_list(const std::string& list) {
    std::vector<std::string> out;
    const size_t n = list.size();
    auto keep = [&](size_t from, size_t to) {
        std::string piece = list.substr(from, to - from);
        if (!piece.empty() && piece != ":") out.push_back(std::move(piece));
    };
    size_t end = list.find(':', n < 1 ? n : 1);
    if (end == std::string::npos) end = n;
    keep(0, end);
    // "a::b" gives "a" and ":b": the search resumes two characters past the cut, so the second
    // colon stays in the piece. A trailing colon gives an empty last piece, which keep drops.
    while (end < n) {
        const size_t start = end + 1;
        size_t next = list.find(':', end + 2 < n ? end + 2 : n);
        if (next == std::string::npos) next = n;
        keep(start, next);
        end = next;
    }
    return out;
}

std::string join_lists(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (a.back() == ':' || b.front() == ':') return a + b;
    return a + ":" + b;
}

state examine(const std::string& path, time_t now) {
    struct stat st;
    // stat follows symbolic links, and any failure, such as a directory that may not be searched,
    // counts as absent.
    if (stat(path.c_str(), &st) != 0) return state::absent;
    if (!S_ISREG(st.st_mode)) return state::not_regular;
    // With a change time of 100, the file is recent at 129 and closed from 130 on.
    return st.st_ctime + 29 < now ? state::closed : state::recent;
}

bool is_regular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ignore_close_time() { return getenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME") != nullptr; }

std::string base_name(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace velk_path
