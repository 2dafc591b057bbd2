// init by a request or a list of files, the request check that start runs,
// and the duration estimate.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "eit_walk.h"
#include "event_util.h"
#include "message_out.h"
#include "reader_impl.h"
#include "reader_texts.h"
#include "request_resolution.h"
#include "run_catalogue.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_request_copy.h"
#include "velk_us.h"

namespace velk_reader_detail {

// The caller's request into the reader's; nonzero when it cannot be
// copied. Legacy: field by field; an experiment that fills its field is
// cut at its last byte rather than read past, but a stream that does is
// refused: the stream chooses files, and a cut one would choose others.
template <class G>
int copy_request(const typename G::request* req, typename G::request* dst) {
    if constexpr (G::is_legacy) {
        if (memchr(req->stream_name, '\0', sizeof req->stream_name) == nullptr) return 1;
        *dst = *req;
        dst->exp_name[sizeof dst->exp_name - 1] = '\0';
        dst->stream_name[sizeof dst->stream_name - 1] = '\0';
        return 0;
    } else if constexpr (G::is_2024) {
        return velk_copy_daq_request_2024(req, dst) ? 1 : 0;
    } else {
        return velk_copy_daq_request(req, dst) ? 1 : 0;
    }
}

// The name times of the first and last file; false (both 0) when the first
// has none, tl 0 when only the last has none. The two messages are printed
// at every debug level.
template <class G>
bool file_span(const std::vector<std::string>& files, uint32_t* tf, uint32_t* tl) {
    *tf = *tl = 0;
    if (get_time_from_file_name(files.front().c_str(), tf)) {
        *tf = 0;
        velk_msg::out(velk_msg::warning, "%s\n", reader_texts<G>::no_start_time);
        return false;
    }
    if (get_time_from_file_name(files.back().c_str(), tl)) {
        *tl = 0;
        velk_msg::out(velk_msg::warning, "%s\n", reader_texts<G>::no_stop_time);
    }
    return true;
}

// Keeps the files whose name times reach into the window [first, last]
// (seconds). One file's span is estimated from the spread of the name
// times, in signed 64 bits: a last file without a time or older than the
// first gives a step of 0, not a wrapped one.
template <class G>
void filter_by_name_time(std::vector<std::string>* files, int64_t first, int64_t last) {
    uint32_t tf, tl;
    file_span<G>(*files, &tf, &tl);
    const int64_t n = int64_t(files->size());
    const int64_t step = n > 1 && tl > tf ? (int64_t(tl) - int64_t(tf)) / (n - 1) : 0;
    std::vector<std::string> kept;
    for (size_t m = 0; m < files->size(); ++m) {
        uint32_t tm;
        if (get_time_from_file_name((*files)[m].c_str(), &tm) || int64_t(tm) > last) continue;
        // The legacy check has no first-file rule.
        const bool first_rule = !G::is_legacy && m == 0 && int64_t(tm) <= first;
        if (first_rule || int64_t(tm) + step >= first) kept.push_back((*files)[m]);
    }
    files->swap(kept);
}

}  // namespace velk_reader_detail

template <class G>
int velk_daq_reader_t<G>::init(const request_t* req, const std::vector<daq_channel_entry*>* chansl) {
    if (req == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) clean_up();
    if (velk_reader_detail::copy_request<G>(req, &request) != 0) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (chansl != nullptr && !chansl->empty()) {
        const int r = set_channels(chansl);
        if (r != 0) return r;
    }
    const std::string ddir = request.ddir;
    set_data_dir(ddir.c_str());
    auto resolution = impl->resolution();
    velk_reader_detail::resolved_files<G> found;
    const int r = resolution.resolve(files, &found);
    impl->adopt(std::move(found));
    if (r != 0) return set_error(r);
    return set_error(resolution.check_first_file(files.front(), chans, true));
}

template <class G>
int velk_daq_reader_t<G>::init(const std::vector<const char*>* fls, const std::vector<daq_channel_entry*>* chansl) {
    if (fls == nullptr || fls->empty()) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) clean_up();
    auto resolution = impl->resolution();
    velk_reader_detail::resolved_files<G> found;
    resolution.resolve_list(*fls, files, &found);
    files = std::move(found.files);
    if (chansl != nullptr && !chansl->empty()) {
        const int r = set_channels(chansl);
        if (r != 0) return r;
    }
    if (!files.empty()) {
        const int r = resolution.check_first_file(files.front(), chans, false);
        if (r != 0) return set_error(r);
    }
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

template <class G>
int velk_daq_reader_t<G>::check_request() {
    using T = reader_texts<G>;
    auto& start = request.start_time;
    auto& stop = request.stop_time;
    if (stop.time.timeup == 0) stop.time = {uint32_t(time(nullptr)), 0};
    if (start.event_number == 0) start.event_number = velk_get_event_id(&start.time);
    if (stop.event_number == 0) stop.event_number = velk_get_event_id(&stop.time);
    const bool loud = G::is_legacy || debug != 0;
    if (start.event_number != 0 && stop.event_number != 0 && start.event_number > stop.event_number) {
        using evp = std::conditional_t<G::is_2024, long, int>;  // %ld in 2024, %d before
        if (loud) velk_msg::out(velk_msg::error, T::wrong_ids, evp(start.event_number), evp(stop.event_number));
        return VELK_DAQ_READER_INV_PARAM;
    }
    const double t_start = velk_us(start).as_double();
    const double t_stop = velk_us(stop).as_double();
    if ((start.time.timeup != 0 || stop.time.timeup != 0) && t_start > t_stop) {
        if (loud)
            velk_msg::out(velk_msg::error, "Wrong Time start:%d_%d > stop:%d_%d\n", start.time.timeup,
                          start.time.timelow, stop.time.timeup, stop.time.timelow);
        return VELK_DAQ_READER_INV_PARAM;
    }
    time_start = t_start;
    time_stop = t_stop;
    if (found_from_run_catalogue) {
        found_from_run_catalogue = false;
        return VELK_DAQ_READER_OK;
    }
    if (!files.empty()) velk_reader_detail::filter_by_name_time<G>(&files, start.time.timeup, stop.time.timeup);
    return VELK_DAQ_READER_OK;
}

template <class G>
double velk_daq_reader_t<G>::get_time_period_us() {
    if (time_stop != 0 && time_start != 0) return time_stop - time_start;
    if (files.empty()) return -1;
    int64_t tf = 0, tl = 0;
    if (files.size() > 1) {
        uint32_t a, b;
        if (get_time_from_file_name(files.front().c_str(), &a)) return -1;
        tf = a;
        tl = get_time_from_file_name(files.back().c_str(), &b) ? 0 : b;
        // Add the last file's estimated span; none when the times run backwards.
        if (tl > tf) tl += (tl - tf) / int64_t(files.size() - 1);
    } else {
        get_tables.clean_up();
        if (get_tables.get_all_tables(files.front(), 0, &chans) != 0) {
            set_error(VELK_DAQ_READER_BAD_FILE_FORMAT);
            return -2;
        }
        const auto* eit = get_tables.get_eit_table();
        if (eit == nullptr || eit->nevent_types == 0) {
            if (G::is_legacy || debug != 0) velk_msg::out(velk_msg::error, "No events in event index table\n");
            get_tables.clean_up();
            set_error(VELK_DAQ_READER_NO_DATA);
            return -3;
        }
        uint32_t first, last;
        velk_eit_second_span(eit, &first, &last);
        tf = first;
        tl = last;
        get_tables.clean_up();
    }
    // Every generation answers -4 when no span is known, rather than a
    // wrapped or negative duration.
    if (tf == 0 || tl == 0 || tl <= tf) return -4;
    return velk_us::seconds(tl - tf).as_double();
}
