// The run catalogue: which DAQ files belong to a time window or a run, and
// how DAQ file names carry time.
#pragma once

#include <cstdint>

// Reads the UTC start time that a DAQ file name carries in the last
// "_"-separated part of its base name (YYYYMMDDTHHMMSS; an extension after a
// dot is ignored). false on success with *seconds since the Unix epoch; true
// when the name carries no valid time.
bool get_time_from_file_name(const char* name, uint32_t* seconds);
