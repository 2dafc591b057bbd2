// Shared pieces of the slicer tests: a run written by the test writer into a
// temporary directory, channel records, and a walk that records what every
// get_data call delivered.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "slicer_core.h"
#include "test_dirs.h"
#include "velk_daq_slicer.h"
#include "velk_daq_slicer_2010.h"
#include "velk_daq_slicer_2024.h"
#include "generation_of.h"
#include "velk_writer.h"

namespace slicer_test {

using Generations = ::testing::Types<velk_gen_legacy, velk_gen_2010, velk_gen_2024>;

struct gen_names {
    template <class G>
    static std::string GetName(int) {
        if constexpr (G::is_legacy) return "legacy";
        if constexpr (G::is_2010) return "g2010";
        return "g2024";
    }
};

inline velk_test::channel_spec chan(const char* name, int type = VELK_BLOCK_SPECT_FLOAT, int every = 1,
                                    int offset = 0,
                                    velk_test::compression comp = velk_test::compression::plain) {
    velk_test::channel_spec c = velk_test::make_channel(name, type, comp, every, 4);
    c.offset = offset;
    return c;
}

// What one get_data call delivered.
struct delivered {
    int status = 0;
    uint64_t event = 0;                 // current_event_id
    time_stamp time{};
    std::vector<std::string> names;     // channel of each entry, in result order
    std::vector<uint64_t> events;       // event number of each entry
    std::vector<float> first_sample;    // first float sample (float channels), else 0
    std::vector<std::string> blocks;    // each entry's decoded channel block (header and data)
};

// A slicer of generation G over a written run.
template <class G>
struct fixture {
    using slicer_t = velk_daq_slicer_t<G>;
    using param_t = typename G::chan_param;
    using time_id = typename G::time_id;

    velk_test::temp_dir dir;
    velk_test::run_spec run;
    std::vector<std::string> files;
    std::vector<velk_test::file_layout> layouts;
    std::vector<param_t> params;
    std::vector<param_t*> ptrs;
    slicer_t s;

    fixture() {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
    }
    ~fixture() { s.clean_up(); }

    void write(int nfiles, int events_per_file, std::vector<velk_test::channel_spec> channels) {
        run.files = nfiles;
        run.events_per_file = events_per_file;
        run.channels = std::move(channels);
        layouts.clear();
        files = velk_test::write_run(run, &layouts);
    }
    // The request: these channel names, in this order; "NAME:k" asks for
    // subchannel k.
    void request(std::vector<std::string> names) {
        params.assign(names.size(), param_t{});
        ptrs.clear();
        for (size_t k = 0; k < names.size(); ++k) {
            const size_t colon = names[k].find(':');
            snprintf(params[k].name, sizeof(params[k].name), "%s", names[k].substr(0, colon).c_str());
            params[k].subchan = colon == std::string::npos ? -1 : std::stoi(names[k].substr(colon + 1));
        }
        for (param_t& p : params) ptrs.push_back(&p);
    }
    int init() {
        if constexpr (G::is_legacy)
            return s.init(files, &ptrs, 0);
        else
            return s.init(&files, &ptrs, 0);
    }
    int init_and_start() {
        const int r = init();
        return r != 0 ? r : s.start();
    }

    static std::string name_of(const typename G::channel_entry* e) {
        const auto* h = reinterpret_cast<const typename G::chan_header*>(e->sbchdata[0].chhd);
        if (h == nullptr) return "?";
        return std::string(h->chname, strnlen(h->chname, sizeof(h->chname)));
    }
    delivered fetch(int op, time_id* id = nullptr) { return fetch_from(s, op, id); }
    // What one get_data call of slicer `sl` delivered.
    static delivered fetch_from(slicer_t& sl, int op, time_id* id = nullptr) {
        delivered d;
        std::vector<typename G::channel_entry*> res;
        d.status = sl.get_data(id, &res, op);
        d.event = sl.get_current_event_id()->event_number;
        d.time = sl.get_current_event_id()->time;
        for (auto* e : res) {
            const auto* block = reinterpret_cast<const char*>(e->sbchdata[0].chhd);
            const uint32_t ldata = block != nullptr ? reinterpret_cast<const typename G::chan_header*>(block)->ldata : 0;
            d.blocks.emplace_back(block != nullptr ? std::string(block, ldata) : std::string());
            d.names.push_back(name_of(e));
            d.events.push_back(e->event_id.event_number);
            float v = 0;
            const auto* h = reinterpret_cast<const typename G::chan_header*>(e->sbchdata[0].chhd);
            if (h != nullptr && (h->dtype & 0xffff) == VELK_BLOCK_SPECT_FLOAT && e->sbchdata[0].data != 0)
                memcpy(&v, reinterpret_cast<const void*>(e->sbchdata[0].data), sizeof v);
            d.first_sample.push_back(v);
        }
        return d;
    }
    // Calls get_data with op until it returns nonzero (at most `limit` calls);
    // the last element is the ending call.
    std::vector<delivered> walk(int op, int limit = 1000) {
        std::vector<delivered> out;
        for (int k = 0; k < limit; ++k) {
            out.push_back(fetch(op));
            if (out.back().status != 0) break;
        }
        return out;
    }
    time_id id_of(uint64_t e) const {
        time_id id{};
        id.event_number = static_cast<decltype(id.event_number)>(e);
        id.time = velk_test::event_time(run, e);
        return id;
    }
    // What the walk passed over so far, one "kind file-number channel count"
    // text per entry of the slicer's log (file number from 1, channel -1
    // for none): a table of them compares in one line.
    std::vector<std::string> losses() const {
        std::vector<std::string> out;
        for (const velk_loss::entry& e : velk_slicer_core<G>::of(s).losses.entries()) {
            size_t k = 0;
            while (k < files.size() && files[k] != e.file) ++k;
            out.push_back(std::to_string(int(e.what)) + " " + std::to_string(k + 1) + " " + std::to_string(e.channel) +
                          " " + std::to_string(e.count));
        }
        return out;
    }
    // Whether channel spec `c` holds event e.
    bool holds(const velk_test::channel_spec& c, uint64_t e) const {
        return (e - run.first_event) % static_cast<uint64_t>(c.every) == static_cast<uint64_t>(c.offset);
    }
};

// The names a delivery should hold for event e, in request order.
template <class F>
std::vector<std::string> expected_names(const F& f, const std::vector<std::string>& request, uint64_t e) {
    std::vector<std::string> out;
    for (const std::string& n : request)
        for (const auto& c : f.run.channels)
            if (c.name == n && f.holds(c, e)) out.push_back(n);
    return out;
}

}  // namespace slicer_test
