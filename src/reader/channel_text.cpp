// Parsing and spelling of channel request texts.
#include "channel_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velk_chan_text {

// Splits channel request texts and keys into name, subchannel and nickname, spells them back as
// name:subchannel, and matches that spelling against a fixed-size name field. A subchannel of -1
// stands for none. The parsers fill their result only on success, and text after the digits is
// ignored.
bool parse_subchannel(const char* digits, int* out) {
    errno = 0;
    char* end = nullptr;
    const long v = strtol(digits, &end, 10);
    if (end == digits) {  // no digits
        *out = 0;
        return true;
    }
    if (errno == ERANGE || v < -1 || v > INT_MAX) return false;
    *out = int(v);
    return true;
}

bool parse_request(const char* text, bool nicknames, size_t name_max, parsed* out) {
    const std::string t(text);
    if (t.size() > text_max) return false;
    parsed p;
    const size_t semi = t.find(';');
    if (nicknames && semi != std::string::npos) p.nname = t.substr(semi + 1);
    const size_t colon = t.find(':');
    if (colon != std::string::npos) {
        // In "ADC:3;foo" strtol stops at the semicolon, giving name ADC and subchannel 3; "ADC:"
        // gives subchannel 0.
        if (!parse_subchannel(t.c_str() + colon + 1, &p.subchan)) return false;
        p.name = t.substr(0, colon);
    } else {
        // With no semicolon semi is npos, and substr then takes the whole text.
        p.name = t.substr(0, semi);
    }
    if (p.name.size() > name_max) return false;
    *out = std::move(p);
    return true;
}

bool parse_key(const char* text, parsed* out) {
    const char* colon = strchr(text, ':');
    parsed p;
    if (colon != nullptr) {
        if (!parse_subchannel(colon + 1, &p.subchan)) return false;
        p.name.assign(text, size_t(colon - text));
    } else {
        p.name = text;
    }
    *out = std::move(p);
    return true;
}

std::string full_name(const char* name, int subchan) {
    if (subchan == -1) return name;
    return std::string(name) + ":" + std::to_string(subchan);
}

bool names_channel(const char* chname, size_t n, const char* name, int subchan) {
    const size_t len = strnlen(chname, n);
    const size_t nl = strlen(name);
    if (len < nl || memcmp(chname, name, nl) != 0) return false;
    // Equal length is required, so ADC does not match a field holding ADC:3 or ADC2.
    if (subchan == -1) return len == nl;
    char sub[16];
    const int sl = snprintf(sub, sizeof sub, ":%d", subchan);
    return len == nl + size_t(sl) && memcmp(chname + nl, sub, size_t(sl)) == 0;
}

}  // namespace velk_chan_text
