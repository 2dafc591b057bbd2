// Harness of the cursor target: one channel block of any data type, made
// from the input, in a result entry as the reader leaves it after a delivery
// (event and server-block header copies, the block a heap block of exactly
// its ldata bytes), handed to the result cursor and asked through every typed
// accessor and print.
//
// Input: byte 0 bits 0-1 generation (0 legacy, 1 2010, 2 2024, 3 legacy),
// bit 2 a device type in the upper half of dtype (subchannel extraction),
// bits 3-4 the event type, bit 5 the channel header's own bytes come from
// the input (its name, status word and the rest; ldata stays the block's
// length), bit 6 a second entry, a slow update, comes first in the list;
// byte 1 the type code (modulo 41); the rest the data behind the header.
//
// Invariants: under AddressSanitizer no accessor reads outside the block;
// every pointer an accessor answers lies inside the block together with the
// extent it claims (a text's length, name-value entries, image bytes, the
// samples of a spectrum member); a converted image is a heap block of
// nx x ny floats. A claim that does not fit must be answered with an error.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "daq_format.h"
#include "harness_common.h"
#include "velk_daq_getdata.h"
#include "velk_daq_reader_t.h"

namespace velk_fuzz {

// One result entry of generation G holding a copied channel block.
template <class G>
struct cursor_entry {
    using result_t = typename velk_reader_result_of<G>::type;
    using chan_header = typename G::chan_header;
    std::unique_ptr<result_t> r{new result_t{}};

    cursor_entry(uint64_t number, int evtype, const chan_header& head, const uint8_t* data, size_t n) {
        auto& eh = r->evhd;
        // The cursor takes the layout from the pattern, as the reader's copies carry it.
        if constexpr (G::is_legacy) eh.pattern = VELK_EVHD_PATTERN_LEGACY;
        if constexpr (G::is_2010) eh.pattern = VELK_EVHD_PATTERN_2010;
        if constexpr (G::is_2024) eh.pattern = VELK_EVHD_PATTERN_2024;
        eh.event_number = static_cast<typename G::event_number_t>(number);
        eh.event_type = evtype;
        eh.event_time = time_stamp{1704067200u + uint32_t(number), 0};
        eh.num_svr_block = 1;
        r->sbhd.time = eh.event_time;
        const size_t len = sizeof head + n;
        r->data = static_cast<chan_header*>(std::malloc(len));
        std::memcpy(r->data, &head, sizeof head);
        if (n != 0) std::memcpy(reinterpret_cast<unsigned char*>(r->data) + sizeof head, data, n);
        r->data->ldata = uint32_t(len);
        r->res.event_id.event_number = eh.event_number;
        r->res.event_id.time = eh.event_time;
        r->res.sbchdata[0].evhd = uint64_t(uintptr_t(&r->evhd));
        r->res.sbchdata[0].sbhd = uint64_t(uintptr_t(&r->sbhd));
        r->res.sbchdata[0].chhd = uint64_t(uintptr_t(r->data));
        r->res.sbchdata[0].data = uint64_t(uintptr_t(reinterpret_cast<unsigned char*>(r->data) + sizeof head));
    }
    ~cursor_entry() { std::free(r->data); }
    cursor_entry(const cursor_entry&) = delete;
    cursor_entry& operator=(const cursor_entry&) = delete;
    const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(r->data); }
    const unsigned char* end() const { return begin() + r->data->ldata; }
};

// [p, p + n) lies inside [b, e).
inline bool inside(const void* p, uint64_t n, const unsigned char* b, const unsigned char* e) {
    const auto* q = static_cast<const unsigned char*>(p);
    return q >= b && q <= e && n <= uint64_t(e - q);
}

struct cursor_block {
    const unsigned char* b;
    const unsigned char* e;
    bool holds(const void* p, uint64_t n = 0) const { return p == nullptr || inside(p, n, b, e); }
};

inline const char* check_values(velk_daq_getdata& c, const cursor_block& k) {
    int n = 0;
    if (const char* s = c.GetString(0, &n); s != nullptr && (n < 0 || !k.holds(s, uint64_t(n))))
        return "GetString's text outside the block";
    const velk_name_value_block* blk = nullptr;
    const velk_name_value_channel* first = nullptr;
    const char* comment = nullptr;
    if (!c.GetValNamPrm(&blk, nullptr, &comment, &n, &first)) {
        if (!k.holds(blk, offsetof(velk_name_value_block, data))) return "name-value head outside the block";
        if (n < 0 || (first != nullptr && !k.holds(first, uint64_t(n) * sizeof *first)))
            return "name-value entries outside the block";
    }
    float f = 0;
    int st = 0;
    int64_t t = 0;
    c.GetSlowPrm(&f, &st, &t);
    return nullptr;
}

inline const char* check_spectra(velk_daq_getdata& c, const cursor_block& k) {
    const char* name = nullptr;
    const void* p = nullptr;
    float f = 0;
    int n = 0, groups = 1, groups_inc = 0;
    for (int m = -1; m <= std::min(c.GetNmemb(), 9); ++m) {  // a damaged head may claim millions
        c.GetValNamChan(&name, &f, m);
        c.GetSingle(m);
        const void* s = c.GetSpect(m);
        if (!k.holds(s)) return "spectrum member outside the block";
        if (c.GetSpectPar(&f, &f, &f, &n, m, &groups, &groups_inc, nullptr) == 0 && n > 0) {
            const int64_t all = std::min<int64_t>(int64_t(std::max(groups, 1)) * n, INT32_MAX);
            for (int64_t i : {int64_t(0), int64_t(n) - 1, int64_t(n), all - 1}) c.GetSpectVal(m, int(i));
        }
        if (c.GetRoiPar(&p, &f, &f, &f, &n, m) == 0 && !k.holds(p)) return "region head outside the block";
        p = nullptr;
        if (c.GetDataPtrs(nullptr, &f, &p, m) == 0 && !k.holds(p)) return "GetDataPtrs array outside the block";
    }
    c.GetDescr();
    return nullptr;
}

inline const char* check_image(velk_daq_getdata& c, const cursor_block& k) {
    int n = 0, len = 0;
    uint32_t frames = 0;
    const bool par = c.GetImagePar(&frames, &n, &n, &len) == 0;
    int nx = 0, ny = 0;
    c.GetImageSize(&n, &n, &nx, &n, &n, &ny);
    if (!k.holds(c.GetImageHeader(), sizeof(velk_image_ext_frame_head))) return "image head outside the block";
    if (const unsigned char* img = c.GetImage(); img != nullptr && par && (len < 0 || !k.holds(img)))
        return "image outside the block";
    if (const float* fl = c.ConvertImage()) {
        nx = 0, ny = 0;
        c.GetImageSize(&n, &n, &nx, &n, &n, &ny);
        if (nx <= 0 || ny <= 0 || !heap_block_is(fl, uint64_t(nx) * uint64_t(ny) * sizeof(float)))
            return "converted image is not nx x ny floats";
        c.GetImageVal(nx - 1, ny - 1);
        c.GetImageVal(nx, 0);
    }
    return nullptr;
}

template <class G>
const char* cursor_walk(std::vector<typename G::channel_entry*>& list, const cursor_block& k) {
    velk_daq_getdata c(G::is_2024);
    int r;
    if constexpr (G::is_2024)
        r = c.SetRes_2024(&list);
    else
        r = c.SetRes(&list);
    if (r != int(list.size())) return nullptr;  // a list the cursor refuses has nothing to judge
    const char* fault = nullptr;
    for (int ch = int(list.size()) - 1; ch >= 0 && fault == nullptr; --ch) {
        if (c.SetChan(ch) <= 0) continue;
        const char* name = nullptr;
        c.GetChanInfo(&name, nullptr, nullptr, nullptr);
        c.GetData();
        if (ch != int(list.size()) - 1) continue;  // the damaged block is the last entry
        if (!k.holds(c.GetData())) fault = "data pointer outside the block";
        if (!fault) fault = check_values(c, k);
        if (!fault) fault = check_spectra(c, k);
        if (!fault) fault = check_image(c, k);
        if (!fault) c.PrintProp(ch);
    }
    uint32_t u = 0;
    int e = 0;
    c.GetEventInfo(&u, &e, &u, &u, &u, &u, &u);
    c.PrintEvent();
    c.Clean(G::is_2024);
    return fault;
}

template <class G>
const char* fuzz_cursor_gen(uint8_t opt, uint32_t type, const uint8_t* data, size_t size) {
    using chan_header = typename G::chan_header;
    chan_header h{};
    if ((opt & 0x20) != 0 && size >= sizeof h) {
        std::memcpy(&h, data, sizeof h);
        data += sizeof h;
        size -= sizeof h;
    } else {
        h.chname[0] = 'X';
    }
    h.dtype = type | ((opt & 4) != 0 ? 0x00150000u : 0u);
    std::vector<std::unique_ptr<cursor_entry<G>>> entries;
    if ((opt & 0x40) != 0) {
        typename G::upd_block u{};
        std::memcpy(u.upd_prop, "SLOW", 5);
        chan_header s{};
        std::memcpy(s.chname, "SLOW", 5);
        s.dtype = G::upd_type;
        entries.push_back(std::make_unique<cursor_entry<G>>(1, 3, s, reinterpret_cast<uint8_t*>(&u), sizeof u));
    }
    entries.push_back(std::make_unique<cursor_entry<G>>(2, (opt >> 3) & 3, h, data, size));
    std::vector<typename G::channel_entry*> list;
    for (auto& e : entries) list.push_back(&e->r->res);
    const cursor_block k{entries.back()->begin(), entries.back()->end()};
    return cursor_walk<G>(list, k);
}

inline const char* fuzz_cursor_one(const uint8_t* data, size_t size) {
    if (size < 2) return nullptr;
    const uint8_t opt = data[0];
    const uint32_t type = data[1] % 41u;
    switch ((opt & 3) % 3) {
    case 0: return fuzz_cursor_gen<velk_gen_legacy>(opt, type, data + 2, size - 2);
    case 1: return fuzz_cursor_gen<velk_gen_2010>(opt, type, data + 2, size - 2);
    default: return fuzz_cursor_gen<velk_gen_2024>(opt, type, data + 2, size - 2);
    }
}

}  // namespace velk_fuzz
