// What the reader takes from the environment at construction.
#pragma once

#include <string>

#include "event.h"

namespace velk_reader_env {

// Applies DAQ_MAX_TIME_STEP_SEC and DAQ_MAX_TIME_STEP_USEC to `diff`, each
// independently; microseconds of a second or more carry into the seconds.
// A value that is not a whole number from 0 to 4294967295 keeps the default
// and prints one line naming the variable (`who` is the class name).
void apply_time_step(time_stamp* diff, const char* who);

// VELK_DAQ_DATA_PATH_LIST when set (also empty); otherwise the general
// built-in list, or with `by_host` the list of the site whose marker the
// host name holds.
std::string data_path_list(bool by_host);

// Brings timelow below one second by carrying into timeup; false (and no
// change) when the seconds would overflow.
bool normalise(time_stamp* t);

}  // namespace velk_reader_env
