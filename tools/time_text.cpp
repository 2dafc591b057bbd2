/*
 * Formats epoch times into fixed stack buffers; both UTC forms share calendar() and differ only in
 * the suffix they append.
 */
#include "time_text.h"

#include <cstdio>
#include <ctime>

namespace {

// "2024-01-01T00:00:00"
std::string calendar(uint32_t seconds) {
    const time_t s = time_t(seconds);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace

std::string velk_tool_seconds(uint32_t seconds, uint32_t micros) {
    char text[32];
    // Zero padding keeps the fraction's place value: 5 s and 300 us give "5.000300". Micros must
    // stay below 1000000, as nothing carries into the seconds.
    snprintf(text, sizeof text, "%u.%06u", seconds, micros);
    return text;
}

std::string velk_tool_utc(uint32_t seconds, uint32_t micros) {
    char frac[16];
    snprintf(frac, sizeof frac, ".%06uZ", micros);
    return calendar(seconds) + frac;
}

std::string velk_tool_utc(uint32_t seconds) { return calendar(seconds) + "Z"; }
