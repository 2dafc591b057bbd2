// The event index table turned round: for each event header's file
// position, the event number and time the table records for it. The decode
// looks up every event it decodes here, so that an event header that does
// not carry what the index records for its position (a changed byte, or a
// pointer moved into another record) is never handed out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "event.h"

struct velk_event_position {
    uint64_t pos;
    uint64_t event_number;
    time_stamp time;
};

class velk_event_positions {
public:
    // Built from a loaded (host-order, chain-checked) event index table.
    template <class EIT>
    void build(const EIT* eit);
    void clear() { std::vector<velk_event_position>().swap(v_); }
    // What the index records for an event header at `pos`; null when it
    // lists no header there.
    const velk_event_position* find(uint64_t pos) const {
        auto it = std::lower_bound(v_.begin(), v_.end(), pos, before);
        return it != v_.end() && it->pos == pos ? &*it : nullptr;
    }
    // As find, from the entry at *hint on (updated to the entry pos was
    // looked for at): a worker's events come in file order, so the next one
    // mostly lies right after the last. The answer is find's.
    const velk_event_position* find(uint64_t pos, size_t* hint) const {
        const size_t h = *hint;
        size_t k;
        if (h < v_.size() && v_[h].pos < pos)
            k = h + 1 == v_.size() || v_[h + 1].pos >= pos
                    ? h + 1
                    : size_t(std::lower_bound(v_.begin() + long(h) + 2, v_.end(), pos, before) - v_.begin());
        else
            k = size_t(std::lower_bound(v_.begin(), v_.end(), pos, before) - v_.begin());
        *hint = k;
        return k != v_.size() && v_[k].pos == pos ? &v_[k] : nullptr;
    }
    size_t size() const { return v_.size(); }

private:
    static bool before(const velk_event_position& e, uint64_t p) { return e.pos < p; }
    std::vector<velk_event_position> v_;
};

template <class EIT>
void velk_event_positions::build(const EIT* eit) {
    using entry_t = std::remove_cv_t<std::remove_reference_t<decltype(eit->event_index_entry[0])>>;
    using info_t = std::remove_cv_t<std::remove_reference_t<decltype(eit->event_index_entry[0].event_info[0])>>;
    v_.clear();
    if (eit == nullptr) return;
    // The table reader has checked that the entries chain inside the block.
    const unsigned char* e = reinterpret_cast<const unsigned char*>(eit->event_index_entry);
    for (uint64_t t = 0; t < uint64_t(eit->nevent_types); ++t) {
        const entry_t* entry = reinterpret_cast<const entry_t*>(e);
        const uint64_t n = (uint64_t(entry->head.length) - sizeof entry->head) / sizeof(info_t);
        const unsigned char* info = e + offsetof(entry_t, event_info);
        for (uint64_t i = 0; i < n; ++i) {
            info_t x;
            std::memcpy(&x, info + i * sizeof x, sizeof x);
            v_.push_back(velk_event_position{uint64_t(x.offset), uint64_t(x.event_number), x.time});
        }
        e += entry->head.length;
    }
    // Each event type's list is in event order; the types interleave.
    std::stable_sort(v_.begin(), v_.end(),
                     [](const velk_event_position& a, const velk_event_position& b) { return a.pos < b.pos; });
}
