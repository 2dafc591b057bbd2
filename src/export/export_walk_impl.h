// The walk of an export over one generation's reader: set up and start the
// reader, hand every delivered block to the sink as a row and every event
// to /events, then gather the facts the attributes tell.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "block_rows.h"
#include "event_util.h"
#include "export_facts.h"
#include "export_plan.h"
#include "export_sink.h"
#include "export_times.h"
#include "export_walk.h"
#include "output_file.h"
#include "reader_setup_impl.h"
#include "velk_daq_reader_t.h"
#include "velk_export.h"

namespace velk_export_detail {

// The reader's account of what the walk could not hand out (files not read,
// channels a file lacks or cannot open, events skipped), each requested
// channel named by its group; a block's own name stays as it is.
template <class G>
std::vector<velk_export_loss> reader_losses(velk_daq_reader_t<G>& reader, const std::vector<channel_facts>& facts) {
    std::vector<velk_export_loss> out;
    for (const velk_daq_reader_loss& l : *reader.get_losses()) {
        std::string group = l.channel;
        for (const channel_facts& f : facts) {
            const std::string full = f.subchannel < 0 ? f.name : f.name + ":" + std::to_string(f.subchannel);
            if (!l.channel.empty() && full == l.channel) {
                group = f.request.group;
                break;
            }
        }
        out.push_back({l.file, group, l.reason, l.count});
    }
    return out;
}

template <class G>
class export_walker {
public:
    using reader_t = velk_daq_reader_t<G>;
    using entry_t = typename G::channel_entry;
    using header_t = typename G::chan_header;

    export_walker(const velk_export_request& q, const export_plan& p, velk_export_result* res)
        : q_(q), plan_(p), res_(res) {}

    // Reads the request into `out`'s file; a velk_export_status, or
    // not_this_generation (only when `probing`).
    int run(output_file& out, bool probing);

private:
    int fail(int status, const std::string& message) {
        res_->status = status;
        res_->message = message;
        return status;
    }
    void learn_channels();
    int walk(export_sink& sink);
    int next(std::vector<entry_t*>* out);
    void take(const std::vector<entry_t*>& out, export_sink& sink);
    const entry_t* reference(const std::vector<entry_t*>& out) const;
    void add_row(size_t ch, const entry_t* e, export_sink& sink);
    void note_first(size_t ch, const header_t* h);
    void describe_files();
    bool report(const export_sink& sink, bool force);
    root_facts root() const;

    const velk_export_request& q_;
    const export_plan& plan_;
    velk_export_result* res_;
    reader_t reader_;
    std::vector<channel_facts> facts_;
    std::vector<int64_t> last_row_, rows_;
    std::vector<int> chans_;  // the channel of each entry of the event being taken
    velk_export_progress progress_;
    std::chrono::steady_clock::time_point began_, reported_;
};

template <class G>
void export_walker<G>::learn_channels() {
    facts_.assign(plan_.channels.size(), channel_facts{});
    for (size_t i = 0; i < plan_.channels.size(); ++i) {
        channel_facts& f = facts_[i];
        f.request = plan_.channels[i];
        const char* name = reader_.get_channel_name(int(i), &f.subchannel);
        f.name = name != nullptr ? name : "";
    }
    last_row_.assign(facts_.size(), -1);
    rows_.assign(facts_.size(), -1);
}

// A not-ready answer comes while a channel reader of the next file still
// decodes; it ends within moments.
template <class G>
int export_walker<G>::next(std::vector<entry_t*>* out) {
    constexpr int retries = 60000;  // one millisecond apart
    int st = VELK_DAQ_READER_NOT_READY;
    for (int i = 0; i < retries && st == VELK_DAQ_READER_NOT_READY; ++i) {
        if (i > 0) usleep(1000);
        st = reader_.get_data(nullptr, out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
    }
    return st;
}

template <class G>
void export_walker<G>::note_first(size_t ch, const header_t* h) {
    channel_facts& f = facts_[ch];
    f.seen = true;
    f.dtype = h->dtype;
    const velk_data_type_info* t = velk_data_type(h->dtype >> 16 != 0 ? h->dtype >> 16 : h->dtype);
    f.members = t != nullptr && t->channels > 0 ? t->channels : 1;
    float start = 0, inc = 0;
    int n = 0;
    bool failed;
    if constexpr (G::is_legacy)
        failed = get_spect_params_for_data_type_2009(h, &start, &inc, nullptr, &n, 0);
    else
        failed = get_spect_params_for_data_type_2010(h, &start, &inc, nullptr, &n, nullptr, nullptr, nullptr, 0);
    f.sampled = !failed;
    f.sampling_start = start;
    f.sampling_increment = inc;
}

// The entry whose number and time the event takes: the first channel it
// brought that is not a slow one (slow values carry the time of their
// update), else the first it brought, else the first listed.
template <class G>
const typename G::channel_entry* export_walker<G>::reference(const std::vector<entry_t*>& out) const {
    const entry_t* any = nullptr;
    for (size_t k = 0; k < out.size(); ++k) {
        if (chans_[k] < 0 || !reader_.is_updated(chans_[k])) continue;
        const auto* h = reinterpret_cast<const header_t*>(uintptr_t(out[k]->sbchdata[0].chhd));
        const velk_data_type_info* t = velk_data_type(h->dtype);
        if (t == nullptr || t->kind != VELK_KIND_SLOW) return out[k];
        if (any == nullptr) any = out[k];
    }
    return any != nullptr ? any : out.front();
}

// The block channel `ch` brought, as its next row (or a loss).
template <class G>
void export_walker<G>::add_row(size_t ch, const entry_t* e, export_sink& sink) {
    const auto* h = reinterpret_cast<const header_t*>(uintptr_t(e->sbchdata[0].chhd));
    const auto* data = reinterpret_cast<const unsigned char*>(uintptr_t(e->sbchdata[0].data));
    if (!facts_[ch].seen) note_first(ch, h);
    row_value v;
    std::string why;
    if (!describe_block(h->dtype, data, h->ldata - G::chan_header_size, facts_[ch].subchannel, &v, &why)) {
        sink.lose(ch, why);
        last_row_[ch] = -1;
        return;
    }
    last_row_[ch] = sink.add_row(ch, uint64_t(e->event_id.event_number), us_of(e->event_id.time), v);
}

// One event: the rows of the channels it brought, and its /events row,
// where a slow channel listed with its last value points at that row.
template <class G>
void export_walker<G>::take(const std::vector<entry_t*>& out, export_sink& sink) {
    chans_.clear();
    const std::vector<int32_t>& index = *reader_.get_request_indices();
    chans_.assign(index.begin(), index.end());
    const entry_t* ref = reference(out);
    rows_.assign(facts_.size(), -1);
    for (size_t k = 0; k < out.size(); ++k) {
        const int ch = chans_[k];
        if (ch < 0) continue;
        if (reader_.is_updated(ch)) add_row(size_t(ch), out[k], sink);
        rows_[size_t(ch)] = last_row_[size_t(ch)];
    }
    const int64_t time_us = us_of(ref->event_id.time);
    sink.add_event(uint64_t(ref->event_id.event_number), time_us, rows_);
    if (progress_.events == 0) progress_.first_us = time_us;
    progress_.time_us = time_us;
    ++progress_.events;
}

template <class G>
bool export_walker<G>::report(const export_sink& sink, bool force) {
    if (!q_.progress) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - reported_ < std::chrono::milliseconds(100)) return true;
    reported_ = now;
    progress_.bytes = sink.bytes();
    progress_.elapsed_s = std::chrono::duration<double>(now - began_).count();
    return q_.progress(progress_);
}

template <class G>
int export_walker<G>::walk(export_sink& sink) {
    std::vector<entry_t*> out;
    for (;;) {
        const int st = next(&out);
        if (st == VELK_DAQ_READER_OUT_OF_WINDOW) return VELK_EXPORT_OK;
        if (st != VELK_DAQ_READER_OK) {
            reader_failure f;
            reader_failed(reader_, st, "reading event " + std::to_string(progress_.events + 1), &f);
            res_->reader_status = st;
            return fail(VELK_EXPORT_READ, f.message);
        }
        if (!out.empty()) take(out, sink);
        if (!report(sink, false)) return fail(VELK_EXPORT_INTERRUPTED, "interrupted");
    }
}

// The files' dictionaries and descriptions, through a reader of the same
// generation asking one file at a time.
template <class G>
void export_walker<G>::describe_files() {
    reader_t probe;
    for (const std::string& file : res_->files) {
        int num = 0;
        if (probe.get_number_of_channels(file.c_str(), &num, 1) != 0) continue;
        for (int k = 0; k < num; ++k) {
            int n = 0;
            uint32_t ev = 0, dt = 0;
            const char* name = probe.get_channel_name(k, &n, &ev, &dt);
            if (name == nullptr || n <= 0) continue;
            for (channel_facts& f : facts_)
                if (f.name == name && (f.source_files.empty() || f.source_files.back() != file))
                    f.source_files.push_back(file);
        }
        for (const chan_descr_2010* d : *probe.get_descr_list())
            for (channel_facts& f : facts_)
                if (!f.described && f.name == std::string(d->daq_name, strnlen(d->daq_name, sizeof d->daq_name))) {
                    f.described = true;
                    f.units.assign(d->units, strnlen(d->units, sizeof d->units));
                    f.description.assign(d->prop_desc, strnlen(d->prop_desc, sizeof d->prop_desc));
                }
    }
}

template <class G>
root_facts export_walker<G>::root() const {
    root_facts r;
    r.generation = res_->generation;
    r.files = res_->files;
    if constexpr (G::is_legacy) {
        r.tolerance_us = 95000;
    } else {
        const time_stamp* t = reader_.get_time_diff();
        r.tolerance_us = us_of(*t);
    }
    return r;
}

template <class G>
int export_walker<G>::run(output_file& out, bool probing) {
    reader_failure f;
    if (!setup_reader(reader_, q_, plan_, &f)) {
        if (probing && (f.status == VELK_DAQ_READER_FILES_NOT_FOUND || f.status == VELK_DAQ_READER_BAD_FILE_FORMAT))
            return not_this_generation;
        res_->reader_status = f.status;
        return fail(VELK_EXPORT_READ, f.message);
    }
    learn_channels();
    for (int i = 0; i < reader_.get_number_of_files(); ++i) res_->files.push_back(reader_.get_file_name(i));
    describe_files();
    // The slicer drops a channel it finds in no file and goes on without it.
    for (const channel_facts& c : facts_) {
        if (!c.source_files.empty()) continue;
        res_->reader_status = VELK_DAQ_READER_NOT_FOUND;
        return fail(VELK_EXPORT_READ, "channel '" + c.request.text + "' is in none of the " +
                                          std::to_string(res_->files.size()) + " file(s) read");
    }
    began_ = reported_ = std::chrono::steady_clock::now();
    if (q_.start_us > 0 && q_.stop_us > 0) progress_.span_us = q_.stop_us - q_.start_us;
    else if (const double s = reader_.get_time_period_us(); s > 0) progress_.span_us = int64_t(s);
    std::vector<velk_export_loss> losses;
    {
        export_sink sink(out.create(), q_, plan_.channels);
        // A walk that fails or brings nothing still hands back why: the
        // reader's account so far.
        if (const int st = walk(sink); st != VELK_EXPORT_OK) {
            res_->losses = reader_losses(reader_, facts_);
            return st;
        }
        if (progress_.events == 0) {
            res_->losses = reader_losses(reader_, facts_);
            return fail(VELK_EXPORT_NO_DATA, "the request delivered no event");
        }
        if (!report(sink, true)) return fail(VELK_EXPORT_INTERRUPTED, "interrupted");
        res_->events = sink.events();
        res_->bytes = sink.bytes();
        for (size_t i = 0; i < facts_.size(); ++i) res_->rows.push_back(sink.rows(i));
        // The reader's buffers go before the last chunks of every channel
        // are written, all at once.
        const root_facts r = root();
        const std::vector<velk_export_loss> from_reader = reader_losses(reader_, facts_);
        reader_.clean_up();
        sink.finish(facts_, r, from_reader, &losses);
    }
    std::string why;
    if (!out.commit(&why)) return fail(VELK_EXPORT_WRITE, why);
    res_->losses = std::move(losses);
    if (!res_->losses.empty()) return fail(VELK_EXPORT_PARTIAL, std::to_string(res_->losses.size()) +
                                                                    " kind(s) of loss: the file's /losses lists them");
    return VELK_EXPORT_OK;
}

}  // namespace velk_export_detail
