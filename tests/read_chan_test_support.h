// Shared pieces of the channel reader tests: a written file with a loaded
// table set, starting a reader and waiting for its master signal (bounded,
// so that a lost signal fails the test instead of hanging it), and typed
// views of decoded entries.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_dirs.h"
#include "velk_daq_read_chan.h"
#include "velk_daq_read_chan_2010.h"
#include "velk_daq_read_chan_2024.h"
#include "generation_of.h"
#include "velk_writer.h"

namespace rc_test {

using velk_test::channel_spec;
using velk_test::compression;
using velk_test::run_spec;

using all_generations = ::testing::Types<velk_gen_legacy, velk_gen_2010, velk_gen_2024>;

inline channel_spec chan(const std::string& name, int type, compression comp = compression::plain) {
    return velk_test::make_channel(name, type, comp);
}

// One written file and a table set loaded on it (for all channels, or for
// the listed ones).
template <class G>
struct loaded_file {
    velk_test::temp_dir dir;
    run_spec run;
    velk_test::file_layout layout;
    velk_file_get_tables_t<G> set;

    explicit loaded_file(const std::vector<channel_spec>& chans, int events = 10) {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.events_per_file = events;
        run.channels = chans;
        std::vector<velk_test::file_layout> l;
        velk_test::write_run(run, &l);
        layout = l.at(0);
    }
    ~loaded_file() { set.clean_up(); }
    int load(const std::vector<std::string>* list = nullptr, int d_mode = 0) {
        return set.get_all_tables(layout.path, d_mode, list);
    }
    const velk_test::channel_layout& channel(const std::string& name) const { return *layout.channel(name); }
    size_t column(const std::string& name) const { return layout.channel(name) - layout.channels.data(); }
};

// Waits for the master signal of `start`; false when none came in time.
inline bool wait_master(pthread_mutex_t* m, pthread_cond_t* c, int* n, int seconds = 60) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += seconds;
    pthread_mutex_lock(m);
    int rc = 0;
    while (*n == 0 && rc == 0) rc = pthread_cond_timedwait(c, m, &until);
    const bool got = *n != 0;
    *n = 0;
    pthread_mutex_unlock(m);
    return got;
}

// Starts `r` and waits for its signal; the start result, or 99 when the
// signal never came.
template <class R>
int start_and_wait(R& r) {
    pthread_mutex_t* m = nullptr;
    pthread_cond_t* c = nullptr;
    int* n = nullptr;
    const int rc = r.start(&m, &c, &n);
    return wait_master(m, c, n) ? rc : 99;
}

template <class G>
const typename G::chan_header* header_of(const typename G::channel_entry* e) {
    return reinterpret_cast<const typename G::chan_header*>(uintptr_t(e->sbchdata[0].chhd));
}

template <class G>
const unsigned char* data_of(const typename G::channel_entry* e) {
    return reinterpret_cast<const unsigned char*>(uintptr_t(e->sbchdata[0].data));
}

template <class T>
T value_at(const unsigned char* data, size_t i) {
    T v;
    memcpy(&v, data + i * sizeof(T), sizeof(T));
    return v;
}

// A step of one event of the writer's default period (0.1 s), as the slicer
// sets it.
template <class R>
void step_one_event(R& r) {
    typename R::time_id s{};
    s.event_number = 1;
    s.time = time_stamp{0, 100000};
    r.set_step(&s);
}

// Event numbers met by FIRST and then NEXT without identifier, until the
// reader answers anything but OK (that answer goes to *last_status).
template <class R>
std::vector<uint64_t> walk_forward(R& r, int* last_status = nullptr) {
    std::vector<uint64_t> seen;
    typename R::channel_entry* e = nullptr;
    int st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST);
    while (st == 0 && seen.size() < 100000) {
        seen.push_back(e->event_id.event_number);
        st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT);
    }
    if (last_status != nullptr) *last_status = st;
    return seen;
}

// Looks event `e` up by number (CUR); the entry or null.
template <class R>
typename R::channel_entry* by_number(R& r, uint64_t e) {
    typename R::time_id id{};
    id.event_number = static_cast<typename R::event_number_t>(e);
    typename R::channel_entry* res = nullptr;
    return r.get_chan_data(&id, &res, VELK_DAQ_READ_CHAN_EVENT_CUR) == 0 ? res : nullptr;
}

// What a lookup answered: its status and the entry handed out, by its
// identifier and first value (which tells entries with the same identifier
// apart); zero without an entry.
struct lookup_answer {
    int status = 0;
    uint64_t number = 0;
    uint32_t timeup = 0, timelow = 0;
    float first_value = 0;
    bool operator==(const lookup_answer& o) const {
        return status == o.status && number == o.number && timeup == o.timeup && timelow == o.timelow &&
               memcmp(&first_value, &o.first_value, sizeof first_value) == 0;
    }
};

template <class G>
lookup_answer answer_of(int status, const typename G::channel_entry* e) {
    if (e == nullptr) return {status};
    return {status, uint64_t(e->event_id.event_number), e->event_id.time.timeup, e->event_id.time.timelow,
            value_at<float>(data_of<G>(e), 0)};
}

// ------------------------------------------------------------ damage -----

template <class G>
using damage_fn = std::function<void(const velk_test::file_layout&)>;

// Sets the event number in every copy of event e's header.
template <class G>
void renumber(const velk_test::file_layout& f, uint64_t e, uint64_t number) {
    const uint64_t at = offsetof(typename G::event_header, event_number);
    for (const velk_test::record_layout& rec : f.records) {
        if (rec.event != e) continue;
        if constexpr (sizeof(typename G::event_number_t) == 8)
            velk_test::poke_be64(f.path, int64_t(rec.evhd + at), number);
        else
            velk_test::poke_be32(f.path, int64_t(rec.evhd + at), uint32_t(number));
    }
}

template <class G>
struct damage_case {
    const char* name;
    damage_fn<G> apply;
};

// A file of n events of channel A intact, with events given up (the first
// but one, two in a row, the last), with duplicate or disordered numbers,
// and both; the places scale with n (those named for 24 events).
template <class G>
std::vector<damage_case<G>> damages(uint64_t n) {
    const auto at = [n](uint64_t k) { return k * n / 24; };
    const auto skip = [](size_t e) {
        return [e](const velk_test::file_layout& f) {
            velk_test::set_ecpt_entry(f, 0, e, velk_test::ecpt_field::chhd, 0x7ffffff0u);
        };
    };
    return {
        {"intact", [](const velk_test::file_layout&) {}},
        {"events given up",
         [=](const velk_test::file_layout& f) { skip(1)(f), skip(at(7))(f), skip(at(7) + 1)(f), skip(n - 1)(f); }},
        {"duplicate number",
         [=](const velk_test::file_layout& f) { renumber<G>(f, at(9), at(8)), renumber<G>(f, at(15), at(14)); }},
        {"disordered numbers",
         [=](const velk_test::file_layout& f) { renumber<G>(f, at(5), at(90)), renumber<G>(f, at(12), at(3)); }},
        {"given up and disordered", [=](const velk_test::file_layout& f) { skip(at(4))(f), renumber<G>(f, at(6), at(2)); }},
    };
}

}  // namespace rc_test
