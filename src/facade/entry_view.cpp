/*
 * Copies names out of an entry's fixed-size fields into caller buffers as terminated text. The
 * property name comes from the data record when the block type has one and the data hold it whole;
 * otherwise the channel header's name is the fallback.
 */
#include "entry_view.h"

#include <algorithm>

namespace velk_facade {

void copy_bounded(const char* src, size_t field, char* out, size_t cap) {
    // A 32-byte field without a NUL and a cap of 16 give n = 15, with the NUL at out[15].
    const size_t n = std::min(strnlen(src, field), cap - 1);
    std::memcpy(out, src, n);
    out[n] = '\0';
}

namespace {

// Record size of an update-like block (UPD, BOR, EOR of either record), or 0.
size_t update_record_size(uint32_t dtype) {
    switch (dtype & 0xffff) {
    case VELK_UPD_BLOCK:
    case VELK_BOR_BLOCK:
    case VELK_EOR_BLOCK: return sizeof(velk_upd_data_block);
    case VELK_UPD_BLOCK_2010:
    case VELK_BOR_BLOCK_2010:
    case VELK_EOR_BLOCK_2010: return sizeof(velk_upd_data_block_2010);
    default: return 0;
    }
}

}  // namespace

void channel_name(const entry_view& v, char* out, size_t cap) {
    v.visit([&](auto g) {
        const auto* h = v.chan_header<decltype(g)>();
        copy_bounded(h->chname, sizeof h->chname, out, cap);
    });
}

void property_name(const entry_view& v, char* out, size_t cap) {
    const size_t rec = update_record_size(dtype_of(v));
    if (rec == 0 || v.data == nullptr || data_length_of(v) < rec) return channel_name(v, out, cap);
    // The block type, not v.lay, picks the record and so the field width.
    const size_t field = rec == sizeof(velk_upd_data_block) ? sizeof(velk_upd_data_block::upd_prop)
                                                            : sizeof(velk_upd_data_block_2010::upd_prop);
    copy_bounded(reinterpret_cast<const char*>(v.data), field, out, cap);  // upd_prop opens the record
}

}  // namespace velk_facade
