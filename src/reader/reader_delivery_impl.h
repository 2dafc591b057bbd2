// get_data: the next aligned event in the window, copied channel by channel
// into the reader's own result entries.
#pragma once

#include <cstdio>

#include "delivery.h"
#include "event_window.h"
#include "message_out.h"
#include "reader_impl.h"
#include "reader_texts.h"
#include "slicer_clock.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_slicer_t.h"

// Steps the slicer until an event's reference entry lies in the requested window, then delivers
// that event into the reader's result entries and lists them in out. Each fetch leaves the
// slicer's entries in cur_res, which is tested first and delivered from afterwards. Events outside
// the window or without a reference entry are passed over within the same call, so one call may
// fetch many events.
template <class G>
int velk_daq_reader_t<G>::get_data(time_id* id, std::vector<entry_t*>* out, int op) {
    if (slicer == nullptr) return VELK_DAQ_READER_NOT_INIT;
    if (out == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    auto& walk = impl->walk;
    walk.clear_indices();
    cur_res.clear();
    out->clear();
    for (;;) {
        const int st = impl->fetch(id, op);
        // These codes go back without set_error, and out stays empty.
        if (st == -2 || st == -3 || st == -6 || st == -7) return st;
        if (st != 0) {
            velk_msg::out(velk_msg::error, "Unexpected return code %d\n", st);
            return set_error(st);
        }
        bool belongs = false;
        const int ref = velk_reader_detail::reference_index<G>(cur_res, debug);
        if (ref < 0) {
            ++evs_empty;
            if (debug > 0) velk_msg::out(velk_msg::trace, "BREAKING HERE 1 mode: %d \n", request.synch_mode);
        } else {
            const int w = velk_reader_detail::window_test<G>(cur_res[ref], request, time_start, time_stop, &belongs);
            if (w != 0) return set_error(w);
            if (debug > 1) velk_msg::out(velk_msg::trace, "reader.get_data() BELONG: %d\n", belongs ? 1 : 0);
        }
        if (belongs) break;
        // Asked again with the same identifier, or for the current, first or
        // last event, the slicer would give the same event for ever: go on in
        // the direction of travel.
        id = nullptr;
        op = op == VELK_DAQ_READ_CHAN_EVENT_PREV || op == VELK_DAQ_READ_CHAN_EVENT_LAST
                 ? VELK_DAQ_READ_CHAN_EVENT_PREV
                 : VELK_DAQ_READ_CHAN_EVENT_NEXT;
    }
    ++evs;
    // Has to precede the delivery, which marks entries again: a channel absent from this event
    // would otherwise still look updated from the last one.
    for (result_t* r : results) r->updated = 0;
    const int d = walk.deliver_all(impl->targets(), cur_res, &current_event_id);
    if (d != 0) return d;
    walk.list_out(results, out);
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
const std::vector<int32_t>* velk_daq_reader_t<G>::get_request_indices() const {
    return &impl->walk.indices();
}

template <class G>
int velk_reader_detail::reader_impl<G>::fetch(typename reader_t::time_id* id, int op) {
    const int debug = r_.debug;
    // The clock is read only for a negative debug level; otherwise the time stays 0 and can never
    // pass the limit below.
    const double t0 = debug < 0 ? slicer_now_us() : 0;
    const int st = r_.slicer->get_data(id, &r_.cur_res, op);
    if constexpr (reader_texts<G>::slicer_call != nullptr) {
        const double dt = debug < 0 ? slicer_now_us() - t0 : 0;
        // Times are in microseconds and printed divided by 1000: a call of 2500 is reported as
        // 2.5, one of 900 not at all.
        if (dt > 1000) velk_msg::out(velk_msg::trace, reader_texts<G>::slicer_call, dt / 1000.0);
    }
    if (debug > 1)
        velk_msg::out(velk_msg::trace, "reader.get_data() CUR_RES.SIZE(): %d  STATUS: %d\n", int(r_.cur_res.size()),
                      st);
    return st;
}
