// Sets a reader up for an export through the reader's own calls: channels,
// settings and files one by one, or an experiment's window or runs resolved
// by the reader's init (run catalogue, else a scan of the data directory).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "export_plan.h"
#include "export_times.h"
#include "velk_daq_reader_losses.h"
#include "velk_daq_reader_t.h"
#include "velk_export.h"

namespace velk_export_detail {

// A reader status with what was being done and the reader's last error
// when it says more than the status text.
struct reader_failure {
    int status = 0;
    std::string message;
};

// Why the reader refused a file, as its account of losses says it (a file
// still being written: and how to read it anyway); empty when it says
// nothing.
template <class G>
std::string refusal_of(velk_daq_reader_t<G>& r, const std::string& file) {
    for (const velk_daq_reader_loss& x : *r.get_losses()) {
        // The path itself, or a place a bare name was looked for.
        const bool names_it = x.file == file || (x.file.size() > file.size() &&
                                                 x.file.compare(x.file.size() - file.size(), file.size(), file) == 0 &&
                                                 x.file[x.file.size() - file.size() - 1] == '/');
        if (x.kind != VELK_DAQ_LOSS_FILE_REFUSED || !names_it) continue;
        return x.code == VELK_DAQ_REFUSED_NOT_CLOSED
                   ? x.reason + " (VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME lifts the rule)"
                   : x.reason;
    }
    return std::string();
}

template <class G>
bool reader_failed(const velk_daq_reader_t<G>& r, int status, const std::string& what, reader_failure* f) {
    if (status == 0) return false;
    const std::string text = velk_daq_reader_status_text(status), last = r.get_last_error();
    f->status = status;
    f->message = what + ": " + text + (last.empty() || last == text ? "" : " (" + last + ")");
    return true;
}

// An identifier of that time and no event number.
template <class Id>
Id time_id_of(int64_t us) {
    Id id{};
    id.time = stamp_of(us);
    return id;
}

template <size_t N>
void copy_field(char (&dst)[N], const std::string& s) {
    std::memset(dst, 0, N);
    std::memcpy(dst, s.data(), s.size() < N ? s.size() : N - 1);
}

// The one place the stream reaches the reader.
template <class Request>
void pass_stream(Request* rq, const std::string& stream, const char* reader_default) {
    copy_field(rq->stream_name, stream.empty() ? std::string(reader_default) : stream);
}

template <class G>
bool setup_by_files(velk_daq_reader_t<G>& r, const velk_export_request& q, const export_plan& p, reader_failure* f) {
    for (const planned_channel& c : p.channels) {
        daq_channel_entry e{c.text, {}};
        if (reader_failed(r, r.add_channel(&e), "channel '" + c.text + "'", f)) return false;
    }
    if (reader_failed(r, r.set_synch_mode(q.synch), "synchronisation", f)) return false;
    if constexpr (!G::is_legacy) {
        if (q.tolerance_us >= 0) {
            const time_stamp ts = stamp_of(q.tolerance_us);
            r.set_time_diff(&ts);
        }
    }
    using time_id = typename G::time_id;
    if (q.start_us > 0) {
        const time_id s = time_id_of<time_id>(q.start_us);
        if (reader_failed(r, r.set_start_point(&s), "start time", f)) return false;
    }
    if (q.stop_us > 0) {
        const time_id s = time_id_of<time_id>(q.stop_us);
        if (reader_failed(r, r.set_stop_point(&s), "stop time", f)) return false;
    }
    if (!q.data_dir.empty() && reader_failed(r, r.set_data_dir(q.data_dir.c_str()), "data directory", f)) return false;
    for (const std::string& file : p.files) {
        if (!reader_failed(r, r.add_file(file.c_str(), true), "file '" + file + "'", f)) continue;
        const std::string why = refusal_of(r, file);
        if (!why.empty()) f->message += ": " + why;
        return false;
    }
    return true;
}

template <class G>
bool setup_by_request(velk_daq_reader_t<G>& r, const velk_export_request& q, const export_plan& p, reader_failure* f) {
    using time_id = typename G::time_id;
    typename G::request rq{};
    rq.start_time = q.start_us > 0 ? time_id_of<time_id>(q.start_us) : time_id{};
    rq.stop_time = q.stop_us > 0 ? time_id_of<time_id>(q.stop_us) : time_id{};
    rq.run_first = q.run_first;
    rq.run_last = q.run_last;
    copy_field(rq.exp_name, q.experiment);
    pass_stream(&rq, q.stream, r.get_stream());
    rq.cdir = q.catalogue_dir.empty() ? std::string(r.get_catalog_dir()) : q.catalogue_dir;
    rq.ddir = q.data_dir.empty() ? std::string(r.get_data_dir()) : q.data_dir;
    rq.period = *r.get_period();
    if constexpr (G::is_legacy)
        rq.time_diff = time_stamp{0, 95000};  // the legacy reader's own, which it has no getter for
    else
        rq.time_diff = q.tolerance_us >= 0 ? stamp_of(q.tolerance_us) : *r.get_time_diff();
    rq.synch_mode = q.synch;
    std::vector<daq_channel_entry> chans(p.channels.size());
    std::vector<daq_channel_entry*> list;
    for (size_t i = 0; i < p.channels.size(); ++i) {
        chans[i].name = p.channels[i].text;
        list.push_back(&chans[i]);
    }
    return !reader_failed(r, r.init(&rq, &list), "resolving the request", f);
}

// Channels, settings and files; then start. False with the failure.
template <class G>
bool setup_reader(velk_daq_reader_t<G>& r, const velk_export_request& q, const export_plan& p, reader_failure* f) {
    if (G::is_legacy && q.tolerance_us >= 0) {
        f->status = VELK_DAQ_READER_INV_PARAM;
        f->message = "the legacy reader has a fixed time tolerance (95 ms): the files are legacy files";
        return false;
    }
    if (!(p.by_request ? setup_by_request(r, q, p, f) : setup_by_files(r, q, p, f))) return false;
    if (r.get_number_of_channels() != int(p.channels.size())) {
        f->status = VELK_DAQ_READER_INV_PARAM;
        f->message = "a channel is named twice (the reader holds it once)";
        return false;
    }
    return !reader_failed(r, r.start(), "starting the reader", f);
}

}  // namespace velk_export_detail
