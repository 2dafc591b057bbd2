// Channel reader lookup: get_chan_data, the searches by event number and by
// time, the time tolerance, the step and the time limits.
//
// While workers decode, a search that meets an unfinished entry answers
// NO_DATA. Once decoding has ended, entries that were given up are passed
// over as if the file did not hold those events (and the window spans the
// decoded entries), so one damaged event costs only that event.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "message_out.h"
#include "prefetch.h"
#include "read_chan_impl.h"
#include "read_chan_texts.h"
#include "velk_us.h"

namespace velk_read_chan_detail {

inline double elapsed_us(const timeval& t0) {
    timeval t1;
    gettimeofday(&t1, nullptr);
    return (velk_us::seconds(t1.tv_sec - t0.tv_sec) + velk_us(t1.tv_usec - t0.tv_usec)).as_double();
}

// t minus a step; a second is borrowed only when the step's microseconds
// exceed t's. Times before the epoch stay at 0.
inline time_stamp step_back(const time_stamp& t, const time_stamp& s) {
    if (s.timelow <= t.timelow) {
        if (t.timeup < s.timeup) return time_stamp{0, 0};
        return time_stamp{t.timeup - s.timeup, t.timelow - s.timelow};
    }
    if (t.timeup < s.timeup + 1u) return time_stamp{0, 0};
    return time_stamp{t.timeup - s.timeup - 1u, t.timelow + 1000000u - s.timelow};
}

// t plus a step; a sum beyond the last representable second stays there
// instead of wrapping round to an early time.
inline time_stamp step_forward(const time_stamp& t, const time_stamp& s) {
    const time_stamp r = t + s;
    if (r.timeup < t.timeup || (r.timeup == t.timeup && s.timeup != 0)) return time_stamp{UINT32_MAX, 999999};
    return r;
}

}  // namespace velk_read_chan_detail

template <class G>
int velk_daq_read_chan_t<G>::set_time_diff(const time_stamp* diff) {
    if (diff == nullptr) return VELK_DAQ_READ_CHAN_INV_PARAM;
    event_time_diff = *diff;
    time_diff = velk_us(*diff).as_double();
    return 0;
}

template <class G>
int velk_daq_read_chan_t<G>::set_step(const time_id* step) {
    if (step == nullptr) return VELK_DAQ_READ_CHAN_INV_PARAM;
    event_step = *step;
    return 0;
}

template <class G>
void velk_daq_read_chan_t<G>::get_time_limits(time_id* first, time_id* last) {
    velk_read_chan_detail::locked_unless_settled l(&mx, core->settled);
    if (first != nullptr) *first = event_first;
    if (last != nullptr) *last = event_last;
}

// ---------------------------------------------------------- get_chan_data -----

template <class G>
int velk_daq_read_chan_t<G>::get_chan_data(time_id* id, channel_entry** res, int op) {
    if (!core->started()) {
        velk_msg::out(velk_msg::error, read_chan_texts<G>::get_not_init, chan.c_str());
        return VELK_DAQ_READ_CHAN_NOT_INIT;
    }
    if (res == nullptr || op < VELK_DAQ_READ_CHAN_EVENT_FIRST || op > VELK_DAQ_READ_CHAN_EVENT_LAST) {
        return VELK_DAQ_READ_CHAN_INV_PARAM;
    }
    velk_read_chan_detail::locked_unless_settled l(&mx, core->settled);
    if (core->ended && out_done == 0) return VELK_DAQ_READ_CHAN_NO_DATA;  // nothing could be decoded
    time_id ref{};
    bool by_number = false;
    if (!core->reference(id, op, &ref, &by_number)) {
        if (G::is_legacy || core->debug_level() != 0)
            velk_msg::out(velk_msg::error, read_chan_texts<G>::bad_reference, 0, event_number_t(0));
        return VELK_DAQ_READ_CHAN_INV_PARAM;
    }
    // While the workers decode, a lookup that the settled prefix answers sees
    // only the prefix, as if decoding had ended there.
    const bool from_prefix = !core->decoding_over() && core->answerable_locked(ref, by_number, op);
    core->prefix_view = from_prefix ? core->front : -1;
    const int st =
        by_number ? core->lookup_by_number(ref.event_number, op, res) : core->lookup_by_time(ref.time, op, res);
    core->prefix_view = -1;
    return st;
}

// The reference event of a lookup and whether it goes by number; false when
// there is none. Without an identifier the legacy reader always goes by
// time, the newer ones by number except for steps.
template <class G>
bool velk_read_chan_core<G>::reference(const time_id* id, int op, time_id* ref, bool* by_number) const {
    const time_id* from = id;
    if (from == nullptr) {
        if (op == VELK_DAQ_READ_CHAN_EVENT_FIRST) {
            from = &r.event_first;
        } else if (op == VELK_DAQ_READ_CHAN_EVENT_LAST) {
            from = &r.event_last;
        } else if (r.out_cur != nullptr) {
            from = &r.out_cur->event_id;
        } else if (op == VELK_DAQ_READ_CHAN_EVENT_PREV) {
            from = &r.event_last;
        } else if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) {
            from = &r.event_first;
        }
    }
    if (from == nullptr || (from->event_number == 0 && from->time.timeup == 0)) return false;
    *ref = *from;
    *by_number = ref->event_number != 0;
    if (id == nullptr && (G::is_legacy || op == VELK_DAQ_READ_CHAN_EVENT_PREV || op == VELK_DAQ_READ_CHAN_EVENT_NEXT)) {
        *by_number = false;
    }
    return true;
}

// The number a lookup by number from e searches for; false when the window
// alone answers (-3).
template <class G>
bool velk_read_chan_core<G>::number_target(event_number_t e, int op, event_number_t* want) const {
    const event_number_t F = r.event_first.event_number;
    const event_number_t L = r.event_last.event_number;
    // A step always moves: a step of 0 events would hand out the reference
    // again for ever, so it goes on to the nearest entry beyond it.
    const event_number_t s = r.event_step.event_number != 0 ? r.event_step.event_number : 1;
    *want = e;
    if (op == VELK_DAQ_READ_CHAN_EVENT_PREV) {
        if (e < s || e - s < F) return false;  // no wrap below 0
        *want = e - s;
    } else if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) {
        if (s > L || e > L - s) return false;  // no wrap above the maximum
        *want = e + s;
    } else if ((e < F || e > L) && op == VELK_DAQ_READ_CHAN_EVENT_CUR) {
        return false;  // FIRST and LAST outside the window still look for an exact match
    }
    return true;
}

// The time a lookup by time from t searches for; false when the window
// alone answers (-3).
template <class G>
bool velk_read_chan_core<G>::time_target(time_stamp t, int op, time_stamp* want) const {
    if (op == VELK_DAQ_READ_CHAN_EVENT_PREV) t = velk_read_chan_detail::step_back(t, r.event_step.time);
    if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) t = velk_read_chan_detail::step_forward(t, r.event_step.time);
    *want = t;
    int before = 0, after = 0;
    velk_time_stamp_eq(&t, &r.event_first.time, r.time_diff, &before, nullptr);
    if (before < 0 && (op == VELK_DAQ_READ_CHAN_EVENT_CUR || op == VELK_DAQ_READ_CHAN_EVENT_PREV)) return false;
    velk_time_stamp_eq(&r.event_last.time, &t, r.time_diff, &after, nullptr);
    return !(after < 0 && (op == VELK_DAQ_READ_CHAN_EVENT_CUR || op == VELK_DAQ_READ_CHAN_EVENT_NEXT));
}

// The number the by-time correction of a step searches for, one step from
// the event handed out last; false when that leaves the window.
template <class G>
bool velk_read_chan_core<G>::correction_target(int op, event_number_t* want) const {
    const event_number_t cur = r.event_cur.event_number;
    const event_number_t F = r.event_first.event_number;
    const event_number_t L = r.event_last.event_number;
    const event_number_t s = r.event_step.event_number;
    if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) {
        *want = cur + s;
        return !(s > L || cur > L - s);
    }
    *want = cur - s;
    return !(cur < s || cur - s < F);
}

template <class G>
int velk_read_chan_core<G>::lookup_by_number(event_number_t e, int op, channel_entry** res) {
    event_number_t want = 0;
    if (!number_target(e, op, &want)) return VELK_DAQ_READ_CHAN_OUT_OF_WINDOW;
    int st = VELK_DAQ_READ_CHAN_NO_DATA;
    channel_entry* found = r.find_entry_by_event_id(want, op, &st);
    if (found != nullptr) return hand_out(found, st, res);
    return st;
}

template <class G>
int velk_read_chan_core<G>::lookup_by_time(time_stamp ref, int op, channel_entry** res) {
    time_stamp t{};
    if (!time_target(ref, op, &t)) return VELK_DAQ_READ_CHAN_OUT_OF_WINDOW;
    int st = VELK_DAQ_READ_CHAN_NO_DATA;
    channel_entry* rs = r.find_entry_by_time(&t, op, &st);
    if (rs == nullptr) return st;
    // A step always moves: with a tolerance near or above the step the search
    // may meet the reference itself (or an entry behind it), and then the
    // step takes the nearest entry beyond it. Handing out only entries beyond
    // the reference also makes walks end on files with damaged times.
    if ((op == VELK_DAQ_READ_CHAN_EVENT_NEXT || op == VELK_DAQ_READ_CHAN_EVENT_PREV) && !beyond(*rs, ref, op)) {
        rs = nearest_beyond(rs, ref, op, &st);
        if (rs == nullptr) return st;  // -3: nothing beyond the reference in this file
    }
    if constexpr (!G::is_legacy) {
        if (r.by_time_fix && (op == VELK_DAQ_READ_CHAN_EVENT_NEXT || op == VELK_DAQ_READ_CHAN_EVENT_PREV)) {
            return correct_by_number(rs, op, st, ref, res);
        }
    }
    return hand_out(rs, st, res);
}

// A step made by time that skipped events (the times are irregular) is
// redone by event number from the event last handed out. The entry so found
// must still lie beyond the reference time in the step's direction: in a
// file whose times do not follow the event numbers, a correction that went
// back in time would let PREV and NEXT walks go round for ever.
template <class G>
int velk_read_chan_core<G>::correct_by_number(channel_entry* rs, int op, int st, const time_stamp& ref,
                                               channel_entry** res) {
    const bool next = op == VELK_DAQ_READ_CHAN_EVENT_NEXT;
    const event_number_t cur = r.event_cur.event_number;
    const event_number_t n = rs->event_id.event_number;
    const event_number_t diff = next ? n - cur : cur - n;
    bool skipped;
    if constexpr (G::is_2024) {
        skipped = int32_t(uint32_t(diff)) > 1;
    } else {  // unsigned: also a step that went the wrong way
        skipped = uint32_t(diff) != 0 && uint32_t(diff) != 1;
    }
    if (!skipped) return hand_out(rs, st, res);
    if (debug_level() > 0) velk_msg::out(velk_msg::trace, "Double check instead of time -> by EvID\n");
    event_number_t want = 0;
    if (!correction_target(op, &want)) return hand_out(rs, VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, res);
    int st2 = VELK_DAQ_READ_CHAN_NO_DATA;
    channel_entry* e = r.find_entry_by_event_id(want, op, &st2);
    if (e == nullptr) return hand_out(rs, VELK_DAQ_READ_CHAN_NO_DATA, res);
    if (beyond(*e, ref, op)) return hand_out(e, VELK_DAQ_READ_CHAN_OK, res);
    return hand_out(rs, st, res);
}

// Whether e lies strictly after (NEXT) or before (PREV) the reference time.
template <class G>
bool velk_read_chan_core<G>::beyond(const channel_entry& e, const time_stamp& ref, int op) const {
    const uint64_t t = velk_read_chan_detail::micros(e.event_id.time), at = velk_read_chan_detail::micros(ref);
    return op == VELK_DAQ_READ_CHAN_EVENT_NEXT ? t > at : t < at;
}

// The entry nearest to ref strictly beyond it in op's direction, from e, an
// entry that is not: in time order it is the first such entry after e (NEXT)
// or before it (PREV). Only in a file whose times are disordered can it lie
// on e's other side, and then every entry is looked at. Null with *st -3 when
// the file holds none, or -1 when an unfinished entry is met first.
template <class G>
typename G::channel_entry* velk_read_chan_core<G>::nearest_beyond(channel_entry* e, const time_stamp& ref, int op,
                                                                   int* st) {
    const int dir = op == VELK_DAQ_READ_CHAN_EVENT_NEXT ? 1 : -1;
    long k = neighbour(e - r.out, dir);
    for (; k >= 0; k = neighbour(k, dir)) {
        if (beyond(r.out[k], ref, op)) return *st = VELK_DAQ_READ_CHAN_OK, &r.out[k];
    }
    if (k == unfinished_met) return *st = VELK_DAQ_READ_CHAN_NO_DATA, nullptr;
    channel_entry* any = nearest_by_time(ref, op, 0.0);
    *st = any != nullptr ? VELK_DAQ_READ_CHAN_OK : VELK_DAQ_READ_CHAN_OUT_OF_WINDOW;
    return any;
}

// The next step without identifier goes on from the entry handed out, also
// when a correction's search failed.
//
// Walks go forwards mostly, and the entries were written by workers on other
// cores: the walk would wait for memory at every channel of every event. So
// the entry after next, and the next one's header copies (which a reader
// copies whole), are fetched into the cache now, while the caller works on
// this event.
template <class G>
int velk_read_chan_core<G>::hand_out(channel_entry* e, int st, channel_entry** res) {
    r.event_cur = e->event_id;
    r.out_cur = e;
    *res = e;
    const long k = e - r.out;
    if (k + 2 < entries()) {
        const char* ahead = reinterpret_cast<const char*>(&r.out[k + 2]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(time_id) + sizeof(e->sbchdata[0]) - 1);
    }
    if (k + 1 < entries()) {
        const auto& q = r.out[k + 1].sbchdata[0];
        velk_prefetch_lines(q.evhd, sizeof(typename G::event_header));
        velk_prefetch_lines(q.sbhd, sizeof(typename G::serv_block_head));
        velk_prefetch_lines(q.chhd, sizeof(typename G::chan_header));
    }
    return st;
}

// --------------------------------------------------------------- searches -----

// After decoding has ended, the bisection pivots on the finished entry
// nearest to mid within [low, high]; -1 when the range holds none.
template <class G>
long velk_read_chan_core<G>::next_finished(long low, long high, long mid) const {
    for (long i = mid; i <= high; ++i) {
        if (!is_unfinished(r.out[i])) return i;
    }
    for (long i = mid - 1; i >= low; --i) {
        if (!is_unfinished(r.out[i])) return i;
    }
    return -1;
}

// The finished entry next to entry i in direction dir (+1 or -1): its index,
// -1 at the end of the entries, or unfinished_met when an entry that a worker
// may still fill lies in between.
template <class G>
long velk_read_chan_core<G>::neighbour(long i, int dir) const {
    for (long k = i + dir; k >= 0 && k < entries(); k += dir) {
        if (!is_unfinished(r.out[k])) return k;
        if (!ended) return unfinished_met;
    }
    return -1;
}

template <class G>
typename G::channel_entry* velk_daq_read_chan_t<G>::find_entry_by_event_id(event_number_t id, int op, int* sts) {
    timeval t0{};
    const bool timed = !G::is_legacy && core->debug_level() < 0;  // legacy has no timing line
    if (timed) gettimeofday(&t0, nullptr);
    int st = VELK_DAQ_READ_CHAN_OK;
    channel_entry* e = core->search_by_number(id, op, &st);
    if (sts != nullptr) *sts = st;
    if (e != nullptr) {
        index_to_start_search = int(e - out);
        out_cur = e;
        if constexpr (!G::is_legacy) {
            const double us = timed ? velk_read_chan_detail::elapsed_us(t0) : 0.0;
            if (us > 1000.0) {
                velk_msg::out(velk_msg::trace, read_chan_texts<G>::search_time, us / 1000.0,
                              std::make_signed_t<event_number_t>(id));
            }
        }
    } else if (st == VELK_DAQ_READ_CHAN_NO_DATA) {
        index_to_start_search = -1;
        out_cur = nullptr;
    }
    return e;
}

template <class G>
typename G::channel_entry* velk_read_chan_core<G>::search_by_number(event_number_t id, int op, int* st) {
    const bool talk = !G::is_legacy && debug_level() != 0;
    if (id == 0) return *st = VELK_DAQ_READ_CHAN_INV_PARAM, nullptr;
    if (r.out == nullptr) return *st = VELK_DAQ_READ_CHAN_NOT_INIT, nullptr;
    *st = VELK_DAQ_READ_CHAN_NO_DATA;
    if (entries() == 0) return nullptr;
    if (channel_entry* e = nullptr; answer_near_last_found(id, op, &e, st)) return e;
    long low = 0, high = entries() - 1;
    while (low <= high) {
        long mid = (low + high) / 2;
        if (ended && (mid = next_finished(low, high, mid)) < 0) break;
        const event_number_t num = r.out[mid].event_id.event_number;
        if (num > id) {  // legacy and 2010: an unfinished entry (all ones) sorts here
            high = mid - 1;
        } else if (num == id) {
            return *st = VELK_DAQ_READ_CHAN_OK, &r.out[mid];
        } else {
            if (G::is_2024 && is_unfinished(r.out[mid])) {
                if (talk) velk_msg::out(velk_msg::trace, "HERE STATUS NO_DATA.\n");
                return nullptr;
            }
            low = mid + 1;
        }
    }
    for (int i = 0; i < entries(); ++i) {  // the bisection can miss while entries are unfinished
        if (is_unfinished(r.out[i])) {
            if (ended) continue;
            if (talk) velk_msg::out(velk_msg::trace, "HERE STATUS NO_DATA...\n");
            return nullptr;
        }
        if (r.out[i].event_id.event_number == id) return *st = VELK_DAQ_READ_CHAN_OK, &r.out[i];
    }
    channel_entry* e = nearest_by_number(id, op);
    if (e != nullptr) *st = VELK_DAQ_READ_CHAN_OK;
    return e;
}

// A walk asks for the event it was just handed (the slicer's collecting
// pass) or for the one next to it. Once the entries no longer change (every
// one finished, or decoding ended) and their numbers rise strictly, the
// search's answer follows from the last entry found and its finished
// neighbour towards id: the one that holds id, or, when they enclose id
// without holding it, the nearest entry above (NEXT) or below (PREV), and
// for the other requests none. False when they do not settle it.
template <class G>
bool velk_read_chan_core<G>::answer_near_last_found(event_number_t id, int op, channel_entry** res, int* st) {
    const long k = r.index_to_start_search;
    if (!view_final() || k < 0 || k >= entries()) return false;
    if (numbers == entry_order::unknown) numbers = numbers_rise() ? entry_order::rising : entry_order::other;
    if (numbers != entry_order::rising || is_unfinished(r.out[k])) return false;
    const event_number_t num = r.out[k].event_id.event_number;
    long below = k, above = k;
    if (num < id) {
        above = neighbour(k, 1);  // -1 past the last entry
        if (above >= 0 && r.out[above].event_id.event_number < id) return false;
    } else if (num > id) {
        below = neighbour(k, -1);
        if (below >= 0 && r.out[below].event_id.event_number > id) return false;
    }
    if (below == unfinished_met || above == unfinished_met) return false;
    long hit = -1;
    if (below >= 0 && r.out[below].event_id.event_number == id) {
        hit = below;
    } else if (above >= 0 && r.out[above].event_id.event_number == id) {
        hit = above;
    } else if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) {
        hit = above;
    } else if (op == VELK_DAQ_READ_CHAN_EVENT_PREV) {
        hit = below;
    }
    *res = hit >= 0 ? &r.out[hit] : nullptr;
    *st = hit >= 0 ? VELK_DAQ_READ_CHAN_OK : VELK_DAQ_READ_CHAN_NO_DATA;
    return true;
}

template <class G>
bool velk_read_chan_core<G>::numbers_rise() const {
    const channel_entry* prev = nullptr;
    for (int i = 0; i < r.out_total; ++i) {
        if (is_unfinished(r.out[i])) continue;
        if (prev != nullptr && !(prev->event_id.event_number < r.out[i].event_id.event_number)) return false;
        prev = &r.out[i];
    }
    return true;
}

// PREV: the finished entry closest below id; NEXT: closest above; the first
// of equal candidates wins.
template <class G>
typename G::channel_entry* velk_read_chan_core<G>::nearest_by_number(event_number_t id, int op) const {
    if (op != VELK_DAQ_READ_CHAN_EVENT_PREV && op != VELK_DAQ_READ_CHAN_EVENT_NEXT) return nullptr;
    channel_entry* best = nullptr;
    event_number_t best_d = 0;
    for (int i = 0; i < entries(); ++i) {
        if (is_unfinished(r.out[i])) continue;
        const event_number_t num = r.out[i].event_id.event_number;
        const bool side = op == VELK_DAQ_READ_CHAN_EVENT_PREV ? num < id : num > id;
        const event_number_t d = num < id ? id - num : num - id;
        if (side && (best == nullptr || d < best_d)) best = &r.out[i], best_d = d;
    }
    return best;
}

template <class G>
typename G::channel_entry* velk_daq_read_chan_t<G>::find_entry_by_time(const time_stamp* ts, int op, int* sts) {
    int st = VELK_DAQ_READ_CHAN_INV_PARAM;
    channel_entry* e = ts != nullptr ? core->search_by_time(*ts, op, &st) : nullptr;
    if (sts != nullptr) *sts = st;
    if (e != nullptr) out_cur = e;
    return e;
}

// The requested time is compared first and the entry's second: order < 0
// means the request lies before the entry beyond the tolerance.
template <class G>
typename G::channel_entry* velk_read_chan_core<G>::search_by_time(const time_stamp& ts, int op, int* st) {
    if (r.out == nullptr) return *st = VELK_DAQ_READ_CHAN_NOT_INIT, nullptr;
    *st = VELK_DAQ_READ_CHAN_NO_DATA;
    if (entries() == 0) return nullptr;
    if (channel_entry* e = nullptr; answer_near_current(ts, op, &e, st)) return e;
    long low = 0, high = entries() - 1;
    while (low <= high) {
        long mid = (low + high) / 2;
        if (ended && (mid = next_finished(low, high, mid)) < 0) break;
        const time_stamp& t = r.out[mid].event_id.time;
        int order = 0;
        if (velk_time_stamp_eq(&ts, &t) || velk_time_stamp_eq(&ts, &t, r.time_diff, &order, nullptr)) {
            return nearest_within(mid, ts, st);
        }
        if (order < 0) {
            high = mid - 1;
        } else {
            if (t.timeup == 0) return nullptr;  // unfinished
            low = mid + 1;
        }
    }
    for (int i = 0; i < entries(); ++i) {
        if (ended && is_unfinished(r.out[i])) continue;
        const time_stamp& t = r.out[i].event_id.time;
        if (t.timeup == 0) return nullptr;
        int order = 0;
        if (velk_time_stamp_eq(&ts, &t, r.time_diff, &order, nullptr)) return nearest_within(i, ts, st);
    }
    channel_entry* e = nearest_by_time(ts, op, r.time_diff);
    if (e != nullptr) *st = VELK_DAQ_READ_CHAN_OK;
    return e;
}

// The same for a search by time, from the current entry: once the entries
// no longer change and their times rise strictly (none of them 0), the
// finished entries a at or before ts and b after it, next to each other,
// settle the search. The nearest of the two (a on equal distance) is the
// answer when it lies within the tolerance; otherwise NEXT takes b, PREV a,
// and the other requests none. A few moves from the current entry find a
// and b on a walk; false when they do not.
template <class G>
bool velk_read_chan_core<G>::answer_near_current(const time_stamp& ts, int op, channel_entry** res, int* st) {
    using velk_read_chan_detail::micros;
    if (!view_final() || r.out_cur == nullptr || r.out_cur < r.out ||
        r.out_cur >= r.out + entries())
        return false;
    if (times == entry_order::unknown) times = times_rise() ? entry_order::rising : entry_order::other;
    if (times != entry_order::rising || is_unfinished(*r.out_cur)) return false;
    const uint64_t want = micros(ts);
    long a = r.out_cur - r.out, b = neighbour(a, 1);
    for (int moves = 0; a >= 0 && micros(r.out[a].event_id.time) > want; ++moves) {
        if (moves == 3) return false;
        b = a, a = neighbour(a, -1);
    }
    for (int moves = 0; b >= 0 && micros(r.out[b].event_id.time) <= want; ++moves) {
        if (moves == 3) return false;
        a = b, b = neighbour(b, 1);
    }
    if (a == unfinished_met || b == unfinished_met) return false;
    long near = a;
    if (a < 0 || (b >= 0 && micros(r.out[b].event_id.time) - want < want - micros(r.out[a].event_id.time))) near = b;
    long hit = -1;
    if (near >= 0 && velk_time_stamp_eq(&ts, &r.out[near].event_id.time, r.time_diff, nullptr, nullptr)) {
        hit = near;
    } else if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) {
        hit = b;
    } else if (op == VELK_DAQ_READ_CHAN_EVENT_PREV) {
        hit = a;
    }
    *res = hit >= 0 ? &r.out[hit] : nullptr;
    *st = hit >= 0 ? VELK_DAQ_READ_CHAN_OK : VELK_DAQ_READ_CHAN_NO_DATA;
    return true;
}

template <class G>
bool velk_read_chan_core<G>::times_rise() const {
    const channel_entry* prev = nullptr;
    for (int i = 0; i < r.out_total; ++i) {
        if (is_unfinished(r.out[i])) continue;
        const time_stamp& t = r.out[i].event_id.time;
        if (t.timeup == 0) return false;
        if (prev != nullptr && !(velk_read_chan_detail::micros(prev->event_id.time) < velk_read_chan_detail::micros(t)))
            return false;
        prev = &r.out[i];
    }
    return true;
}

// Entry i lies within the tolerance of ts; the answer is the entry nearest
// to ts, the earlier one on equal distance. Entries are in time order, so it
// is found by moving from i towards ts while the distance shrinks. Each move
// lowers the distance, or keeps it and lowers the time or the index, so the
// walk ends also on disordered times. An entry that a worker may still fill
// answers -1, as in the bisection.
template <class G>
typename G::channel_entry* velk_read_chan_core<G>::nearest_within(long i, const time_stamp& ts, int* st) const {
    using velk_read_chan_detail::micros;
    const uint64_t want = micros(ts);
    auto dist = [&](long k) {
        const uint64_t t = micros(r.out[k].event_id.time);
        return t < want ? want - t : t - want;
    };
    for (;;) {
        const long lo = neighbour(i, -1), hi = neighbour(i, 1);
        if (lo == unfinished_met || hi == unfinished_met) return *st = VELK_DAQ_READ_CHAN_NO_DATA, nullptr;
        const uint64_t d = dist(i), ti = micros(r.out[i].event_id.time);
        if (lo >= 0 && (dist(lo) < d || (dist(lo) == d && micros(r.out[lo].event_id.time) <= ti))) {
            i = lo;
        } else if (hi >= 0 && (dist(hi) < d || (dist(hi) == d && micros(r.out[hi].event_id.time) < ti))) {
            i = hi;
        } else {
            return *st = VELK_DAQ_READ_CHAN_OK, &r.out[i];
        }
    }
}

// PREV: the entry closest before ts beyond the tolerance `tol` (µs); NEXT:
// closest after; the first of equal candidates wins.
template <class G>
typename G::channel_entry* velk_read_chan_core<G>::nearest_by_time(const time_stamp& ts, int op, double tol) const {
    if (op != VELK_DAQ_READ_CHAN_EVENT_PREV && op != VELK_DAQ_READ_CHAN_EVENT_NEXT) return nullptr;
    channel_entry* best = nullptr;
    double best_d = 0;
    for (int i = 0; i < entries(); ++i) {
        if (is_unfinished(r.out[i])) continue;
        int order = 0;
        double d = 0;
        velk_time_stamp_eq(&ts, &r.out[i].event_id.time, tol, &order, &d);
        const bool side = op == VELK_DAQ_READ_CHAN_EVENT_PREV ? order > 0 : order < 0;
        if (side && (best == nullptr || d < best_d)) best = &r.out[i], best_d = d;
    }
    return best;
}
