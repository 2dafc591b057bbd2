// Channel request texts: "NAME", "NAME:SUB", "NAME;NICK", "NAME:SUB;NICK".
#pragma once

#include <cstddef>
#include <string>

namespace velk_chan_text {

constexpr size_t text_max = 255;  // whole text, every generation

struct parsed {
    std::string name;
    std::string nname;  // empty when nicknames are not kept
    int subchan = -1;   // -1: the whole channel
};

// add_channel's reading: a nickname is everything after the first ";"
// (kept only with `nicknames`); with a ":" the name is what stands before
// the first ":" and the subchannel the number after it, else the name runs
// up to the first ";". False for a text over text_max characters, a name
// over name_max, or a subchannel out of range (below -1 or beyond int).
bool parse_request(const char* text, bool nicknames, size_t name_max, parsed* out);

// rem_channel's reading: name before the first ":", subchannel after it;
// ";" is an ordinary character. False for a subchannel out of range.
bool parse_key(const char* text, parsed* out);

// The subchannel after a ":": base 10, stops at the first non-digit, no
// digits give 0. False below -1 or beyond int.
bool parse_subchannel(const char* digits, int* out);

// name, then ":" and the subchannel when it is not -1.
std::string full_name(const char* name, int subchan);

// Whether the first n bytes of a block's channel name (up to a NUL) name the
// channel (name, subchannel) as full_name would spell it.
bool names_channel(const char* chname, size_t n, const char* name, int subchan);

}  // namespace velk_chan_text
