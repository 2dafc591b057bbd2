// Shared pieces of the reader tests: a run written by the test writer, a
// clock that makes freshly written files count as closed, a reader of each
// generation, and a record of what get_data delivered.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "generation_of.h"
#include "slicer_test_support.h"
#include "reader_impl.h"
#include "reader_seams.h"
#include "test_dirs.h"
#include "velk_daq_reader.h"
#include "velk_daq_reader_2010.h"
#include "velk_daq_reader_2024.h"
#include "velk_writer.h"

// The reader's internals as the tests see them.
struct velk_reader_test_access {
    template <class G>
    static const auto& results(const velk_daq_reader_t<G>& r) { return r.results; }
    template <class G>
    static const auto& name_map(const velk_daq_reader_t<G>& r) { return r.chan_name_map; }
    // Lends e to its result entry, as get_data does.
    template <class G>
    static void deliver(velk_daq_reader_t<G>& r, typename G::channel_entry* e) {
        r.impl->walk.deliver_all(r.impl->targets(), {e}, &r.current_event_id);
    }
    // Every lent entry copied into its result entry, as when the slicer
    // releases channel readers whose memory cannot be kept; deliver_all's
    // code for it.
    template <class G>
    static int copy_out(velk_daq_reader_t<G>& r) {
        r.impl->walk.release_out(
            r.impl->targets(), [](const typename G::channel_entry*) { return true; },
            [](const typename G::channel_entry*, std::vector<velk_block_hold>*) { return false; });
        return r.impl->walk.deliver_all(r.impl->targets(), {}, &r.current_event_id);
    }
    // What get_data lists after its deliveries.
    template <class G>
    static void list_out(velk_daq_reader_t<G>& r, std::vector<typename G::channel_entry*>* out) {
        out->clear();
        r.impl->walk.list_out(r.results, out);
    }
    template <class G>
    static int check_request(velk_daq_reader_t<G>& r) { return r.check_request(); }
    template <class G>
    static auto& tables(velk_daq_reader_t<G>& r) { return r.get_tables; }
    template <class G>
    static const auto& chans(const velk_daq_reader_t<G>& r) { return r.chans; }
    template <class G>
    static const auto& files(const velk_daq_reader_t<G>& r) { return r.files; }
    template <class G>
    static bool from_catalogue(const velk_daq_reader_t<G>& r) { return r.found_from_run_catalogue; }

};

namespace reader_test {

using slicer_test::chan;
using slicer_test::gen_names;
using slicer_test::Generations;

// The close-time rule sees a clock `ahead` seconds in the future.
class clock_shift {
public:
    explicit clock_shift(time_t ahead) {
        offset() = ahead;
        velk_reader_seam::set_clock([] { return time(nullptr) + offset(); });
    }
    ~clock_shift() { velk_reader_seam::set_clock(nullptr); }
    clock_shift(const clock_shift&) = delete;
    clock_shift& operator=(const clock_shift&) = delete;

private:
    static time_t& offset() {
        static time_t v = 0;
        return v;
    }
};

// One get_data call.
struct delivered {
    int status = 0;
    std::vector<std::string> names;  // chname of each out entry
    std::vector<uint64_t> events;    // event number of each out entry
    std::vector<int> updated;        // `updated` of each out entry's result
    std::vector<std::string> owners; // the channel asked for whose result each out entry is
    std::vector<int32_t> requests;   // the reader's request index of each out entry
};

template <class G>
struct fixture {
    using reader_t = velk_daq_reader_t<G>;
    using entry_t = typename G::channel_entry;
    using header_t = typename G::chan_header;
    using time_id = typename G::time_id;

    clock_shift clock{3600};
    velk_test::temp_dir dir;
    velk_test::run_spec run;
    std::vector<std::string> files;
    reader_t r;

    fixture() {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
    }

    void write(int nfiles, int events_per_file, std::vector<velk_test::channel_spec> channels) {
        run.files = nfiles;
        run.events_per_file = events_per_file;
        run.channels = std::move(channels);
        files = velk_test::write_run(run);
    }
    int add_channel(const std::string& text) {
        daq_channel_entry c{text, {}};
        return r.add_channel(&c);
    }
    // Every written file, then the channels, then start.
    int open(const std::vector<std::string>& texts) {
        for (const std::string& f : files)
            if (r.add_file(f.c_str(), true) != 0) return -100;
        for (const std::string& t : texts)
            if (add_channel(t) != 0) return -101;
        return r.start();
    }
    static std::string name_of(const entry_t* e) {
        const auto* h = reinterpret_cast<const header_t*>(e->sbchdata[0].chhd);
        return std::string(h->chname, strnlen(h->chname, sizeof h->chname));
    }
    std::string owner_of(const entry_t* e) const {
        for (const auto* res : velk_reader_test_access::results(r))
            if (&res->res == e) return res->chan.name;
        return "?";
    }
    int updated_of(const entry_t* e) const {
        for (const auto* res : velk_reader_test_access::results(r))
            if (&res->res == e) return res->updated;
        return -1;
    }
    delivered fetch(int op = VELK_DAQ_READ_CHAN_EVENT_NEXT, time_id* id = nullptr) {
        delivered d;
        std::vector<entry_t*> out;
        d.status = r.get_data(id, &out, op);
        d.requests = *r.get_request_indices();
        for (const entry_t* e : out) {
            d.names.push_back(name_of(e));
            d.events.push_back(e->event_id.event_number);
            d.updated.push_back(updated_of(e));
            d.owners.push_back(owner_of(e));
        }
        return d;
    }
    // get_data until it answers nonzero; the last element is that answer.
    std::vector<delivered> walk(int limit = 1000) {
        std::vector<delivered> out;
        for (int k = 0; k < limit; ++k) {
            out.push_back(fetch());
            if (out.back().status != 0) break;
        }
        return out;
    }
};

}  // namespace reader_test
