// The data of a host-order channel block as a bounded byte range, and the
// samples of one of its members. Shared by the typed accessors only.
#pragma once

#include <cstdint>
#include <cstring>

#include "event_util.h"

namespace velk_access {

struct block {
    const unsigned char* data = nullptr;
    uint64_t len = 0;  // ldata minus the header
    const velk_data_type_info* type = nullptr;
};

// False for a null header, an ldata below the header size or an unknown type.
template <class Hdr>
bool block_of(const Hdr* h, block* b) {
    if (h == nullptr || h->ldata < sizeof(Hdr)) return false;
    b->data = reinterpret_cast<const unsigned char*>(h) + sizeof(Hdr);
    b->len = h->ldata - sizeof(Hdr);
    b->type = velk_data_type(h->dtype);
    return b->type != nullptr;
}

// A fixed-size record at `off` of the block, copied (the data need not be
// aligned for it); false when it does not fit.
template <class R>
bool record_at(const block& b, uint64_t off, R* r) {
    if (off > b.len || sizeof(R) > b.len - off) return false;
    std::memcpy(r, b.data + off, sizeof(R));
    return true;
}

// One member's samples.
struct samples {
    const unsigned char* first = nullptr;
    uint64_t n = 0;        // samples of the member
    uint64_t avail = 0;    // samples from `first` to the end of the block
    unsigned stride = 0;   // bytes from one sample to the next
    int code = -1;         // element type (see get_spect_code_description_2010)
    float start = 0, inc = 1;
    int groups = 1, groups_inc = 0;
};

bool member_samples(const block& b, int m, samples* s);
double sample_value(const samples& s, uint64_t i);  // i < s.avail

}  // namespace velk_access
