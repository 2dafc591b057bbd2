// Samples of spectrum-like blocks: where a member's samples lie, their
// sampling parameters and single values, all bounded by the block's ldata.
#include <algorithm>
#include <climits>
#include <cstddef>

#include "block_view.h"
#include "data_access.h"
#include "data_layout.h"

namespace velk_access {

namespace {

// Fills the bounds of n samples of `stride` bytes at offset `off`.
bool place(const block& b, uint64_t off, uint64_t n, unsigned stride, int code, samples* s) {
    // The offset is tested first so that b.len - off can't wrap, and dividing the room avoids an
    // overflow in n * stride. With len 20, off 8 and stride 4 there is room for 3 samples, so n =
    // 4 is refused. The INT_MAX limit lets spect_params return n as an int.
    if (off > b.len || n > (b.len - off) / stride || n > uint64_t(INT_MAX)) return false;
    s->first = b.data + off;
    s->n = n;
    // Counts whole strides up to the end of the block, not of the member, so it can exceed n.
    // spect_value checks its index against this larger bound.
    s->avail = (b.len - off) / stride;
    s->stride = stride;
    s->code = code;
    return true;
}

// Members lie one after another, each with n elements. With 50 bytes, 2-byte elements and 4
// channels, n = 50 / 8 = 6; member 3 starts at byte 3 * 6 * 2 = 36 and ends at 48, and the last 2
// bytes belong to no member.
bool spectrum(const block& b, int m, samples* s) {
    const velk_data_type_info& t = *b.type;
    if (m >= t.channels) return false;
    const unsigned es = unsigned(t.elem_size);
    const uint64_t n = b.len / (uint64_t(es) * uint64_t(t.channels));  // members have equal lengths
    return place(b, uint64_t(m) * n * es, n, es, t.single_type, s);
}

bool roi(const block& b, int m, samples* s) {
    velk_roi_head h;
    // Negative sizes must be refused before the casts below, which would make them huge. A region
    // has one member only.
    if (m != 0 || !record_at(b, 0, &h) || h.roi_width < 0 || h.roi_height < 0) return false;
    // Width times height floats follow the head: 4 by 3 needs 48 bytes after it. A block too short
    // for the whole region fails instead of being cut.
    if (!place(b, sizeof h, uint64_t(h.roi_width) * uint64_t(h.roi_height), 4, VELK_BLOCK_SPECT_FLOAT, s))
        return false;
    s->start = float(h.roi_x);
    return true;
}

// Each group counts as one member, and the groups follow the head back to back.
bool generic(const block& b, int m, samples* s) {
    velk_generic_spect_head h;
    if (!record_at(b, 0, &h)) return false;
    const unsigned es = velk_generic_elem_size(h.elem_type);
    // An element size of 0 has to stop here, because place divides by the stride.
    if (es == 0 || h.ndata < 0 || h.groups < 1 || m >= h.groups) return false;
    const uint64_t group = uint64_t(h.ndata) * es;
    // All groups must fit, not just the one asked for. With ndata 100 and 4-byte elements a group
    // takes 400 bytes, so 1000 bytes after the head refuse groups = 3 even for m = 0. The test is
    // skipped for ndata 0, where it would divide by zero; that yields an empty member.
    if (group != 0 && uint64_t(h.groups) > (b.len - sizeof h) / group) return false;
    if (!place(b, sizeof h + uint64_t(m) * group, uint64_t(h.ndata), es, h.elem_type, s)) return false;
    s->start = h.start;
    s->inc = h.inc;
    s->groups = h.groups;
    s->groups_inc = h.groups_inc;
    return true;
}

// A name-value list: its entries, as many of `ndata` as the block holds.
bool name_value(const block& b, int m, samples* s) {
    const uint64_t head = offsetof(velk_name_value_block, data);
    int32_t ndata;
    if (m != 0 || !record_at(b, offsetof(velk_name_value_block, ndata), &ndata)) return false;
    const uint64_t fit = (b.len - head) / sizeof(velk_name_value_channel);
    // A count too large is cut rather than refused, unlike in roi and generic: ndata 10 with room
    // for 7 entries gives 7. A negative count gives an empty list.
    const uint64_t n = ndata < 0 ? 0 : std::min<uint64_t>(uint64_t(ndata), fit);
    // The stride is a whole entry, so first points at an entry and not at its value; sample_value
    // adds the offset of the value.
    return place(b, head, n, sizeof(velk_name_value_channel), VELK_BLOCK_NAME_VALUE, s);
}

// Copies the bytes because p may be unaligned for V. 64-bit integers beyond 2^53 in magnitude may
// be rounded in the double.
template <class V>
double load(const unsigned char* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return double(v);
}

}  // namespace

bool member_samples(const block& b, int m, samples* s) {
    // The helpers cast m to unsigned and test only its upper limit, so negative members are turned
    // away here for all kinds.
    if (m < 0) return false;
    switch (b.type->kind) {
    case VELK_KIND_SPECTRUM: return spectrum(b, m, s);
    // This and the next case both cut the block into 4-byte words, but the codes differ in sign:
    // all bits set reads as 4294967295 here and as -1 there.
    case VELK_KIND_EQDATA: return m == 0 && place(b, 0, b.len / 4, 4, VELK_BLOCK_EQDATA, s);
    case VELK_KIND_ENV_DICT: return m == 0 && place(b, 0, b.len / 4, 4, VELK_BLOCK_SPECT_INT32, s);
    case VELK_KIND_ROI: return roi(b, m, s);
    case VELK_KIND_GENERIC: return generic(b, m, s);
    case VELK_KIND_NAME_VALUE: return name_value(b, m, s);
    default: return false;
    }
}

// Does no bounds check: i must be below s.avail, and s must come from a successful member_samples
// call. A code without a case reads as 0.0.
double sample_value(const samples& s, uint64_t i) {
    const unsigned char* p = s.first + i * s.stride;
    switch (s.code) {
    case VELK_BLOCK_SPECT_FLOAT: return load<float>(p);
    case VELK_BLOCK_SPECT_INT16: return load<int16_t>(p);
    case VELK_BLOCK_SPECT_INT32: return load<int32_t>(p);
    case VELK_BLOCK_SPECT_DOUBLE: return load<double>(p);
    case VELK_BLOCK_SPECT_UINT8: return double(*p);
    case VELK_BLOCK_SPECT_UINT16: return load<uint16_t>(p);
    case VELK_BLOCK_SPECT_INT64: return load<int64_t>(p);
    case VELK_BLOCK_EQDATA: return load<uint32_t>(p);
    case VELK_BLOCK_NAME_VALUE: return load<float>(p + offsetof(velk_name_value_channel, value));
    default: return 0.0;
    }
}

}  // namespace velk_access

namespace {

using velk_access::block;
using velk_access::samples;

template <class Hdr>
bool member_of(const Hdr* h, int m, samples* s) {
    block b;
    return velk_access::block_of(h, &b) && velk_access::member_samples(b, m, s);
}

struct summary {
    double min = 0, max = 0, mean = 0;
};
summary summarize(const samples& s) {
    summary r;
    double sum = 0;
    for (uint64_t i = 0; i < s.n; ++i) {
        const double v = velk_access::sample_value(s, i);
        // The first sample seeds both limits, so 5, 7, 9 gives a minimum of 5 and not the initial
        // 0. A NaN in first place stays in both limits; a later one is passed over by them but
        // still makes the mean NaN.
        r.min = i == 0 ? v : std::min(r.min, v);
        r.max = i == 0 ? v : std::max(r.max, v);
        sum += v;
    }
    r.mean = s.n == 0 ? 0.0 : sum / double(s.n);
    return r;
}

// Returns true on failure, the reverse of member_of, and then leaves the caller's outputs
// untouched. On success s stays filled, so that the 2010 entry point can take groups and
// statistics from it.
template <class Hdr>
bool spect_params(const Hdr* h, float* start, float* inc, float* mean, int* ndata, int ch, samples* s) {
    if (!member_of(h, ch, s)) return true;
    if (start != nullptr) *start = s->start;
    if (inc != nullptr) *inc = s->inc;
    // The mean costs a pass over all samples, which a null pointer avoids.
    if (mean != nullptr) *mean = float(summarize(*s).mean);
    if (ndata != nullptr) *ndata = int(s->n);
    return false;
}

void fill_stat(const samples& s, velk_spect_statistics_2010* stat) {
    *stat = velk_spect_statistics_2010{};
    // An empty member leaves the mask unset, so its zeros are not marked as measured values.
    if (s.n == 0) return;
    const summary r = summarize(s);
    // One bit for each of the three values set below.
    stat->mask = 0x7;
    stat->val[0] = float(r.min);
    stat->val[1] = float(r.max);
    stat->val[2] = float(r.mean);
}

template <class Hdr>
const void* pointer_to_data(const Hdr* h, int memb) {
    samples s;
    // An empty member gives null even though its position is valid. Otherwise the result points at
    // the stored samples, which are not converted.
    return member_of(h, memb, &s) && s.n != 0 ? s.first : nullptr;
}

template <class Hdr>
bool spect_value(const Hdr* h, int memb, int64_t i, double* v) {
    samples s;
    // Returns true on failure. The bound is avail, so an index past the member's own n reads on
    // into the bytes that follow: with two members of 10 samples, index 10 of member 0 is the
    // first sample of member 1.
    if (v == nullptr || !member_of(h, memb, &s) || i < 0 || uint64_t(i) >= s.avail) return true;
    *v = velk_access::sample_value(s, uint64_t(i));
    return false;
}

const char* const kMemberNames[] = {"ch0", "ch1", "ch2", "ch3", "ch4", "ch5", "ch6", "ch7"};

}  // namespace

bool get_spect_params_for_data_type_2009(const velk_serv_block_subhead* h, float* start, float* inc, float* mean,
                                         int* ndata, int ch) {
    samples s;
    return spect_params(h, start, inc, mean, ndata, ch, &s);
}

bool get_spect_params_for_data_type_2010(const velk_serv_block_subhead_2010* h, float* start, float* inc,
                                         float* mean, int* ndata, int* groups, int* groups_inc,
                                         velk_spect_statistics_2010* stat, int ch) {
    samples s;
    if (spect_params(h, start, inc, mean, ndata, ch, &s)) return true;
    if (groups != nullptr) *groups = s.groups;
    if (groups_inc != nullptr) *groups_inc = s.groups_inc;
    // fill_stat goes through the samples again, apart from the pass made for the mean.
    if (stat != nullptr) fill_stat(s, stat);
    return false;
}

const void* get_pointer_to_data_2009(const velk_serv_block_subhead* h, int memb) { return pointer_to_data(h, memb); }
const void* get_pointer_to_data_2010(const velk_serv_block_subhead_2010* h, int memb) {
    return pointer_to_data(h, memb);
}

int get_spect_code_description_2010(const velk_serv_block_subhead_2010* h) {
    samples s;
    // The code describes how single values are stored; for a generic block it is the element type
    // from its head. An empty member 0 still reports its code.
    return member_of(h, 0, &s) ? s.code : -1;
}

bool get_spect_value_2009(const velk_serv_block_subhead* h, int memb, int64_t i, double* v) {
    return spect_value(h, memb, i, v);
}
bool get_spect_value_2010(const velk_serv_block_subhead_2010* h, int memb, int64_t i, double* v) {
    return spect_value(h, memb, i, v);
}

const char* get_chan_name(uint32_t dtype, int i) {
    const int n = get_channel_number(dtype, nullptr);
    // Bounded by the type's channel count and also by the name list, so channels from index 8 on
    // give null.
    if (i < 0 || i >= n || i >= int(sizeof kMemberNames / sizeof *kMemberNames)) return nullptr;
    return kMemberNames[i];
}
