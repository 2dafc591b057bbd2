// Walking the entries of a loaded event index table (host order, as the
// table readers return it, its entry chain already checked against its
// length). One entry per event type; each is head.length bytes long.
#pragma once

#include <cstddef>
#include <cstdint>

// Calls f(head) for each entry head of `t`, in table order.
template <class Table, class F>
void velk_for_each_eit_entry(const Table* t, F&& f) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t) + offsetof(Table, event_index_entry);
    for (uint64_t i = 0; i < t->nevent_types; ++i) {
        const auto& head = reinterpret_cast<const decltype(t->event_index_entry[0].head)*>(p)[0];
        f(head);
        p += head.length;
    }
}

// The least event_time_first.timeup and the greatest event_time_last.timeup
// over the event types, zeros passed over; both 0 when no type has one.
template <class Table>
void velk_eit_second_span(const Table* t, uint32_t* first, uint32_t* last) {
    uint32_t lo = 0, hi = 0;
    velk_for_each_eit_entry(t, [&](const auto& h) {
        const uint32_t f = h.event_time_first.timeup, l = h.event_time_last.timeup;
        if (f != 0 && (lo == 0 || f < lo)) lo = f;
        if (l > hi) hi = l;
    });
    *first = lo;
    *last = hi;
}
