// Page alignment of mapping positions.
#include <unistd.h>

#include "event_util.h"

namespace {

uint64_t page_size() {
    static const uint64_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? uint64_t(s) : uint64_t(4096);
    }();
    return size;
}

}  // namespace

// The position is not clamped to the file: a caller that asks past the end
// gets a mapping position past the end, and its mapping fails there.
uint64_t velk_get_page_offset(uint64_t /*file_len*/, uint64_t pos, uint64_t* rem) {
    const uint64_t base = pos - pos % page_size();
    if (rem != nullptr) *rem = pos - base;
    return base;
}
