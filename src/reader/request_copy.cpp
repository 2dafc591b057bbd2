// The request copies. They live above the platform layer because the
// request records are the library's own (include/channel/velk_daq_records.h).
#include <cstring>

#include "velk_daq_request_copy.h"

namespace {

template <class R>
bool copy_request(const R* src, R* dst) {
    if (src == nullptr || dst == nullptr) return true;
    // A name filling its whole field would be read past its end.
    if (memchr(src->exp_name, '\0', sizeof src->exp_name) == nullptr ||
        memchr(src->stream_name, '\0', sizeof src->stream_name) == nullptr)
        return true;
    if (src != dst) *dst = *src;
    return false;
}

}  // namespace

bool velk_copy_daq_request(const velk_daq_request* src, velk_daq_request* dst) { return copy_request(src, dst); }

bool velk_copy_daq_request_2024(const velk_daq_request_2024* src, velk_daq_request_2024* dst) {
    return copy_request(src, dst);
}
