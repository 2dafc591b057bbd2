// The slice pass of read_run (--slices K): the run cut into K windows of
// equal length in time, each read by a reader of its own made for it, as a
// task of a scale-out reads its slice (velkdaq.dask): the channels as text,
// the files that the window touches, the window set, start, get_data to the
// end, clean_up, all in this process one slice after the other (the decode
// pool and the recycled memory warm, as in a worker process). A slice's
// start-up is its wall time beyond its share of the whole run's reader pass
// (that pass's wall time over all events times the slice's events).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "reader_pass.h"
#include "run_setup.h"

namespace velk_bench {

struct slice_figures {
    double setup_s = 0;  // the reader made, channels, settings and files given
    double start_s = 0;  // start
    double first_s = 0;  // start to the first get_data
    double clean_s = 0;  // clean_up after the end of the data
    double wall_s = 0;   // making the reader to its clean_up
    uint64_t events = 0;
    bool complete = false;  // the end of the data came, and events
};

// The files the window [t0, t1] (µs) touches: a file's events lie from its
// first to the next file's first.
inline std::vector<std::string> files_touched(const prepared_run& run, const velk_test::run_spec& spec, uint64_t t0,
                                              uint64_t t1) {
    std::vector<std::string> out;
    const uint64_t per = uint64_t(spec.events_per_file) * run.period_us;
    const uint64_t first = uint64_t(spec.start_time) * 1000000;
    for (size_t f = 0; f < run.files.size(); ++f) {
        const uint64_t a = first + f * per, b = a + per;
        if (a <= t1 && t0 < b) out.push_back(run.files[f]);
    }
    return out;
}

template <class G>
slice_figures slice_read(const prepared_run& run, const velk_test::run_spec& spec,
                         const std::vector<requested_channel>& req, int synch, uint64_t t0, uint64_t t1) {
    using time_id = typename G::time_id;
    const auto at = [](uint64_t us) {
        time_id id{};
        id.time = time_stamp{uint32_t(us / 1000000), uint32_t(us % 1000000)};
        return id;
    };
    slice_figures f;
    const clocks c0 = now_clocks();
    velk_daq_reader_t<G> r;
    prepared_run part = run;
    part.files = files_touched(run, spec, t0, t1);
    int rc = open_reader(r, part, req, synch, 0);
    const time_id a = at(t0), b = at(t1);
    if (rc == 0) rc = r.set_start_point(&a);
    if (rc == 0) rc = r.set_stop_point(&b);
    double t = now_wall();
    f.setup_s = t - c0.wall;
    if (rc == 0) rc = r.start();
    f.start_s = now_wall() - t;
    std::vector<typename G::channel_entry*> res;
    for (uint64_t calls = 0; rc == 0 && calls < 2 * run.expected_events + 1000; ++calls) {
        rc = r.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        if (calls == 0) f.first_s = now_wall() - t - f.start_s;
        if (rc == 0 && !res.empty()) ++f.events;
    }
    f.complete = rc == VELK_DAQ_READER_OUT_OF_WINDOW && f.events > 0;
    t = now_wall();
    r.clean_up();
    f.clean_s = now_wall() - t;
    f.wall_s = now_wall() - c0.wall;
    return f;
}

// K slices tiling the run's events.
template <class G>
std::vector<slice_figures> slice_pass(const prepared_run& run, const velk_test::run_spec& spec,
                                      const std::vector<requested_channel>& req, int synch, int k) {
    std::vector<slice_figures> out;
    const uint64_t n = run.expected_events, first = uint64_t(spec.start_time) * 1000000;
    for (int i = 0; i < k; ++i) {
        const uint64_t e0 = n * uint64_t(i) / uint64_t(k), e1 = n * uint64_t(i + 1) / uint64_t(k);
        out.push_back(slice_read<G>(run, spec, req, synch, first + e0 * run.period_us,
                                    first + (e1 - 1) * run.period_us));
    }
    return out;
}

}  // namespace velk_bench
