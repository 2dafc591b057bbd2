// File-name times of the run catalogue.
#include <cstring>
#include <string>

#include "run_catalogue.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: 1 March gives 0, 1 April gives 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years. For 1970-01-01, era 4 and doe 135080 give 584388
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

unsigned days_in_month(unsigned y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Needs m in 1 to 12, or the index leaves the table.
    return m == 2 && leap ? 29 : days[m - 1];
}

bool digits(const std::string& s, size_t pos, size_t n, unsigned* out) {
    unsigned v = 0;
    // Does not check the length: the caller makes sure that pos + n lies within the string.
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + unsigned(s[i] - '0');
    }
    *out = v;
    return true;
}

// The stamp part of a name: after the last '/' and the last '_', before a dot.
std::string stamp_of(const char* name) {
    std::string base(name);
    const size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const size_t dot = base.find('.');
    // The extension goes before the "_" search, so an underscore in it cannot be taken for the
    // separator.
    if (dot != std::string::npos) base.erase(dot);
    const size_t us = base.rfind('_');
    return us == std::string::npos ? base : base.substr(us + 1);
}

}  // namespace

bool get_time_from_file_name(const char* name, uint32_t* seconds) {
    if (name == nullptr || seconds == nullptr) return true;
    const std::string s = stamp_of(name);
    unsigned y, mo, d, h, mi, se;
    if (s.size() != 15 || s[8] != 'T') return true;
    if (!digits(s, 0, 4, &y) || !digits(s, 4, 2, &mo) || !digits(s, 6, 2, &d) || !digits(s, 9, 2, &h) ||
        !digits(s, 11, 2, &mi) || !digits(s, 13, 2, &se))
        return true;
    // The month is tested before days_in_month uses it as an index.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || se > 59)
        return true;
    const int64_t t = days_from_civil(y, mo, d) * 86400 + int64_t(h) * 3600 + mi * 60 + se;
    // The last time that fits is 2106-02-07T06:28:15; later ones are refused rather than wrapped.
    if (t > int64_t(UINT32_MAX)) return true;
    *seconds = static_cast<uint32_t>(t);
    return false;
}
