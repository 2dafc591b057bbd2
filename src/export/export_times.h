// Times as users write them on the command line: ISO 8601 (UTC unless an
// offset is given) or seconds since the epoch.
#pragma once

#include <cstdint>
#include <string>

namespace velk_export_detail {

// "2024-03-01", "2024-03-01T10:00", "2024-03-01T10:00:00.25Z",
// "2024-03-01 10:00:00+01:00", "1709287200", "1709287200.5": µs since the
// epoch. False for anything else.
bool parse_time_us(const std::string& text, int64_t* us);

}  // namespace velk_export_detail
