// start: the request check and the slicer set-up.
#pragma once

#include <cstdio>

#include "message_out.h"
#include "reader_impl.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_slicer_t.h"

// Starting runs in two stages: the request is checked, then a slicer is built, given files,
// channels and timing settings, and started. The check has to come first because it fills in open
// window ends and may shorten the file list the slicer receives. A request refused there leaves no
// slicer behind, so start may be called again, while a failure during set-up leaves one and makes
// the next call answer NOT_ALLOWED.
template <class G>
int velk_daq_reader_t<G>::start() {
    // The legacy reader prints none of these traces and flushes nothing.
    const bool trace = !G::is_legacy && debug != 0;
    if (slicer != nullptr) {
        if (trace) {
            velk_msg::out(velk_msg::trace, "We have already slicer\n");
            velk_msg::flush_out();
        }
        return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    }
    const int r = check_request();
    if (r != 0) {
        if (trace) {
            velk_msg::out(velk_msg::trace, "Request is not OK ret:%d\n", r);
            velk_msg::flush_out();
        }
        return set_error(r);
    }
    return impl->setup_slicer();
}

// From here on the slicer stays, whatever fails: the configuration is frozen
// until clean_up.
template <class G>
int velk_reader_detail::reader_impl<G>::setup_slicer() {
    auto& slicer = r_.slicer;
    const auto& request = r_.request;
    slicer = new typename reader_t::slicer_t();
    walk.reset();
    slicer->set_release_hook(&reader_impl::on_release, this);
    if (r_.debug != 0) slicer->set_debug(r_.debug);
    if constexpr (!G::is_legacy) slicer->set_by_time_fix(r_.by_time_fix);
    // The list points into the entries of results rather than copying them, so those entries must
    // stay in place while the slicer uses it; null entries are skipped.
    std::vector<typename reader_t::chan_param_t*> list;
    for (auto* e : r_.results)
        if (e != nullptr) list.push_back(&e->chan);
    int r;
    if constexpr (G::is_legacy)
        r = slicer->init(r_.files, &list, 0);
    else
        r = slicer->init(&r_.files, &list, 0);
    // msg is itself the format and code its one argument, so each text needs exactly one %d; the
    // synch mode step prints two numbers and therefore has its own branch.
    auto failed = [&](const char* msg, int code) {
        if (r_.debug != 0) {
            velk_msg::out(velk_msg::trace, msg, code);
            velk_msg::flush_out();
        }
        return r_.set_error(code);
    };
    if (r != 0) return failed("Failed to init slicer error:%d\n", r);
    r = slicer->set_synch_mode(request.synch_mode);
    if (r != 0) {
        if (r_.debug != 0) {
            velk_msg::out(velk_msg::trace, "Failed to set synch mode:%d at the slicer error:%d\n", request.synch_mode,
                          r);
            velk_msg::flush_out();
        }
        return r_.set_error(r);
    }
    if ((r = slicer->set_time_diff(&request.time_diff)) != 0) return failed("Failed to set time diff erro:%d\n", r);
    if ((r = slicer->set_event_step(&request.period)) != 0) return failed("Failed to set event step error:%d\n", r);
    set_loss_window();
    if ((r = slicer->start()) != 0) {
        // failed records the code first, then the channels the slicer did not find are appended to
        // last_error after a colon, whatever the code was.
        failed("Failed to start slicer error:%d\n", r);
        r_.last_error += ":";
        r_.last_error += slicer->get_not_found_channels();
        return r;
    }
    return r_.set_error(VELK_DAQ_READER_OK);
}
