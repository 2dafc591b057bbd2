/*
 * Converts a local calendar time to epoch seconds with mktime and prints it as text.
 */
#include "velk_daq_time.h"

#include <ctime>

#include "message_stream.h"

int64_t velk_daq_time(int year, int month, int day, int hour, int min, int sec) {
    std::tm t{};
    t.tm_sec = sec;
    t.tm_min = min;
    t.tm_hour = hour;
    t.tm_mday = day;
    // March 2024 becomes tm_mon 2 and tm_year 124.
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    // -1 lets mktime work out daylight saving.
    t.tm_isdst = -1;
    const std::time_t s = std::mktime(&t);
    char text[64] = {};
    if (ctime_r(&s, text) == nullptr) text[0] = '\0';
    velk_msg::cout(velk_msg::info) << "velk_daq_time: " << text
                                   << std::endl;  // ctime's text ends with its own line end
    return int64_t(s);
}
