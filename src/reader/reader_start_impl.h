// start: the request check and the slicer set-up; init by a list of files.
#pragma once

#include <cstdio>

#include "message_out.h"
#include "reader_texts.h"
#include "velk_daq_reader_t.h"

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
    return slicer_setup();
}

// From here on the slicer stays, whatever fails: the configuration is frozen
// until clean_up.
template <class G>
int velk_daq_reader_t<G>::slicer_setup() {
    slicer = new slicer_t();
    routes.clear();
    if (debug != 0) slicer->set_debug(debug);
    if constexpr (!G::is_legacy) slicer->set_by_time_fix(by_time_fix);
    std::vector<chan_param_t*> list;
    for (result_t* e : results)
        if (e != nullptr) list.push_back(&e->chan);
    int r;
    if constexpr (G::is_legacy)
        r = slicer->init(files, &list, 0);
    else
        r = slicer->init(&files, &list, 0);
    auto failed = [&](const char* msg, int code) {
        if (debug != 0) {
            velk_msg::out(velk_msg::trace, msg, code);
            velk_msg::flush_out();
        }
        return set_error(code);
    };
    if (r != 0) return failed("Failed to init slicer error:%d\n", r);
    r = slicer->set_synch_mode(request.synch_mode);
    if (r != 0) {
        if (debug != 0) {
            velk_msg::out(velk_msg::trace, "Failed to set synch mode:%d at the slicer error:%d\n", request.synch_mode,
                          r);
            velk_msg::flush_out();
        }
        return set_error(r);
    }
    if ((r = slicer->set_time_diff(&request.time_diff)) != 0) return failed("Failed to set time diff erro:%d\n", r);
    if ((r = slicer->set_event_step(&request.period)) != 0) return failed("Failed to set event step error:%d\n", r);
    if ((r = slicer->start()) != 0) {
        failed("Failed to start slicer error:%d\n", r);
        last_error += ":";
        last_error += slicer->get_not_found_channels();
        return r;
    }
    return set_error(VELK_DAQ_READER_OK);
}

// Loads the first file's tables with the requested channels, as a check.
template <class G>
int velk_daq_reader_t<G>::load_first_file() {
    get_tables.clean_up();
    const int r = get_tables.get_all_tables(files.front(), 0, &chans);
    get_tables.clean_up();
    return r;
}

template <class G>
int velk_daq_reader_t<G>::init(const std::vector<const char*>* fls, const std::vector<daq_channel_entry*>* chansl) {
    if (fls == nullptr || fls->empty()) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) clean_up();
    for (const char* name : *fls)
        if (name != nullptr && *name != '\0') add_file(name, true);  // a name not placed is left out
    sort_my_files();
    if (chansl != nullptr && !chansl->empty()) {
        const int r = set_channels(chansl);
        if (r != 0) return r;
    }
    if (!files.empty() && load_first_file() != 0) return set_error(VELK_DAQ_READER_BAD_FILE_FORMAT);
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
int velk_daq_reader_t<G>::init(const std::vector<std::string>* fls, const std::vector<daq_channel_entry*>* chansl) {
    if (fls == nullptr) return init(static_cast<const std::vector<const char*>*>(nullptr), chansl);
    std::vector<const char*> names;
    names.reserve(fls->size());
    for (const std::string& f : *fls) names.push_back(f.c_str());
    return init(&names, chansl);
}
