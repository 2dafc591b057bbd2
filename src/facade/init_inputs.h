// What the facade's Init and Init2024 take from their inputs: the data file
// names of a list file and the request string of each property record.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "event_util.h"

namespace velk_facade {

// The data file names of a list file, in order. Whole lines are read
// whatever their length; a line is skipped when it is shorter than 5
// characters with its line end (a last line without one counts as if it had
// it), when its first column holds "#", "%" or "*", or when it holds no
// word; otherwise its first whitespace-delimited word is the name. A name of
// PATH_MAX characters or more is refused with a message on standard error
// that starts with `who` (e.g. "velk_daq_data::Init").
std::vector<std::string> parse_list_file(std::istream& in, const char* who);

// The request string of a property: at most prlen - 1 characters of prname,
// up to its first NUL; empty for an absent prname or prlen below 1.
std::string request_string(const velk_sprop& p);

}  // namespace velk_facade
