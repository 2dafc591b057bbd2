/*
 * Turns a time typed by a user into microseconds since the epoch. A text is first tried as plain
 * seconds and then as an ISO 8601 date. Both readings move a scan cursor from left to right and
 * succeed only if it reaches the end, so trailing text refuses the whole time. The caller's result
 * is written only on success.
 */
#include "export_times.h"

#include <cctype>
#include <cstdint>
#include <ctime>

namespace velk_export_detail {

namespace {

// A cursor over the text: fixed-width numbers, literal characters.
struct scan {
    const std::string& s;
    size_t at = 0;

    bool end() const { return at == s.size(); }
    bool lit(char c) {
        if (at < s.size() && s[at] == c) return ++at, true;
        return false;
    }
    // Takes exactly n digits, or fails without setting v; the cursor may have moved by then, so
    // callers give up instead of trying another form.
    bool digits(int n, int* v) {
        int r = 0;
        for (int i = 0; i < n; ++i, ++at) {
            if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return false;
            r = r * 10 + (s[at] - '0');
        }
        *v = r;
        return true;
    }
    // ".ffffff": up to six places count, more are dropped.
    bool fraction(int64_t* us) {
        *us = 0;
        if (!lit('.') && !lit(',')) return true;
        int places = 0;
        const size_t first = at;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
            // ".25" gives 25 after two places, and the padding below makes it 250000.
            if (places < 6) *us = *us * 10 + (s[at] - '0'), ++places;
            ++at;
        }
        for (; places < 6; ++places) *us *= 10;
        return at > first;
    }
};

bool epoch_seconds(const std::string& text, int64_t* us) {
    scan c{text};
    int64_t s = 0;
    while (!c.end() && std::isdigit(static_cast<unsigned char>(text[c.at]))) {
        s = s * 10 + (text[c.at++] - '0');
        // Leaves room for the multiplication by 1000000 and a fraction of up to 999999 without
        // overflowing int64_t.
        if (s > INT64_MAX / 1000000 - 1) return false;
    }
    if (c.at == 0) return false;
    int64_t f = 0;
    if (!c.fraction(&f) || !c.end()) return false;
    *us = s * 1000000 + f;
    return true;
}

// "Z", "+HH", "+HH:MM", "+HHMM" or nothing (UTC): seconds east of UTC.
bool offset(scan& c, int64_t* east) {
    *east = 0;
    if (c.end() || c.lit('Z') || c.lit('z')) return c.end();
    const int sign = c.lit('+') ? 1 : c.lit('-') ? -1 : 0;
    int h = 0, m = 0;
    if (sign == 0 || !c.digits(2, &h)) return false;
    if (!c.end()) {
        // The colon is optional, so "+0130" and "+01:30" both give 5400.
        c.lit(':');
        if (!c.digits(2, &m)) return false;
    }
    if (h > 23 || m > 59) return false;
    *east = sign * (h * 3600 + m * 60);
    return c.end();
}

bool iso(const std::string& text, int64_t* us) {
    scan c{text};
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!c.digits(4, &y) || !c.lit('-') || !c.digits(2, &mo) || !c.lit('-') || !c.digits(2, &d)) return false;
    int64_t f = 0;
    if (c.lit('T') || c.lit('t') || c.lit(' ')) {
        if (!c.digits(2, &h) || !c.lit(':') || !c.digits(2, &mi)) return false;
        if (c.lit(':') && (!c.digits(2, &s) || !c.fraction(&f))) return false;
    }
    int64_t east;
    if (!offset(c, &east)) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
    // The offset is how far local time runs ahead of UTC: 10:00 at +01:00 becomes 09:00 UTC.
    const int64_t secs = int64_t(timegm(&tm)) - east;
    if (tm.tm_mday != d || secs < 0) return false;  // timegm moved an impossible date such as 02-30
    *us = secs * 1000000 + f;
    return true;
}

}  // namespace

// "2024-03-01" stops epoch_seconds at the first '-', so iso gets to read it from the start.
bool parse_time_us(const std::string& text, int64_t* us) { return epoch_seconds(text, us) || iso(text, us); }

}  // namespace velk_export_detail
