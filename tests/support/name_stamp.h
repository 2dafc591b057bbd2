// The YYYYMMDDTHHMMSS stamp that DAQ file names end in, for tests that name
// files themselves.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace velk_test {

// The UTC time `t` (seconds since the epoch) as a name stamp.
inline std::string name_stamp(uint32_t t) {
    const time_t s = t;
    struct tm tm {};
    gmtime_r(&s, &tm);
    char b[32];
    strftime(b, sizeof b, "%Y%m%dT%H%M%S", &tm);
    return b;
}

}  // namespace velk_test
