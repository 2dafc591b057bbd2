// The fourth measurement of read_run: the run read through the reader, as
// an analysis program reads it (channels as text, files added, start, then
// get_data NEXT until the data are exhausted), with every delivered channel
// copied into the reader's result entries. Compared with slicer_pass it
// shows what the copies cost.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "run_passes.h"
#include "velk_daq_reader_t.h"

namespace velk_bench {

template <class G>
int open_reader(velk_daq_reader_t<G>& r, const prepared_run& run, const std::vector<requested_channel>& req,
                int synch, int debug) {
    // The cached run may have been written a moment ago.
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    r.set_debug(debug);
    r.set_data_dir("");
    int rc = r.set_synch_mode(synch);
    typename G::time_id step{};  // one event period per step, as slicer_pass
    step.event_number = 1;
    step.time = velk_us(int64_t(run.period_us)).stamp();
    if (rc == 0) rc = r.set_period(&step);
    for (const requested_channel& c : req) {
        daq_channel_entry e{c.subchan >= 0 ? c.name + ":" + std::to_string(c.subchan) : c.name, {}};
        if (rc == 0) rc = r.add_channel(&e);
    }
    for (const std::string& f : run.files)
        if (rc == 0) rc = r.add_file(f.c_str(), true);
    return rc;
}

template <class G>
pass_figures reader_pass(const prepared_run& run, const std::vector<requested_channel>& req, int synch, int debug) {
    velk_daq_reader_t<G> r;
    int rc = open_reader(r, run, req, synch, debug);
    // The reader counts the events without any channel itself.
    pass_figures f = timed_walk<G>(r, run, rc, [](const velk_daq_reader_t<G>& rd, pass_figures& p) {
        p.empty += static_cast<uint64_t>(rd.get_number_of_empty_events());
    });
    f.complete = f.end_status == VELK_DAQ_READER_OUT_OF_WINDOW && f.events == run.expected_events;
    return f;
}

}  // namespace velk_bench
