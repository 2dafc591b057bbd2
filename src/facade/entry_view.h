// One result entry seen through the layout of its generation: a legacy or
// 2010 entry is told by its event header's pattern, a 2024 entry is always
// read with the 2024 records (2010 channel header). The cursor and the
// printers both decide the layout here, per entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "daq_format.h"
#include "velk_generation.h"

namespace velk_facade {

enum class layout { legacy, g2010, g2024 };

struct entry_view {
    layout lay = layout::legacy;
    const void* evhd = nullptr;
    const void* sbhd = nullptr;
    const void* chhd = nullptr;
    const unsigned char* data = nullptr;

    // Calls f with the generation's traits (velk_gen_legacy, _2010, _2024).
    template <class F>
    decltype(auto) visit(F&& f) const {
        if (lay == layout::g2024) return f(velk_gen_2024{});
        if (lay == layout::g2010) return f(velk_gen_2010{});
        return f(velk_gen_legacy{});
    }
    template <class G>
    const typename G::event_header* event_header() const {
        return static_cast<const typename G::event_header*>(evhd);
    }
    template <class G>
    const typename G::serv_block_head* serv_block() const {
        return static_cast<const typename G::serv_block_head*>(sbhd);
    }
    template <class G>
    const typename G::chan_header* chan_header() const {
        return static_cast<const typename G::chan_header*>(chhd);
    }
};

template <class E>
entry_view pointers_of(const E* e, layout lay) {
    entry_view v;
    v.lay = lay;
    const velk_event_chan_ptr_long_entry& p = e->sbchdata[0];
    v.evhd = reinterpret_cast<const void*>(uintptr_t(p.evhd));
    v.sbhd = reinterpret_cast<const void*>(uintptr_t(p.sbhd));
    v.chhd = reinterpret_cast<const void*>(uintptr_t(p.chhd));
    v.data = reinterpret_cast<const unsigned char*>(uintptr_t(p.data));
    return v;
}

// Legacy unless the event header carries another pattern than the legacy one
// (an entry without event header counts as legacy).
inline entry_view view_of(const velk_channel_entry_long* e) {
    entry_view v = pointers_of(e, layout::legacy);
    const auto* eh = static_cast<const velk_eventheader*>(v.evhd);
    if (eh != nullptr && eh->pattern != VELK_EVHD_PATTERN_LEGACY) v.lay = layout::g2010;
    return v;
}
inline entry_view view_of(const velk_channel_entry_long_2024* e) { return pointers_of(e, layout::g2024); }

// Event type of the entry's event header (it must have one).
inline int event_type_of(const entry_view& v) {
    return v.visit([&](auto g) { return int(v.event_header<decltype(g)>()->event_type); });
}

// Fields of the entry's channel header (it must have one).
inline uint32_t dtype_of(const entry_view& v) {
    return v.visit([&](auto g) { return v.chan_header<decltype(g)>()->dtype; });
}
inline uint32_t ldata_of(const entry_view& v) {
    return v.visit([&](auto g) { return v.chan_header<decltype(g)>()->ldata; });
}
inline uint32_t header_size_of(const entry_view& v) {
    return v.lay == layout::legacy ? uint32_t(sizeof(velk_serv_block_subhead))
                                   : uint32_t(sizeof(velk_serv_block_subhead_2010));
}
// Bytes of data behind the channel header, by its ldata.
inline uint32_t data_length_of(const entry_view& v) {
    const uint32_t l = ldata_of(v), h = header_size_of(v);
    return l > h ? l - h : 0;
}

// The channel's property name: for an update, begin- or end-of-run block
// whose data hold a whole record, the record's property name; otherwise the
// channel header's name. At most `cap` - 1 characters, copied terminated.
void property_name(const entry_view& v, char* out, size_t cap);
// The channel header's name, copied terminated.
void channel_name(const entry_view& v, char* out, size_t cap);

// The text of a fixed `field` (terminated or not) into `out`: at most
// `cap` - 1 characters (cap > 0), up to the first NUL, always terminated.
void copy_bounded(const char* src, size_t field, char* out, size_t cap);

}  // namespace velk_facade
