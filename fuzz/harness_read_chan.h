// Harness of the channel-reader target: on a successful load of the input's
// file (harness_tables.h), one channel reader per dictionary channel, all
// started at once; each is waited for, walked with NEXT from FIRST and PREV
// from LAST, asked again for every entry it handed out, and cleaned.
//
// Invariants: start gives a reader status and signals its master; every
// entry handed out is finished and consistent (header copies present, the
// identifier equal to the decoded event header, a channel block of exactly
// ldata bytes with the data right behind the header, the unused slots
// empty); a search by an entry's event number finds that number; walks end
// within the number of entries; clean leaves a reader that refuses lookups.
#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "harness_tables.h"
#include "velk_daq_read_chan_t.h"

namespace velk_fuzz {

// More channels than this in one file are not read: each reader has up to
// ten threads.
inline constexpr int max_fuzz_readers = 16;
inline constexpr int master_wait_seconds = 30;

template <class G>
const char* check_entry(const typename G::channel_entry* e) {
    const uint64_t evhd = e->sbchdata[0].evhd, sbhd = e->sbchdata[0].sbhd;
    const uint64_t chhd = e->sbchdata[0].chhd, data = e->sbchdata[0].data;
    if (e->event_id.event_number == G::unfinished_event) return "unfinished entry handed out";
    if (evhd == 0 || sbhd == 0) return "entry without its header copies";
    const auto* eh = reinterpret_cast<const typename G::event_header*>(uintptr_t(evhd));
    if (!heap_block_is(eh, sizeof *eh)) return "event header copy of the wrong size";
    if (!heap_block_is(reinterpret_cast<const void*>(uintptr_t(sbhd)), sizeof(typename G::serv_block_head)))
        return "server-block header copy of the wrong size";
    if (eh->event_number != e->event_id.event_number || eh->event_time.timeup != e->event_id.time.timeup ||
        eh->event_time.timelow != e->event_id.time.timelow)
        return "entry identifier differs from its event header";
    for (int i = 1; i < 8; ++i)
        if (e->sbchdata[i].evhd || e->sbchdata[i].sbhd || e->sbchdata[i].chhd || e->sbchdata[i].data)
            return "unused entry slot filled";
    if (chhd == 0) return data == 0 ? nullptr : "data without a channel block";
    const auto* h = reinterpret_cast<const typename G::chan_header*>(uintptr_t(chhd));
    if (data != chhd + G::chan_header_size) return "data not right behind the channel header";
    if (h->ldata < G::chan_header_size) return "channel block shorter than its header";
    if (!heap_block_is(h, h->ldata)) return "channel block is not ldata bytes long";
    touch(h, h->ldata);
    return nullptr;
}

template <class G>
class fuzz_reader {
public:
    using reader = velk_daq_read_chan_t<G>;
    using entry = typename G::channel_entry;

    fuzz_reader(velk_file_get_tables_t<G>* s, const std::string& name, const file_input& in)
        : r_(s, name.c_str(), in.subchan) {
        r_.set_number_of_threads(in.threads != 0 ? in.threads : 1);  // one decode thread keeps the target fast
        r_.set_by_time_fix(in.by_time_fix);
    }

    const char* start() {
        const int st = r_.start(&mmx_, &mcond_, &mcnt_);
        if (st != 0 && st != -4 && st != -5 && st != -6) return "start result is not a reader status";
        if (mmx_ == nullptr || mcond_ == nullptr || mcnt_ == nullptr) return "start gave no master signal";
        return nullptr;
    }

    const char* wait() {
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += master_wait_seconds;
        pthread_mutex_lock(mmx_);
        int rc = 0;
        while (*mcnt_ == 0 && rc == 0) rc = pthread_cond_timedwait(mcond_, mmx_, &until);
        const bool signalled = *mcnt_ != 0;
        *mcnt_ = 0;
        pthread_mutex_unlock(mmx_);
        return signalled ? nullptr : "master never signalled";
    }

    // From `from` one way until the reader says no more; at most one entry
    // more than it holds: an entry handed out twice means the walk goes round
    // for ever.
    const char* walk(int from, int step) {
        entry* e = nullptr;
        int st = r_.get_chan_data(nullptr, &e, from);
        for (int n = 0; st == 0; ++n) {
            if (n >= r_.out_total) return step > 0 ? "NEXT walk does not end" : "PREV walk does not end";
            if (const char* f = check_entry<G>(e)) return f;
            seen_.push_back(e->event_id);
            st = r_.get_chan_data(nullptr, &e, step);
        }
        return nullptr;
    }

    const char* revisit() {
        for (typename G::time_id id : seen_) {
            if (id.event_number == 0) continue;  // such an entry is found by time
            entry* e = nullptr;
            if (r_.get_chan_data(&id, &e, VELK_DAQ_READ_CHAN_EVENT_CUR) != 0) continue;
            if (const char* f = check_entry<G>(e)) return f;
            if (e->event_id.event_number != id.event_number) return "CUR by event number found another number";
        }
        return nullptr;
    }

    const char* clean() {
        r_.clean();
        r_.clean_descr();
        entry* e = nullptr;
        if (r_.out_total != 0) return "cleaned reader keeps entries";
        if (r_.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST) != -4) return "cleaned reader answers";
        return nullptr;
    }

private:
    reader r_;
    pthread_mutex_t* mmx_ = nullptr;
    pthread_cond_t* mcond_ = nullptr;
    int* mcnt_ = nullptr;
    std::vector<typename G::time_id> seen_;
};

// The names of the dictionary, cut at their field's end.
template <class G>
std::vector<std::string> dictionary_names(velk_file_get_tables_t<G>& s) {
    const auto* cdt = s.get_cdt_table();
    const int n = std::min(velk_dictionary_size(cdt), max_fuzz_readers);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const char* c = cdt->channel_entry[i].chan_name;
        names.emplace_back(c, strnlen(c, sizeof cdt->channel_entry[i].chan_name));
    }
    return names;
}

template <class G>
const char* read_every_channel(velk_file_get_tables_t<G>& s, const file_input& in) {
    std::vector<std::unique_ptr<fuzz_reader<G>>> readers;
    for (const std::string& name : dictionary_names(s))
        readers.push_back(std::make_unique<fuzz_reader<G>>(&s, name, in));
    const char* fault = nullptr;
    for (auto& r : readers)
        if (const char* f = r->start(); f && !fault) fault = f;
    for (auto& r : readers) {
        if (const char* f = r->wait(); f && !fault) fault = f;
        if (fault) continue;
        fault = r->walk(VELK_DAQ_READ_CHAN_EVENT_FIRST, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        if (!fault) fault = r->walk(VELK_DAQ_READ_CHAN_EVENT_LAST, VELK_DAQ_READ_CHAN_EVENT_PREV);
        if (!fault) fault = r->revisit();
    }
    for (auto& r : readers)  // every reader is cleaned before the set is
        if (const char* f = r->clean(); f && !fault) fault = f;
    return fault;
}

inline const char* fuzz_read_chan_one(const uint8_t* data, size_t size) {
    file_input in;
    if (!split_file_input(data, size, &in)) return nullptr;
    return with_generation(in, [&](auto g) {
        using G = decltype(g);
        return load_file_input<G>(in, [&](velk_file_get_tables_t<G>& s) { return read_every_channel(s, in); });
    });
}

}  // namespace velk_fuzz
