// One member of a device block (or one group of a generic spectrum) as a
// channel block of its own, for both channel-header sizes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data_layout.h"
#include "event_util.h"
#include "velk_alloc.h"

namespace {

// Where member `sub` lies in the data of a block.
struct member {
    uint64_t head;  // bytes of the data's own head kept in front (generic spectrum)
    uint64_t off;   // member bytes start here in the data
    // Bytes of this one member, without `head`; 0 is possible for an empty member.
    uint64_t len;
    uint32_t type;  // the single channel's type
};

// Finds group `sub` from the counts in the data's own head. For 100 int16 samples in 3 groups, a
// group takes 200 bytes and group 2 starts at 24 + 400 = 424. A negative `sub` is already refused
// by extract.
bool generic_member(const unsigned char* data, uint64_t dlen, int sub, member* m) {
    velk_generic_spect_head h;
    if (dlen < sizeof h) return false;
    std::memcpy(&h, data, sizeof h);
    const unsigned es = velk_generic_elem_size(h.elem_type);
    if (es == 0 || h.ndata < 0 || h.groups < 1 || sub >= h.groups) return false;
    // `ndata` is below 2^31 and `es` at most 4, so the 64-bit product cannot overflow.
    const uint64_t group = uint64_t(h.ndata) * es;
    // Dividing the space after the head avoids a product of groups and group size that could
    // overflow. Empty groups skip the test, since they need no space and would divide by zero.
    if (group != 0 && uint64_t(h.groups) > (dlen - sizeof h) / group) return false;
    *m = member{sizeof h, sizeof h + uint64_t(sub) * group, group, VELK_BLOCK_GENERIC_SPECT};
    return true;
}

bool find_member(const velk_data_type_info& t, const unsigned char* data, uint64_t dlen, int sub, member* m) {
    if (t.kind == VELK_KIND_GENERIC) return generic_member(data, dlen, sub, m);
    if (sub >= t.channels) return false;
    if (t.channels == 1) {  // a single channel is its own only member
        *m = member{0, 0, dlen, static_cast<uint32_t>(t.code)};
        return true;
    }
    // Members lie one after another with equal lengths, so the data must divide evenly among them
    // into whole samples. DEV_INT16_4 has a unit of 8: 800 bytes give 200 per member, with member
    // 2 at offset 400, while 804 bytes are refused.
    const uint64_t unit = uint64_t(t.channels) * uint64_t(t.elem_size);
    if (unit == 0 || dlen % unit != 0) return false;
    const uint64_t len = dlen / uint64_t(t.channels);
    *m = member{0, uint64_t(sub) * len, len, static_cast<uint32_t>(t.single_type)};
    return true;
}

// Fits velk_malloc to the allocator signature; the context is unused.
void* plain_malloc(void*, size_t n) { return velk_malloc(n); }

// Returns true on failure and writes `*out` only on success. Every check comes before the
// allocation and nothing after it can fail, so no path has to give the new block back.
template <class Hdr>
bool extract(const Hdr* blk, int sub, velk_member_alloc alloc, void* ctx, Hdr** out) {
    if (blk == nullptr || out == nullptr || sub < 0 || blk->ldata < sizeof(Hdr)) return true;
    const velk_data_type_info* t = velk_data_type(blk->dtype);
    if (t == nullptr) return true;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(blk) + sizeof(Hdr);
    member m;
    if (!find_member(*t, data, blk->ldata - sizeof(Hdr), sub, &m)) return true;
    const uint64_t total = sizeof(Hdr) + m.head + m.len;
    if (total > UINT32_MAX) return true;
    Hdr* r = static_cast<Hdr*>(alloc(ctx, total));
    if (r == nullptr) return true;
    *r = *blk;
    // The stored name may fill its field without a terminator, so its length is bounded here and
    // passed as the precision. It is read from `blk` because snprintf must not print from its own
    // destination.
    const int n = static_cast<int>(strnlen(blk->chname, sizeof blk->chname));
    std::snprintf(r->chname, sizeof r->chname, "%.*s:%d", n, blk->chname, sub);
    r->dtype = m.type;
    r->ldata = static_cast<uint32_t>(total);
    unsigned char* rd = reinterpret_cast<unsigned char*>(r) + sizeof(Hdr);
    std::memcpy(rd, data, m.head);
    // With the count set to 1, get_channel_number answers 1 for the new block and a further
    // extraction accepts just member 0.
    if (m.head != 0) {  // the generic head now describes one group
        const int32_t one = 1;
        std::memcpy(rd + offsetof(velk_generic_spect_head, groups), &one, sizeof one);
    }
    std::memcpy(rd + m.head, data + m.off, m.len);
    *out = r;
    return false;
}

}  // namespace

// The two unnamed pointers are ignored.
bool device_to_one_channel(const velk_serv_block_subhead* blk, int sub, void*, void*, velk_serv_block_subhead** out) {
    return extract(blk, sub, &plain_malloc, nullptr, out);
}

bool device_to_one_channel_2009(const velk_serv_block_subhead* blk, int sub, void*, void*,
                                velk_serv_block_subhead** out) {
    return extract(blk, sub, &plain_malloc, nullptr, out);
}

bool device_to_one_channel_2010(const velk_serv_block_subhead_2010* blk, int sub, void*, void*,
                                velk_serv_block_subhead_2010** out) {
    return extract(blk, sub, &plain_malloc, nullptr, out);
}

// The new block belongs to whatever `alloc` took it from, so its release follows that allocator's
// rules.
bool device_to_one_channel_into(const velk_serv_block_subhead* blk, int sub, velk_member_alloc alloc, void* ctx,
                                velk_serv_block_subhead** out) {
    return extract(blk, sub, alloc, ctx, out);
}

bool device_to_one_channel_into(const velk_serv_block_subhead_2010* blk, int sub, velk_member_alloc alloc, void* ctx,
                                velk_serv_block_subhead_2010** out) {
    return extract(blk, sub, alloc, ctx, out);
}
