// Times as the exporter holds them, µs since the epoch: from the records'
// time stamps, and from what users write on the command line (ISO 8601, UTC
// unless an offset is given, or seconds since the epoch).
#pragma once

#include <cstdint>
#include <string>

#include "event.h"

namespace velk_export_detail {

// "2024-03-01", "2024-03-01T10:00", "2024-03-01T10:00:00.25Z",
// "2024-03-01 10:00:00+01:00", "1709287200", "1709287200.5": µs since the
// epoch. False for anything else.
bool parse_time_us(const std::string& text, int64_t* us);

// A record's time stamp as µs since the epoch, and back.
inline int64_t us_of(const time_stamp& t) { return int64_t(t.timeup) * 1000000 + t.timelow; }
inline time_stamp stamp_of(int64_t us) { return time_stamp{uint32_t(us / 1000000), uint32_t(us % 1000000)}; }

}  // namespace velk_export_detail
