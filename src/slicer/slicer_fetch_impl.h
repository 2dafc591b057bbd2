// Aligned fetch: get_data asks every channel for its entry in the requested
// direction, switching channels to other files on the way, picks the new
// current event among the candidates and collects the entries that hold it.
#pragma once

#include <cstdio>

#include "message_out.h"
#include "slicer_clock.h"
#include "slicer_core.h"
#include "slicer_texts.h"
#include "event_util.h"
#include "velk_daq_slicer_t.h"
#include "velk_us.h"

namespace velk_slicer_detail {

enum window_result { window_pass, window_skip, window_move };

template <class T>
bool id_empty(const T& id) {
    return id.event_number == 0 && id.time.timeup == 0;
}

template <class T>
double exact_time(const T& id) {
    return velk_us(id).as_double();
}

}  // namespace velk_slicer_detail

template <class G>
bool velk_daq_slicer_t<G>::is_event_id_eq(const time_id* id1, const time_id* id2, int* diff) const {
    if (id1 == nullptr || id2 == nullptr) {
        if (diff != nullptr) *diff = 0;
        return false;
    }
    if (id1->event_number != 0 && id2->event_number != 0) {
        const bool eq = id1->event_number == id2->event_number;
        if (diff != nullptr) *diff = eq ? 0 : (id1->event_number < id2->event_number ? -1 : 1);
        return eq;
    }
    int r = 0;
    velk_time_stamp_eq(&id1->time, &id2->time, time_diff, &r, nullptr);
    if (diff != nullptr) *diff = r;
    return r == 0;
}

template <class G>
int velk_daq_slicer_t<G>::get_data(time_id* id, std::vector<entry_t*>* res, int op) {
    using P = typename slicer_texts<G>::evnum_print;
    if (res == nullptr || op < VELK_DAQ_READ_CHAN_EVENT_FIRST || op > VELK_DAQ_READ_CHAN_EVENT_LAST)
        return VELK_DAQ_SLICER_INV_PARAM;
    if (read_chans == nullptr) return VELK_DAQ_SLICER_NOT_INIT;
    const bool time_mode = synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_TIME;
    if (time_mode) current_event_id.event_number = 0;
    if constexpr (G::is_legacy) {
        if (debug > 0)
            velk_msg::out(velk_msg::trace, slicer_texts<G>::entry_trace,
                          static_cast<int>(current_event_id.event_number),
                          static_cast<int>(current_event_id.time.timeup),
                          static_cast<int>(current_event_id.time.timelow), synch_mode);
    }
    const int lop = first_event ? static_cast<int>(VELK_DAQ_READ_CHAN_EVENT_CUR) : op;
    res->clear();
    time_id evid = id != nullptr ? *id : current_event_id;
    time_id curevid{};
    // The clock is read only for the timing traces: a call asks up to one
    // reader a channel, and a read of the clock costs as much as a lookup.
    const double t0 = debug < 0 ? slicer_now_us() : 0;
    for (int i = 0; i < nchans; ++i) {
        if (read_chans[i] == nullptr) continue;
        const int st = core->channel_step(i, lop, evid, curevid, t0);
        if (st != 0) return st;
    }
    if constexpr (!G::is_legacy) {
        const double us = debug < 0 ? slicer_now_us() - t0 : 0;
        if (debug < 0 && us > 1000) velk_msg::out(velk_msg::trace, "get_data() middle %f msec\n", us / 1000);
    }
    current_event_id = curevid;
    if (time_mode) current_event_id.event_number = 0;
    const int chans_left = core->collect(res);
    first_event = 0;
    if (op == VELK_DAQ_READ_CHAN_EVENT_NEXT) core->decode_ahead();
    if (debug > 0)
        velk_msg::out(velk_msg::trace, slicer_texts<G>::output, static_cast<P>(current_event_id.event_number),
                      static_cast<int>(current_event_id.time.timeup), static_cast<int>(current_event_id.time.timelow),
                      static_cast<int>(res->size()));
    return chans_left > 0 ? 0 : VELK_DAQ_SLICER_OUT_OF_WINDOW;
}

// A failed window test in the direction of travel means that the channel's
// file ends before (NEXT, LAST) or starts after (PREV, FIRST) the reference
// event: the channel must move on, as after an out-of-window answer, or it
// would stay on that file for ever. It only skips the channel for CUR and
// when the channel is already on the target file of FIRST or LAST. An empty
// reference is no event: the reader refuses it.
template <class G>
int velk_slicer_core<G>::window_test(int i, int lop, const time_id& evid, const time_id& low,
                                      const time_id& heigh) const {
    using namespace velk_slicer_detail;
    if (id_empty(evid)) return window_pass;
    int d = 0;
    switch (lop) {
    case VELK_DAQ_READ_CHAN_EVENT_CUR:
        s.is_event_id_eq(&evid, &low, &d);
        if (d < 0) return window_skip;
        s.is_event_id_eq(&heigh, &evid, &d);
        return d < 0 ? window_skip : window_pass;
    case VELK_DAQ_READ_CHAN_EVENT_PREV:
    case VELK_DAQ_READ_CHAN_EVENT_FIRST:
        s.is_event_id_eq(&evid, &low, &d);
        if (d >= 0) return window_pass;
        return lop == VELK_DAQ_READ_CHAN_EVENT_FIRST && on_file(i, 0) ? window_skip : window_move;
    default:  // NEXT, LAST
        s.is_event_id_eq(&heigh, &evid, &d);
        if (d >= 0) return window_pass;
        return lop == VELK_DAQ_READ_CHAN_EVENT_LAST && on_file(i, static_cast<int>(s.files.size()) - 1) ? window_skip
                                                                                                       : window_move;
    }
}

template <class G>
bool velk_slicer_core<G>::on_file(int i, int k) const {
    const table_set_t* cfg = s.read_chans[i]->get_cfg();
    return cfg != nullptr && k >= 0 && k < static_cast<int>(s.files.size()) && cfg->get_file_name() == s.files[k];
}

// One channel of the first pass; 0 to go on with the next channel, or the
// result get_data must return at once.
template <class G>
int velk_slicer_core<G>::channel_step(int i, int lop, time_id& evid, time_id& curevid, double t0) {
    using namespace velk_slicer_detail;
    // NEXT and PREV switches move one file on each time; CUR, FIRST and LAST
    // ones may land on the same file again. The bound ends the loop when a
    // reader keeps answering out of window.
    const size_t max_switches = s.files.size() + 1;
    for (size_t switches = 0;;) {
        reader_t* r = s.read_chans[i];
        if (r == nullptr) return 0;
        if (s.debug == -2) {
            velk_msg::out(velk_msg::trace, "Channel %d %u\n", i, slicer_reader_id(r));
            r->print_time_limits();
            velk_msg::out(velk_msg::trace, "lop: %d\n", lop);
        }
        if (s.synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_TIME) evid.event_number = 0;
        // The window and the lookup as once the file is decoded.
        r->wait_answerable(&evid, lop);
        time_id low{}, heigh{};
        r->get_time_limits(&low, &heigh);
        const int w = window_test(i, lop, evid, low, heigh);
        if (w == window_skip) return 0;
        entry_t* rs = nullptr;
        int st = VELK_DAQ_READ_CHAN_OUT_OF_WINDOW;
        if (w == window_pass) st = ask_channel(i, r, lop, evid, curevid, &rs, t0);
        switch (st) {
        case VELK_DAQ_READ_CHAN_OK:
            if (rs != nullptr) take_candidate(i, rs, lop, evid, curevid);
            return 0;
        case VELK_DAQ_READ_CHAN_OUT_OF_WINDOW:
            if (++switches > max_switches || !switch_file(i, lop)) return 0;
            continue;
        default:
            return report_status(i, r, st);
        }
    }
}

template <class G>
int velk_slicer_core<G>::ask_channel(int i, reader_t* r, int lop, time_id& evid, const time_id& curevid,
                                      entry_t** rs, double t0) {
    using P = typename slicer_texts<G>::evnum_print;
    if (s.debug > 0) velk_msg::out(velk_msg::trace, "Calling %d with:%d\n", i, lop);
    if (s.debug > 1) velk_msg::out(velk_msg::trace, "Calling get_chan_data() get_data()\n");
    if constexpr (!G::is_legacy) {
        const double us = s.debug < 0 ? slicer_now_us() - t0 : 0;
        if (s.debug < 0 && us > 1000) {
            if constexpr (G::is_2024)
                velk_msg::out(velk_msg::trace, "get_data() start %f msec for [%d]\n", us / 1000, i);
            else
                velk_msg::out(velk_msg::trace, "get_data() start %f msec\n", us / 1000);
        }
    } else {
        (void)t0;
    }
    const int st = r->get_chan_data(&evid, rs, lop);
    if (s.debug > 1) {
        if (*rs != nullptr)
            velk_msg::out(velk_msg::trace, slicer_texts<G>::got, static_cast<P>((*rs)->event_id.event_number),
                          static_cast<int>((*rs)->event_id.time.timeup), static_cast<int>((*rs)->event_id.time.timelow),
                          static_cast<P>(curevid.event_number), static_cast<int>(curevid.time.timeup),
                          static_cast<int>(curevid.time.timelow));
        else
            velk_msg::out(velk_msg::trace, "rs NULL\n");
    }
    if (s.debug == -2) velk_msg::out(velk_msg::trace, "NEXT %d %d\n", lop, st);
    return st;
}

// The reader's other answers: -1 and unknown ones go on with the next channel.
template <class G>
int velk_slicer_core<G>::report_status(int i, reader_t* r, int st) {
    const char* name = r->get_chan_name();
    switch (st) {
    case VELK_DAQ_READ_CHAN_NO_DATA:
        velk_msg::out(velk_msg::warning, "Channel[%d] %s  VELK_DAQ_READ_CHAN_NO_DATA\n", i, name);
        return 0;
    case VELK_DAQ_READ_CHAN_NOT_READY:
        velk_msg::out(velk_msg::error, "Channel[%d] %s VELK_DAQ_READ_CHAN_NOT_READY\n", i, name);
        return VELK_DAQ_SLICER_NOT_READY;
    case VELK_DAQ_READ_CHAN_NOT_INIT:
        velk_msg::out(velk_msg::error, "Channel[%d] %s VELK_DAQ_READ_CHAN_NOT_INIT\n", i, name);
        return VELK_DAQ_SLICER_INTERN_ERROR;
    case VELK_DAQ_READ_CHAN_NOT_FOUND:
        velk_msg::out(velk_msg::error, "Channel[%d] %s  VELK_DAQ_READ_CHAN_NOT_FOUND\n", i, name);
        return VELK_DAQ_SLICER_INTERN_ERROR;
    case VELK_DAQ_READ_CHAN_INTERN_ERROR:
        velk_msg::out(velk_msg::error, "Channel[%d] %s  VELK_DAQ_READ_CHAN_INTERN_ERROR\n", i, name);
        return VELK_DAQ_SLICER_INTERN_ERROR;
    case VELK_DAQ_READ_CHAN_INV_PARAM:
        velk_msg::out(velk_msg::error, "Channel[%d] %s  VELK_DAQ_READ_CHAN_INV_PARAM\n", i, name);
        return VELK_DAQ_SLICER_INTERN_ERROR;
    default:
        return 0;
    }
}

// `fmt` (channel, subchannel, file, code) for channel i, whose reader failed
// to start on its file.
template <class G>
void velk_slicer_core<G>::say_file_start_failed(int i, const char* fmt, int rt) const {
    const table_set_t* cfg = s.read_chans[i] != nullptr ? s.read_chans[i]->get_cfg() : nullptr;
    velk_msg::err(velk_msg::warning, fmt, chan_name(i), chan_sub(i), cfg != nullptr ? cfg->get_file_name().c_str() : "",
                  rt);
}

// A file that does not list the channel (a device switched off for a while,
// a damaged dictionary), or whose basket of the channel cannot be opened,
// costs the channel that file only: it moves on as from a file where it has
// no events.
template <class G>
bool velk_slicer_core<G>::skips_file(int st) {
    return st == VELK_DAQ_READ_CHAN_NOT_FOUND || st == VELK_DAQ_READ_CHAN_INTERN_ERROR;
}

// Moves channel i on in direction lop until a new reader starts with events;
// false when the channel is lost or keeps its old reader.
template <class G>
bool velk_slicer_core<G>::switch_file(int i, int lop) {
    for (size_t n = 0; n <= s.files.size(); ++n) {
        if (s.change_config(i, lop, 1) != 0) {
            if (s.debug > 0)
                velk_msg::out(velk_msg::trace, "NO CONGIGS ANY MORE for %s:%d \n", chan_name(i), chan_sub(i));
            return false;
        }
        const int rt = s.start_channel(i, lop);
        if (rt == 0) return true;
        if (rt == VELK_DAQ_READ_CHAN_OUT_OF_WINDOW || rt == VELK_DAQ_READ_CHAN_NO_DATA) continue;
        if (skips_file(rt)) {
            note_start_failed(i, rt);
            continue;
        }
        if (s.debug > 0) velk_msg::out(velk_msg::trace, "NO DATA  ANY MORE for %s removing\n", chan_name(i));
        account_start_failed(i, rt);  // the channel's files from here on are lost
        say_file_start_failed(i, slicer_texts<G>::chan_ended, rt);
        s.remove_channel(i);
        return false;
    }
    return false;
}

template <class G>
void velk_slicer_core<G>::take_candidate(int i, entry_t* rs, int lop, const time_id& evid, time_id& curevid) {
    using namespace velk_slicer_detail;
    using P = typename slicer_texts<G>::evnum_print;
    const bool time_mode = s.synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_TIME;
    bool replace = false, trace = false;
    if (id_empty(curevid)) {
        replace = trace = true;
    } else {
        int rsl = 0, c = 0;
        s.is_event_id_eq(&evid, &rs->event_id, &rsl);
        if (s.debug > 0) velk_msg::out(velk_msg::trace, "Diff: %d\n", rsl);
        const bool later = rsl < 0, earlier = rsl > 0;
        const bool tie_later = time_mode && exact_time(curevid) > exact_time(rs->event_id);
        switch (lop) {
        case VELK_DAQ_READ_CHAN_EVENT_CUR: replace = rsl == 0; break;
        case VELK_DAQ_READ_CHAN_EVENT_NEXT:
            if (later) s.is_event_id_eq(&curevid, &rs->event_id, &c);
            replace = trace = later && (c > 0 || (c == 0 && tie_later));
            break;
        case VELK_DAQ_READ_CHAN_EVENT_LAST:
            if (later) s.is_event_id_eq(&curevid, &rs->event_id, &c);
            trace = later && c == 0 && tie_later && !is_update(rs);
            replace = later && (c > 0 || trace);
            break;
        case VELK_DAQ_READ_CHAN_EVENT_PREV:
            if (earlier) s.is_event_id_eq(&curevid, &rs->event_id, &c);
            replace = earlier && c < 0;
            break;
        default:  // FIRST
            if (earlier) s.is_event_id_eq(&curevid, &rs->event_id, &c);
            replace = earlier && c > 0;
            break;
        }
    }
    if (!replace) return;
    curevid = rs->event_id;
    if (trace && s.debug > 0)
        velk_msg::out(velk_msg::trace, slicer_texts<G>::copying, static_cast<P>(curevid.event_number), i);
    if (time_mode) curevid.event_number = 0;
}

// A slow-data update block (the tie rule of LAST leaves it out).
template <class G>
bool velk_slicer_core<G>::is_update(const entry_t* rs) {
    const auto* h = reinterpret_cast<const typename G::chan_header*>(rs->sbchdata[0].chhd);
    return h != nullptr && h->dtype == G::upd_type;
}

template <class G>
const char* velk_daq_slicer_t<G>::file_of(const entry_t* e) const {
    for (int i = 0; read_chans != nullptr && i < nchans; ++i) {
        const reader_t* r = read_chans[i];
        if (r != nullptr && r->holds(e) && r->get_cfg() != nullptr) return r->get_cfg()->get_file_name().c_str();
    }
    return nullptr;
}

// The collecting pass: the entries of the channels that hold current_event_id.
template <class G>
int velk_slicer_core<G>::collect(std::vector<entry_t*>* res) {
    using P = typename slicer_texts<G>::evnum_print;
    int chans_left = 0;
    for (int i = 0; i < s.nchans; ++i) {
        reader_t* r = s.read_chans[i];
        if (r == nullptr) continue;
        ++chans_left;
        if (s.debug > 1) velk_msg::out(velk_msg::trace, "%s", slicer_texts<G>::collect_call);
        entry_t* rs = nullptr;
        r->wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_CUR);
        const int st = r->get_chan_data(nullptr, &rs, VELK_DAQ_READ_CHAN_EVENT_CUR);
        if (s.debug > 2) velk_msg::out(velk_msg::trace, "CURRENT %d\n", st);
        if (st != 0 || rs == nullptr) continue;
        int d = 0;
        if (s.is_event_id_eq(&s.current_event_id, &rs->event_id, &d)) {
            if (s.debug > 2) {
                if constexpr (G::is_legacy)
                    velk_msg::out(velk_msg::trace, "found: %d\n", d);
                else
                    velk_msg::out(velk_msg::trace, "found: ");
            }
            res->push_back(rs);
        } else if (s.debug > 1) {
            velk_msg::out(velk_msg::trace, slicer_texts<G>::empty, r->get_chan_name(),
                          static_cast<P>(s.current_event_id.event_number), static_cast<int>(s.current_event_id.time.timeup),
                          static_cast<int>(s.current_event_id.time.timelow), static_cast<P>(rs->event_id.event_number),
                          static_cast<int>(rs->event_id.time.timeup), static_cast<int>(rs->event_id.time.timelow),
                          table_status(r));
        }
    }
    return chans_left;
}

// The table-set value of the "EMPTY" trace: legacy its event-header basket
// base, the others its client counter.
template <class G>
unsigned velk_slicer_core<G>::table_status(reader_t* r) {
    const table_set_t* cfg = r->get_cfg();
    if (cfg == nullptr) return 0;
    if constexpr (G::is_legacy)
        return slicer_reader_id(cfg->get_evh_base());
    else
        return static_cast<unsigned>(cfg->get_client_counter());
}
