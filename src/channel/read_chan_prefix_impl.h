// The settled prefix: a reader's leading entries that are all finished, and
// the lookups it answers while the workers still decode.
//
// When the file's events rise strictly in number and time (start checks the
// raw headers), every entry after the prefix lies beyond its last entry,
// decoded or given up. A lookup whose search goes no further than that last
// entry (a number at most its number; a time before its time) answers from
// the prefix what it answers once decoding has ended: the same entry and
// status, the same traces. A window
// answer (-3) holds from the start, since decoding can only narrow the
// window (entries given up leave it). Any other lookup waits, or, from a
// caller that did not wait, sees the unfinished entries as before.
#pragma once

#include <cstdint>

#include "read_chan_impl.h"
#include "read_chan_lookup_impl.h"

template <class G>
bool velk_read_chan_core<G>::settled_up_to(event_number_t n) const {
    return front > 0 && n <= r.out[front - 1].event_id.event_number;
}

// The prefix's last entry lies after t. A search by time answers the entry
// nearest to t within the tolerance, or beyond it on one side; every entry
// after the prefix lies further from t than that last one, so none of them
// can be the answer, and a step that must move beyond its reference (before
// t) finds that last entry at the latest.
template <class G>
bool velk_read_chan_core<G>::settled_beyond(const time_stamp& t) const {
    using velk_read_chan_detail::micros;
    return front > 0 && micros(r.out[front - 1].event_id.time) > micros(t);
}

template <class G>
bool velk_read_chan_core<G>::answerable_locked(const time_id& ref, bool by_number, int op) const {
    if (decoding_over()) return true;
    if (!prefix_ok) return false;
    if (by_number) {
        event_number_t want = 0;
        return !number_target(ref.event_number, op, &want) || settled_up_to(want);
    }
    time_stamp t{};
    if (!time_target(ref.time, op, &t)) return true;
    if (!settled_beyond(t)) return false;
    if constexpr (!G::is_legacy) {  // the by-time correction searches by number from the event handed out
        event_number_t want = 0;
        const bool step = op == VELK_DAQ_READ_CHAN_EVENT_NEXT || op == VELK_DAQ_READ_CHAN_EVENT_PREV;
        if (r.by_time_fix && step && correction_target(op, &want)) return settled_up_to(want);
    }
    return true;
}

// After a publish: the prefix grows over the entries finished in order.
template <class G>
void velk_read_chan_core<G>::advance_front_locked() {
    const int was = front;
    while (front < r.out_total && !is_unfinished(r.out[front])) ++front;
    if (front == was) return;
    front_seen.store(front, std::memory_order_relaxed);
    if (front_waited) pthread_cond_signal(&fcond);
}

// A reference of the caller's own that is invalid is so at once; one taken
// from the window may only be invalid until decoding ends (entries given
// up move the window).
template <class G>
void velk_daq_read_chan_t<G>::wait_answerable(const time_id* id, int op) {
    if (core->settled.load(std::memory_order_acquire) || !core->started()) return;
    velk_read_chan_detail::locked l(&mx);
    time_id ref{};
    bool by_number = false;
    while (!core->decoding_over()) {
        const bool valid = core->reference(id, op, &ref, &by_number);
        if (valid ? core->answerable_locked(ref, by_number, op) : id != nullptr) break;
        core->front_waited = true;
        pthread_cond_wait(&core->fcond, &mx);
    }
    core->front_waited = false;
}
