// Result lists for the cursor and printer tests: channel entries copied the
// way the reader copies a delivered channel into its result entry (headers
// and channel block into storage of their own, sbchdata[0] redirected to the
// copies), either from a run written by the test writer and read through a
// slicer, or built by hand for damaged blocks.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "daq_format.h"
#include "slicer_test_support.h"
#include "velk_daq_getdata.h"
#include "velk_daq_reader_t.h"

namespace cursor_test {

using slicer_test::Generations;
using slicer_test::gen_names;

// One channel entry in the reader's own result-entry record: `data` is a
// malloc block of exactly ldata bytes and res.sbchdata[0] points at the
// record's copies, as the reader leaves them after a delivery.
template <class G>
struct copied_entry : velk_reader_result_of<G>::type {
    using chan_header = typename G::chan_header;
    using base = typename velk_reader_result_of<G>::type;

    copied_entry(const copied_entry&) = delete;
    copied_entry& operator=(const copied_entry&) = delete;
    ~copied_entry() { std::free(this->data); }

    // A copy of a decoded entry (slicer or channel reader).
    explicit copied_entry(const typename G::channel_entry& e) : base{} {
        this->res = e;
        std::memcpy(&this->evhd, reinterpret_cast<const void*>(uintptr_t(e.sbchdata[0].evhd)), sizeof this->evhd);
        std::memcpy(&this->sbhd, reinterpret_cast<const void*>(uintptr_t(e.sbchdata[0].sbhd)), sizeof this->sbhd);
        const auto* h = reinterpret_cast<const chan_header*>(uintptr_t(e.sbchdata[0].chhd));
        set_block(h, h->ldata);
    }
    // A hand-made entry: event `number` of type `evtype`, a channel header
    // of `name` and `dtype` with `bytes` of data (ldata counts them).
    copied_entry(uint64_t number, int evtype, const char* name, uint32_t dtype, const std::vector<unsigned char>& bytes,
                 uint32_t timeup = 1704067200)
        : base{} {
        auto& eh = this->evhd;
        if constexpr (G::is_legacy) eh.pattern = VELK_EVHD_PATTERN_LEGACY;
        if constexpr (G::is_2010) eh.pattern = VELK_EVHD_PATTERN_2010;
        if constexpr (G::is_2024) eh.pattern = VELK_EVHD_PATTERN_2024;
        eh.event_number = static_cast<typename G::event_number_t>(number);
        eh.event_type = evtype;
        eh.event_time = time_stamp{timeup, 0};
        eh.num_svr_block = 1;
        this->sbhd.time = eh.event_time;
        this->sbhd.mpulse = static_cast<decltype(this->sbhd.mpulse)>(number);
        chan_header h{};
        std::memcpy(h.chname, name, std::min(std::strlen(name), sizeof h.chname));  // unterminated when full
        h.dtype = dtype;
        h.ldata = uint32_t(sizeof h + bytes.size());
        std::vector<unsigned char> block(sizeof h + bytes.size());
        std::memcpy(block.data(), &h, sizeof h);
        if (!bytes.empty()) std::memcpy(block.data() + sizeof h, bytes.data(), bytes.size());
        this->res.event_id.event_number = eh.event_number;
        this->res.event_id.time = eh.event_time;
        set_block(reinterpret_cast<const chan_header*>(block.data()), uint32_t(block.size()));
    }

    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this->data); }

private:
    void set_block(const chan_header* h, uint32_t ldata) {
        this->data = static_cast<chan_header*>(std::malloc(ldata));
        std::memcpy(this->data, h, ldata);
        this->res.sbchdata[0].evhd = uint64_t(uintptr_t(&this->evhd));
        this->res.sbchdata[0].sbhd = uint64_t(uintptr_t(&this->sbhd));
        this->res.sbchdata[0].chhd = uint64_t(uintptr_t(this->data));
        this->res.sbchdata[0].data = uint64_t(uintptr_t(bytes() + sizeof(chan_header)));
    }
};

// One event's result list of copies.
template <class G>
struct result_list {
    std::vector<std::unique_ptr<copied_entry<G>>> entries;
    std::vector<typename G::channel_entry*> list;

    template <class... A>
    copied_entry<G>& add(A&&... a) {
        entries.push_back(std::make_unique<copied_entry<G>>(std::forward<A>(a)...));
        list.push_back(&entries.back()->res);
        return *entries.back();
    }
};

// The list setter of the cursor that reads G's lists.
inline int set_res(velk_daq_getdata& c, std::vector<velk_channel_entry_long*>& l) { return c.SetRes(&l); }
inline int set_res(velk_daq_getdata& c, std::vector<velk_channel_entry_long_2024*>& l) { return c.SetRes_2024(&l); }

// A run of one file with these channels, read through a slicer that asks
// for `names`; lists[k] is the (k+1)-th aligned event.
template <class G>
struct run_lists {
    slicer_test::fixture<G> f;
    std::vector<result_list<G>> lists;

    run_lists(std::vector<velk_test::channel_spec> channels, const std::vector<std::string>& names, int events) {
        f.write(1, events, std::move(channels));
        f.request(names);
        if (f.init_and_start() != 0) return;
        for (int k = 0; k < events; ++k) {
            std::vector<typename G::channel_entry*> res;
            if (f.s.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT) != 0) break;
            lists.emplace_back();
            for (auto* e : res) lists.back().add(*e);
        }
    }
};

template <class T>
std::vector<unsigned char> bytes_of(const T& v) {
    std::vector<unsigned char> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

inline void append(std::vector<unsigned char>& b, const std::vector<unsigned char>& more) {
    b.insert(b.end(), more.begin(), more.end());
}

}  // namespace cursor_test
