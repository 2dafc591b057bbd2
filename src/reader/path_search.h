// The pieces of add_file that do not depend on the generation: cutting a
// directory list, joining lists, and the file checks.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace velk_path {

// Cuts a ":"-separated directory list. The first directory ends at the first
// ":" from the second character on (a leading ":" stays in it); each later
// one starts after the cutting colon and ends at the next ":" from two
// characters after it on; every search start is clamped to the length.
// Pieces that are empty or ":" alone are left out.
std::vector<std::string> cut_list(const std::string& list);

// a and b joined with ":" only when both are non-empty and neither already
// has a colon where they meet.
std::string join_lists(const std::string& a, const std::string& b);

// What a path is for add_file: absent, there but not a regular file, a
// regular file changed within the last 30 seconds, or a closed one.
enum class state { absent, not_regular, recent, closed };
state examine(const std::string& path, time_t now);

// A regular file (directories and FIFOs are not: opening a FIFO blocks).
bool is_regular(const std::string& path);

// True when VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME is set.
bool ignore_close_time();

// The part after the last "/" (the whole name without one).
std::string base_name(const std::string& name);

}  // namespace velk_path
