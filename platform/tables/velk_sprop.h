// The property record of the event utility interface: one requested channel
// as a caller describes it to the facade. The facade reads it only; the
// caller owns it and its texts.
#pragma once

#include <cstdint>

struct velk_sprop {
    const char* name;    // free text, printed only
    int32_t len;         // printed only
    const char* prname;  // request: channel[:subchannel][;nickname]; may be null
    int32_t prlen;       // the caller's count of prname; its first prlen - 1 characters are the request
    int32_t nmemb;       // printed only
    int32_t dtype;       // printed only
};
