// Harness of the text target: the facade's list-file parser and the
// reader's channel-text parser on arbitrary text.
//
// Input: byte 0 bit 0 keeps nicknames, bit 1 takes the legacy name limit (79
// characters, else 255); the rest is the text, read whole as a list file and
// line by line (each line up to its first NUL) as channel texts.
//
// Invariants. The list file: every name is a non-empty word without blanks,
// shorter than PATH_MAX, that stands in the text, and no more names than
// lines. A channel text accepted by parse_request: the whole text within its
// limit, the name within its limit and a prefix of the text, a subchannel of
// -1 or more, a nickname only when kept and then the text after the first
// ";"; the name and subchannel spelled by full_name are named by
// names_channel, and parse_key reads them back (for a name without ":").
// A text that parse_request refuses is over a limit or has a subchannel out
// of range.
#pragma once

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../src/facade/init_inputs.h"
#include "../src/reader/channel_text.h"
#include "harness_common.h"

namespace velk_fuzz {

inline bool has_blank(const std::string& s) {
    for (char c : s)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    return false;
}

inline const char* check_list_file(const std::string& text) {
    std::istringstream in(text);
    const std::vector<std::string> names = velk_facade::parse_list_file(in, "velk_fuzz");
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (names.size() > lines) return "more list-file names than lines";
    for (const std::string& n : names) {
        if (n.empty() || has_blank(n)) return "list-file name empty or with a blank";
        if (n.size() >= size_t(PATH_MAX)) return "list-file name of PATH_MAX characters or more";
        if (text.find(n) == std::string::npos) return "list-file name not in the text";
    }
    return nullptr;
}

// A parse_request result against the text it came from.
inline const char* check_accepted(const std::string& t, bool nicks, size_t name_max,
                                  const velk_chan_text::parsed& p) {
    if (t.size() > velk_chan_text::text_max) return "channel text over its limit accepted";
    if (p.name.size() > name_max) return "channel name over its limit accepted";
    if (t.compare(0, p.name.size(), p.name) != 0) return "channel name is not the text's start";
    if (p.subchan < -1) return "subchannel below -1 accepted";
    const size_t semi = t.find(';');
    const std::string nick = nicks && semi != std::string::npos ? t.substr(semi + 1) : std::string();
    if (p.nname != nick) return "nickname is not the text after the first ';'";
    const std::string full = velk_chan_text::full_name(p.name.c_str(), p.subchan);
    if (!velk_chan_text::names_channel(full.c_str(), full.size(), p.name.c_str(), p.subchan))
        return "full_name not named by names_channel";
    velk_chan_text::parsed k;
    if (p.name.find(':') == std::string::npos &&
        (!velk_chan_text::parse_key(full.c_str(), &k) || k.name != p.name || k.subchan != p.subchan))
        return "parse_key does not read full_name back";
    return nullptr;
}

inline const char* check_channel_text(const std::string& t, bool nicks, size_t name_max) {
    velk_chan_text::parsed p;
    p.name = "untouched";
    if (velk_chan_text::parse_request(t.c_str(), nicks, name_max, &p)) return check_accepted(t, nicks, name_max, p);
    if (p.name != "untouched") return "refused text changed the result";
    // Refused: over a limit, or the subchannel after the first ':' out of range.
    const size_t colon = t.find(':');
    int sub = 0;
    const bool sub_bad = colon != std::string::npos && !velk_chan_text::parse_subchannel(t.c_str() + colon + 1, &sub);
    const size_t name_len = colon != std::string::npos ? colon : std::min(t.find(';'), t.size());
    if (!sub_bad && t.size() <= velk_chan_text::text_max && name_len <= name_max)
        return "channel text refused within every limit";
    velk_chan_text::parsed k;
    velk_chan_text::parse_key(t.c_str(), &k);  // must not fail in any other way than by its answer
    return nullptr;
}

inline const char* fuzz_list_file_one(const uint8_t* data, size_t size) {
    if (size < 1) return nullptr;
    const bool nicks = (data[0] & 1) != 0;
    const size_t name_max = (data[0] & 2) != 0 ? 79 : 255;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const char* f = check_list_file(text)) return f;
    size_t b = 0;
    while (b <= text.size()) {
        size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(b, e - b);
        if (const char* f = check_channel_text(line.substr(0, line.find('\0')), nicks, name_max)) return f;
        b = e + 1;
    }
    return nullptr;
}

}  // namespace velk_fuzz
