// The 2024 event and server-block header conversions.
#include <cstring>

#include "byte_order.h"
#include "event_util.h"
#include "record_layout.h"

namespace {

using velk_rec::run;

// pattern, type; length, number; time, tmask, status, num_svr_block; padding
constexpr run kEventHead2024[] = {{4, 2}, {8, 2}, {4, 5}, {1, 4}};
// pattern, ltotal, mpulse; time; server; tmask, status, nchan; padding
constexpr run kServBlockHead2024[] = {{8, 3}, {4, 2}, {1, 256}, {4, 3}, {1, 4}};
static_assert(velk_rec::size_of(kEventHead2024) == sizeof(velk_eventheader_2024), "event header layout");
static_assert(velk_rec::size_of(kServBlockHead2024) == sizeof(velk_serv_block_head_2024), "server block layout");

template <size_t N>
int convert_2024(const run (&runs)[N], const void* src, void* dst) {
    if (src == nullptr || dst == nullptr) return 1;
    if (get_data_format_2024() == 0)
        std::memmove(dst, src, velk_rec::size_of(runs));
    else
        velk_rec::convert(runs, src, dst);
    return 0;
}

}  // namespace

int velk_convert_event_head(const void* file_record, velk_eventheader_2024* dst) {
    return convert_2024(kEventHead2024, file_record, dst);
}

int velk_convert_event_serv_block_head(const void* file_record, velk_serv_block_head_2024* dst) {
    return convert_2024(kServBlockHead2024, file_record, dst);
}
