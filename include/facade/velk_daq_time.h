// velk_daq_time: a local calendar date and time as Unix seconds.
#pragma once

#include <cstdint>

// Seconds since the epoch of the local time year-month-day hour:min:sec
// (month 1 to 12; daylight saving as the system decides), or -1 where the
// system cannot represent it. Writes "velk_daq_time: " and the time in
// ctime form on standard output.
int64_t velk_daq_time(int year, int month, int day, int hour, int min, int sec);
