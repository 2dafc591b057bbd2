// The reader object: construction, settings, clean-up and the dictionary
// query of the reader's own table set.
#pragma once

#include <cstdio>
#include <cstring>

#include "event_util.h"
#include "reader_env.h"
#include "reader_impl.h"
#include "reader_table_facts.h"
#include "reader_texts.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_slicer_t.h"

namespace velk_reader_detail {

// The built-in values that clean_up restores; the window and runs stay.
template <class G>
void restore_request_defaults(typename G::request* req) {
    using T = reader_texts<G>;
    snprintf(req->exp_name, sizeof req->exp_name, "%s", "linac");
    snprintf(req->stream_name, sizeof req->stream_name, "%s", "main");
    req->cdir = "/daq/velk/admtemp/";
    req->ddir = T::default_ddir;
    // Reset as a whole first, so that no field given earlier through set_period survives beside
    // the two set below.
    req->period = typename G::time_id();
    req->period.event_number = 1;
    req->period.time = T::default_step;
    req->time_diff = T::default_diff;
    req->synch_mode = VELK_DAQ_SLICER_SYNCH_MODE_EVID;
}

// The status of a setter of a time point, which stores it on success.
template <class T>
int store_point(T* dst, const T* src, bool started) {
    // A null source is reported before the started state, and *dst changes only when both checks
    // pass.
    if (src == nullptr) return VELK_DAQ_READER_INV_PARAM;
    if (started) return VELK_DAQ_READER_NOT_ALLOWED;
    *dst = *src;
    return VELK_DAQ_READER_OK;
}

// A text for a fixed field: never cut, since a cut experiment name would
// widen the catalogue's file filter.
inline int store_name(char* field, size_t size, const char* text, bool started) {
    // A length equal to the field size is refused too, as the terminator needs a byte: a field of
    // 16 bytes takes at most 15 characters.
    if (text == nullptr || *text == '\0' || strlen(text) >= size) return VELK_DAQ_READER_INV_PARAM;
    if (started) return VELK_DAQ_READER_NOT_ALLOWED;
    // Clearing the whole field supplies the terminator that the memcpy leaves out, and removes the
    // tail of a longer earlier name.
    memset(field, 0, size);
    memcpy(field, text, strlen(text));
    return VELK_DAQ_READER_OK;
}

}  // namespace velk_reader_detail

template <class G>
velk_daq_reader_t<G>::velk_daq_reader_t()
    : nchans(0), request(), time_start(0), time_stop(0), slicer(nullptr), current_event_id(), debug(0),
      evs_empty(0), evs(0), get_tables(0), by_time_fix(true), found_from_run_catalogue(false),
      impl(new velk_reader_detail::reader_impl<G>(*this)) {
    velk_reader_detail::restore_request_defaults<G>(&request);
    // Has to follow the defaults: a variable that is unset or refused keeps the value already in
    // time_diff.
    if constexpr (!G::is_legacy) velk_reader_env::apply_time_step(&request.time_diff, reader_texts<G>::cls);
    data_path_list = velk_reader_env::data_path_list(!G::is_legacy);
    if constexpr (G::is_2010) set_data_format_2010(true);
    if constexpr (G::is_2024) set_data_format_2024(true);
}

template <class G>
velk_daq_reader_t<G>::~velk_daq_reader_t() {
    // The full clean-up: the own table set holds a descriptor and mappings too.
    clean_up();
}

// Returns the code it records, so callers can end with return set_error(...). An OK also replaces
// the text of an earlier error.
template <class G>
int velk_daq_reader_t<G>::set_error(int code) {
    last_error = error_i2a(code);
    return code;
}

// Accepted at any time: a running slicer gets the new level at once, and the stored one serves
// later placements and resolutions.
template <class G>
void velk_daq_reader_t<G>::set_debug(int db) {
    debug = db;
    if (slicer != nullptr) slicer->set_debug(db);
}

template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
void velk_daq_reader_t<G>::set_by_time_fix(bool fix) {
    by_time_fix = fix;
    if (slicer != nullptr) slicer->set_by_time_fix(fix);
}

// Returns a plain 0 or 1 and leaves last_error alone, unlike the setters below.
template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
int velk_daq_reader_t<G>::set_time_diff(const time_stamp* ts) {
    if (ts == nullptr) return 1;
    request.time_diff = *ts;
    return 0;
}

// A value that is neither of the two modes leaves the current mode in place and still returns OK.
template <class G>
int velk_daq_reader_t<G>::set_synch_mode(int synch) {
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    if (synch == VELK_DAQ_SLICER_SYNCH_MODE_EVID || synch == VELK_DAQ_SLICER_SYNCH_MODE_TIME)
        request.synch_mode = synch;
    return set_error(VELK_DAQ_READER_OK);
}

// The period and the two window points share store_point; an existing slicer counts as started, so
// they can be changed again only after clean_up.
template <class G>
int velk_daq_reader_t<G>::set_period(const time_id* id) {
    return set_error(velk_reader_detail::store_point(&request.period, id, slicer != nullptr));
}

template <class G>
int velk_daq_reader_t<G>::set_start_point(const time_id* start) {
    return set_error(velk_reader_detail::store_point(&request.start_time, start, slicer != nullptr));
}

template <class G>
int velk_daq_reader_t<G>::set_stop_point(const time_id* stop) {
    return set_error(velk_reader_detail::store_point(&request.stop_time, stop, slicer != nullptr));
}

template <class G>
int velk_daq_reader_t<G>::set_experiment(const char* exp) {
    return set_error(velk_reader_detail::store_name(request.exp_name, sizeof request.exp_name, exp, slicer != nullptr));
}

template <class G>
int velk_daq_reader_t<G>::set_stream(const char* stream) {
    return set_error(
        velk_reader_detail::store_name(request.stream_name, sizeof request.stream_name, stream, slicer != nullptr));
}

template <class G>
int velk_daq_reader_t<G>::set_catalog_dir(const char* cdir) {
    if (cdir == nullptr || *cdir == '\0') return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    // Stored as given: no slash is added here, unlike in set_data_dir.
    request.cdir = cdir;
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
int velk_daq_reader_t<G>::set_data_dir(const char* ddir) {
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    // Null and empty both clear the directory. Otherwise it is made to end in a slash, because
    // file names are appended to it directly, as adopt does: "/data/run" becomes "/data/run/".
    request.ddir = ddir != nullptr ? ddir : "";
    if (!request.ddir.empty() && request.ddir.back() != '/') request.ddir += '/';
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
void velk_daq_reader_t<G>::clean_up() {
    // The slicer goes first: its threads read files, and its release hook reaches walk and the
    // result entries through on_release. Clearing those earlier would pull them from under it.
    if (slicer != nullptr) {
        slicer->clean_up();
        delete slicer;
        slicer = nullptr;
    }
    files.clear();
    cur_res.clear();
    impl->walk.reset();
    impl->losses.clear();
    // Frees the result entries with their data buffers, so pointers taken from results are dead
    // after this.
    impl->release_channels();
    current_event_id = time_id();
    time_start = time_stop = 0;
    // The debug level, the by-time setting and the data path list are not part of the request and
    // keep their values.
    velk_reader_detail::restore_request_defaults<G>(&request);
    evs_empty = evs = 0;
    found_from_run_catalogue = false;  // a later start must filter its own list
    get_tables.clean_up();
}

// The dictionary of the file last loaded into the own table set.
template <class G>
const char* velk_daq_reader_t<G>::get_channel_name(int ch, int* num, uint32_t* evtype, uint32_t* dtype) {
    const auto* cdt = get_tables.get_cdt_table();
    // Channels count from 0. Should entries give -1, each ch from 0 up is already past the end, so
    // the table is not touched.
    if (ch < 0 || ch >= reader_table_facts<G>::entries(cdt)) return nullptr;
    const auto& e = cdt->channel_entry[ch];
    if (num != nullptr) *num = e.count;
    if (evtype != nullptr) *evtype = e.ev_mask;
    if (dtype != nullptr) *dtype = e.dtype_mask;
    // The stored name may fill its whole field.
    impl->dict_name.assign(e.chan_name, strnlen(e.chan_name, sizeof e.chan_name));
    // The text lives in one string that the next successful call overwrites, so a caller walking
    // the channels must copy the names it keeps.
    return impl->dict_name.c_str();
}
