#include "reader_handle.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>

#include "status_error.h"
#include "velk_daq_reader.h"
#include "velk_daq_reader_2010.h"
#include "velk_daq_reader_2024.h"
#include "velk_daq_reader_records.h"
#include "velk_generation.h"
#include "velk_us.h"

namespace velk_py {

namespace {

// Slow-data blocks are keyed by the property name at the start of their data.
template <class G>
bool keyed_by_property(uint32_t dtype) {
    const uint32_t t = dtype & 0xffffu;
    if constexpr (G::is_legacy) return t == G::upd_type;
    return t == G::upd_type || t == G::bor_type || t == G::eor_type;
}

template <class Id>
Id time_id_of(int64_t us) {
    return velk_us(us).id<Id>();
}

template <size_t N>
void copy_text(char (&dst)[N], const std::string& s) {
    // Clearing the field first and copying at most N - 1 bytes keeps the text terminated; a longer
    // one is cut, so with N = 4 "ABCDE" becomes "ABC".
    std::memset(dst, 0, N);
    std::memcpy(dst, s.data(), std::min(s.size(), N - 1));
}

// A not-ready answer is passed on by the slicer while a channel reader of
// the next file still decodes; it ends within moments.
constexpr int not_ready_retries = 60000;  // one millisecond apart

}  // namespace

template <class G>
struct reader_handle<G>::impl {
    using reader_t = velk_daq_reader_t<G>;
    using time_id = typename G::time_id;

    reader_t r;
    std::map<std::string, int, std::less<>> index_of;  // "NAME" or "NAME:SUB" to request position
    std::vector<int> position_of;                      // the reader's request index to request position
    std::vector<int> subchan;
    std::vector<bool> seen;
    std::vector<time_id> last_id;
    bool started = false;
    int deferred = 0;  // init's answer once the files were found, given by start

    // The reader's last error adds to the status text only when it says
    // more (start appends the channels the slicer could not start).
    [[noreturn]] void fail(int st, const std::string& what) {
        const std::string last = r.get_last_error();
        raise_status(st, last.empty() || last == velk_daq_reader_status_text(st) ? what : what + " (" + last + ")");
    }
    void check(int st, const std::string& what) {
        if (st != 0) fail(st, what);
    }
    int request_index_of(int32_t reader_index) const;
    void add_channels(const read_request& q);
    void apply_settings(const read_request& q);
    void resolve_request(const read_request& q);
    void map_positions();
};

// Once, after start: the reader's request index of each of its channels
// to the request position the keys give it (the reader holds a repeated
// request once). The one place that reads channel texts back.
template <class G>
void reader_handle<G>::impl::map_positions() {
    position_of.clear();
    for (int k = 0; k < r.get_number_of_channels(); ++k) {
        int sub = -1;
        const char* name = r.get_channel_name(k, &sub);
        const auto it = index_of.find(sub < 0 ? std::string(name) : std::string(name) + ":" + std::to_string(sub));
        position_of.push_back(it == index_of.end() ? -1 : it->second);
    }
}

// The request position of a delivered entry, from the request index the
// reader handed with it; -1 for none.
template <class G>
int reader_handle<G>::impl::request_index_of(int32_t reader_index) const {
    return reader_index >= 0 && size_t(reader_index) < position_of.size() ? position_of[size_t(reader_index)] : -1;
}

template <class G>
void reader_handle<G>::impl::add_channels(const read_request& q) {
    for (size_t i = 0; i < q.channels.size(); ++i) {
        daq_channel_entry c{};
        c.name = q.channels[i];
        check(r.add_channel(&c), "channel '" + q.channels[i] + "'");
    }
}

template <class G>
void reader_handle<G>::impl::apply_settings(const read_request& q) {
    check(r.set_synch_mode(q.synch), "synchronisation mode");
    if (q.tolerance_us >= 0) {
        if constexpr (G::is_legacy) {
            raise_status(VELK_DAQ_READER_INV_PARAM, "the legacy reader has a fixed time tolerance");
        } else {
            time_stamp ts = velk_us(q.tolerance_us).stamp();
            r.set_time_diff(&ts);
        }
    }
    if (q.step_events >= 0 || q.step_us >= 0) {
        time_id step = *r.get_period();
        if (q.step_events >= 0) step.event_number = decltype(step.event_number)(q.step_events);
        if (q.step_us >= 0) step.time = time_id_of<time_id>(q.step_us).time;
        check(r.set_period(&step), "event step");
    }
    if (q.start_us > 0) {
        time_id s = time_id_of<time_id>(q.start_us);
        check(r.set_start_point(&s), "start time");
    }
    if (q.stop_us > 0) {
        time_id s = time_id_of<time_id>(q.stop_us);
        check(r.set_stop_point(&s), "stop time");
    }
}

// Experiment and window, or runs: the reader's init finds the files (run
// catalogue, else a scan of the data directory).
template <class G>
void reader_handle<G>::impl::resolve_request(const read_request& q) {
    typename G::request rq{};
    rq.start_time = q.start_us > 0 ? time_id_of<time_id>(q.start_us) : time_id{};
    rq.stop_time = q.stop_us > 0 ? time_id_of<time_id>(q.stop_us) : time_id{};
    rq.run_first = q.run_first;
    rq.run_last = q.run_last;
    copy_text(rq.exp_name, q.exp.empty() ? std::string(r.get_experiment()) : q.exp);
    copy_text(rq.stream_name, q.stream.empty() ? std::string(r.get_stream()) : q.stream);
    rq.cdir = q.catalogue.empty() ? std::string(r.get_catalog_dir()) : q.catalogue;
    rq.ddir = q.data_dir.empty() ? std::string(r.get_data_dir()) : q.data_dir;
    rq.period = *r.get_period();
    if constexpr (G::is_legacy) {
        if (q.tolerance_us >= 0) raise_status(VELK_DAQ_READER_INV_PARAM, "the legacy reader has a fixed time tolerance");
        rq.time_diff = time_stamp{0, 95000};  // the legacy reader's own, which it has no getter for
    } else {
        rq.time_diff = q.tolerance_us >= 0 ? velk_us(q.tolerance_us).stamp() : *r.get_time_diff();
    }
    if (q.step_events >= 0) rq.period.event_number = decltype(rq.period.event_number)(q.step_events);
    if (q.step_us >= 0) rq.period.time = time_id_of<time_id>(q.step_us).time;
    rq.synch_mode = q.synch;
    std::vector<daq_channel_entry> chans(q.channels.size());
    std::vector<daq_channel_entry*> list;
    for (size_t i = 0; i < q.channels.size(); ++i) {
        chans[i].name = q.channels[i];
        list.push_back(&chans[i]);
    }
    // The files are found before the first one is checked (its format, the
    // channels): that failure waits for start, so that the caller can first
    // say which file is of another generation or which channel is in none.
    const int st = r.init(&rq, &list);
    if (st != 0 && r.get_number_of_files() > 0) {
        deferred = st;
        return;
    }
    check(st, "resolving the request");
}

template <class G>
reader_handle<G>::reader_handle(const read_request& q) : p_(new impl) {
    for (size_t i = 0; i < q.keys.size(); ++i) p_->index_of[q.keys[i]] = int(i);
    for (const std::string& k : q.keys) {
        const size_t colon = k.find(':');
        p_->subchan.push_back(colon == std::string::npos ? -1 : std::stoi(k.substr(colon + 1)));
    }
    p_->seen.assign(q.keys.size(), false);
    p_->last_id.assign(q.keys.size(), typename impl::time_id{});
    if constexpr (!G::is_legacy) p_->r.set_close_time_rule(!q.ignore_close_time);
    if (q.by_request) {
        p_->resolve_request(q);
    } else {
        p_->add_channels(q);
        p_->apply_settings(q);
        for (const std::string& f : q.files) p_->check(p_->r.add_file(f.c_str(), true), "file '" + f + "'");
    }
}

template <class G>
std::vector<std::string> reader_handle<G>::files() const {
    std::vector<std::string> out;
    for (int i = 0; i < p_->r.get_number_of_files(); ++i) out.emplace_back(p_->r.get_file_name(i));
    return out;
}

template <class G>
void reader_handle<G>::start() {
    p_->check(p_->deferred, "resolving the request");
    p_->check(p_->r.start(), "starting the reader");
    p_->map_positions();
    p_->started = true;
}

// Defined here, where impl is a complete type, as the unique_ptr member needs for deleting it.
template <class G>
reader_handle<G>::~reader_handle() {
    close();
}

template <class G>
void reader_handle<G>::close() {
    if (p_ && p_->started) p_->r.clean_up();
    if (p_) p_->started = false;
}

template <class G>
double reader_handle<G>::period_us() {
    return p_->r.get_time_period_us();
}

template <class G>
std::vector<velk_daq_reader_loss> reader_handle<G>::losses() {
    return *p_->r.get_losses();
}

template <class G>
bool reader_handle<G>::next_event(delivered_event* ev) {
    if (!p_->started) raise_status(VELK_DAQ_READER_NOT_INIT, "the reader is closed");
    std::vector<typename G::channel_entry*> out;
    int st = VELK_DAQ_READER_NOT_READY;
    for (int i = 0; i < not_ready_retries && st == VELK_DAQ_READER_NOT_READY; ++i) {
        if (i > 0) usleep(1000);
        st = p_->r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
    }
    if (st == VELK_DAQ_READER_OUT_OF_WINDOW) return false;
    if (st != VELK_DAQ_READER_OK) raise_status(st, "reading the next event");
    ev->channels.clear();
    const typename G::channel_entry* ref = nullptr;  // first updated fast channel, else first updated
    const typename G::channel_entry* any = nullptr;
    const std::vector<int32_t>& requests = *p_->r.get_request_indices();
    for (size_t k = 0; k < out.size(); ++k) {
        const auto* e = out[k];
        const auto* h = reinterpret_cast<const typename G::chan_header*>(uintptr_t(e->sbchdata[0].chhd));
        const auto* data = reinterpret_cast<const unsigned char*>(uintptr_t(e->sbchdata[0].data));
        if (h == nullptr || data == nullptr || h->ldata < G::chan_header_size) continue;
        const uint64_t len = h->ldata - G::chan_header_size;
        const bool by_property = keyed_by_property<G>(h->dtype);
        const int idx = p_->request_index_of(requests.at(k));
        if (idx < 0) continue;
        // A slow channel's last value comes again with the same identifier.
        const bool updated = !p_->seen[idx] || p_->last_id[idx].event_number != e->event_id.event_number ||
                             std::memcmp(&p_->last_id[idx].time, &e->event_id.time, sizeof(time_stamp)) != 0;
        p_->seen[idx] = true;
        p_->last_id[idx] = e->event_id;
        if (any == nullptr) any = e;
        if (updated && ref == nullptr && !by_property) ref = e;
        ev->channels.push_back({idx, updated, uint64_t(e->event_id.event_number), to_us(e->event_id.time),
                                describe_block(h->dtype, data, len, p_->subchan[idx]), h->ldata});
    }
    if (ref == nullptr) ref = any;
    ev->number = ref != nullptr ? uint64_t(ref->event_id.event_number) : 0;
    ev->time_us = ref != nullptr ? to_us(ref->event_id.time) : 0;
    return true;
}

// The member definitions are visible only here, so each generation the binding uses has to be
// instantiated in this list.
template class reader_handle<velk_gen_legacy>;
template class reader_handle<velk_gen_2010>;
template class reader_handle<velk_gen_2024>;

}  // namespace velk_py

