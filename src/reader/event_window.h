// Which of the slicer's events get_data hands out: the event's reference
// entry, and whether it lies in the request's window.
#pragma once

#include <cstdio>
#include <vector>

#include "delivery.h"
#include "message_out.h"
#include "reader_texts.h"
#include "velk_daq_reader_t.h"
#include "velk_us.h"

namespace velk_reader_detail {

// The first entry that is not a slow block (the first entry when all are):
// its time and number place the event in the window. -1 for an event
// without entries.
template <class G>
int reference_index(const std::vector<typename G::channel_entry*>& event, int debug) {
    int first = -1;
    for (size_t i = 0; i < event.size(); ++i) {
        if (event[i] == nullptr) continue;
        if (first < 0) first = int(i);
        const auto* h = reinterpret_cast<const typename G::chan_header*>(event[i]->sbchdata[0].chhd);
        if (h == nullptr) {
            if (G::is_legacy || debug > 0) velk_msg::out(velk_msg::warning, "%s\n", reader_texts<G>::chan_header_null);
            continue;
        }
        if (!is_slow_block<G>(h->dtype)) return int(i);
    }
    return first;
}

// *belongs: the reference entry lies in the window (times in microseconds,
// 0 for an open end; event numbers of the request first in event-number
// mode). 0, or -6 for an unknown synchronisation mode (after its message).
template <class G>
int window_test(const typename G::channel_entry* ref, const typename G::request& req, double time_start,
                double time_stop, bool* belongs) {
    const double cur = velk_us(ref->event_id).as_double();
    const bool after_start = time_start == 0 || cur >= time_start;
    const bool before_stop = time_stop == 0 || cur <= time_stop;
    if (req.synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_TIME) {
        *belongs = after_start && before_stop;
        return 0;
    }
    if (req.synch_mode != VELK_DAQ_SLICER_SYNCH_MODE_EVID) {
        velk_msg::out(velk_msg::error, "Unknown synch mode %d\n", req.synch_mode);
        return VELK_DAQ_READER_INTERN_ERROR;
    }
    const auto n = ref->event_id.event_number;
    const auto first = req.start_time.event_number, last = req.stop_time.event_number;
    *belongs = (first != 0 ? n >= first : after_start) && (last != 0 ? n <= last : before_stop);
    return 0;
}

}  // namespace velk_reader_detail
