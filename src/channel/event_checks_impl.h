// Cross-checks of what a file records twice, made for every event the
// decode meets: the event header against the event index table, the channel
// block's extent against its basket and the next block of its channel, its
// type against the channel dictionary and its data length against the type.
// Each check answers null when it holds, otherwise the phrase that ends the
// damaged-event message ("its ..."). They read a few words of the baskets
// and tables only, so that they cost nothing beside the decoding itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "byte_order.h"
#include "event_util.h"
#include "velk_event_positions.h"

// A basket in memory: file positions [pos, pos + size) lie at addr.
struct velk_basket_region {
    const unsigned char* addr = nullptr;
    uint64_t pos = 0;
    uint64_t size = 0;

    // The address of n bytes at file position p, or null when they do not
    // lie inside the basket.
    const unsigned char* at(uint64_t p, uint64_t n) const {
        if (addr == nullptr || p < pos || !velk_bo::fits(size, p - pos, n)) return nullptr;
        return addr + (p - pos);
    }
    uint64_t end() const { return pos + size; }
};

// Pointer-table positions as unsigned file positions; a negative 2024
// position becomes one that no basket holds.
inline uint64_t velk_file_pos(uint32_t p) { return p; }
inline uint64_t velk_file_pos(int64_t p) { return p < 0 ? UINT64_MAX : static_cast<uint64_t>(p); }

template <class G>
struct velk_event_decode_input {
    const typename G::ecp_entry* p = nullptr;
    velk_basket_region evh, sbh, chn;
    const char* chan = "";
    const char* file = "";  // named in the messages of a skipped event
    int subchan = -1;
    int index = 0;  // the event's entry, for messages and the neighbours
    // For the cross-checks; each left null or 0 leaves its check out.
    const typename G::ecp_entry* column = nullptr;  // the channel's entries 0 .. count - 1
    int count = 0;
    int cells = 0;  // the column's cells (maxev): those past count are zero in an undamaged table
    const velk_event_positions* events = nullptr;   // the file's event index
    mutable size_t event_hint = 0;                  // where the last event header was found in it
    uint32_t dtype_mask = 0;                        // the dictionary's types of the channel
};

template <class G>
class velk_event_checks {
public:
    using header_t = typename G::chan_header;
    static constexpr uint32_t H = G::chan_header_size;
    // Blocks are padded to a multiple of this many bytes.
    static constexpr uint64_t pad = 4;

    explicit velk_event_checks(const velk_event_decode_input<G>& in) : in_(in) {}

    const char* event_header(uint64_t pos, const typename G::event_header& eh) const;
    const char* event_order(uint64_t pos, uint64_t number) const;
    const char* type(uint32_t dtype) const;
    // `records`: a slow block, whose records several entries may share.
    const char* extent(uint64_t pos, uint64_t stored, bool records = false) const;
    const char* zip_lengths(uint32_t ldata, const velk_zip_header& z) const;
    // Neither compressor expands by more than about a thousand times, so a
    // larger stated length is damage; it would size the block's allocation.
    static bool expansion_possible(const velk_zip_header& z) { return z.orig_length / 1100 <= z.zipp_length; }
    const char* data_length(const void* data, uint32_t dtype, uint64_t len, const char* what) const;
    const char* slow_record(uint64_t pos, uint32_t ldata, uint64_t data, uint64_t rec) const;

private:
    bool neighbour(int k, bool indexed, velk_event_position* out) const;
    bool out_of_step(uint64_t pos, uint64_t number, bool indexed) const;
    uint64_t next_start(int k, uint64_t chhd) const;
    bool shares_next(int k, uint64_t chhd) const;
    bool shares_previous(int k, uint64_t chhd) const;
    bool out_of_order(uint64_t chhd) const;
    bool tight(int k) const;
    bool packed_around(int n) const;

    const velk_event_decode_input<G>& in_;
};

// The event header carries the number and time the index records for its
// position; a position the index does not list holds no event header.
template <class G>
const char* velk_event_checks<G>::event_header(uint64_t pos, const typename G::event_header& eh) const {
    if (in_.events == nullptr) return nullptr;
    const velk_event_position* e = in_.events->find(pos, &in_.event_hint);
    if (e == nullptr) return "event header lies where the event index table lists none";
    if (e->event_number != uint64_t(eh.event_number) || e->time.timeup != eh.event_time.timeup ||
        e->time.timelow != eh.event_time.timelow)
        return "event number or time disagrees with the event index table";
    return nullptr;
}

// Entry k's event header position and number: as its raw header stores it
// (cheap), or as the event index records it (where a header may be
// damaged). False when there is none.
template <class G>
bool velk_event_checks<G>::neighbour(int k, bool indexed, velk_event_position* out) const {
    if (k < 0 || k >= in_.count) return false;
    const uint64_t pos = velk_file_pos(in_.column[k].evhd);
    if (indexed) {
        const velk_event_position* e = in_.events->find(pos);
        if (e != nullptr) *out = *e;
        return e != nullptr;
    }
    const unsigned char* h = in_.evh.at(pos, sizeof(typename G::event_header));
    if (h == nullptr) return false;
    const uint64_t at = offsetof(typename G::event_header, event_number);
    out->pos = pos;
    out->event_number = G::is_2024 ? velk_bo::load_be64(h + at) : velk_bo::load_be32(h + at);
    return true;
}

// Whether this entry (at `pos` with `number`) is out of step with a
// neighbour while its two neighbours are in step with each other.
template <class G>
bool velk_event_checks<G>::out_of_step(uint64_t pos, uint64_t number, bool indexed) const {
    const velk_event_position me{pos, number, {}};
    velk_event_position a{}, c{};
    const bool has_a = neighbour(in_.index - 1, indexed, &a), has_c = neighbour(in_.index + 1, indexed, &c);
    auto conflict = [](const velk_event_position& x, const velk_event_position& y) {
        return x.event_number > y.event_number || x.pos == y.pos;
    };
    if (has_a && has_c && conflict(a, c)) return false;
    return (has_a && conflict(a, me)) || (has_c && conflict(me, c));
}

// A channel's entries come in ascending event number, one event header
// each. An entry out of step with a neighbour is to blame when its two
// neighbours are in step with each other; a header two entries share
// (a pointer moved onto the neighbour's) costs both. `number` is the entry's
// own, already checked against the event index; the neighbours are read
// from their headers, and only a conflict is looked up in the index (a
// neighbour's damaged header must not cost this entry).
template <class G>
const char* velk_event_checks<G>::event_order(uint64_t pos, uint64_t number) const {
    if (in_.column == nullptr || in_.events == nullptr) return nullptr;
    if (!out_of_step(pos, number, false) || !out_of_step(pos, number, true)) return nullptr;
    return "event number is out of step with the channel's neighbouring entries";
}

// A known sub-block type, and one the dictionary records for the channel:
// it sets bit (type & 31) for every type the channel carries (a dictionary
// without types says nothing). An unknown code could only alias a bit.
template <class G>
const char* velk_event_checks<G>::type(uint32_t dtype) const {
    // The upper half is the library's own: it keeps a device block's type
    // there after extraction; a stored type has none.
    if ((dtype >> 16) != 0 || velk_data_type(dtype) == nullptr) return "channel type is not a sub-block type code";
    const uint32_t bit = dtype & 31u;
    if (in_.dtype_mask != 0 && (in_.dtype_mask & (1u << bit)) == 0)
        return "channel type is not one the dictionary records for the channel";
    return nullptr;
}

// Where the block after the one at `chhd` (entry k) starts: the next entry's
// block, or the basket's end after the last one (or when the next entry does
// not lie further on). The cell past the last entry counts too, so that a
// dictionary count made smaller does not make the last block look short.
template <class G>
uint64_t velk_event_checks<G>::next_start(int k, uint64_t chhd) const {
    if (k + 1 < std::max(in_.count, in_.cells)) {
        const uint64_t q = velk_file_pos(in_.column[k + 1].chhd);
        if (q > chhd) return q;
    }
    return in_.chn.end();
}

// Entry k's block is the one the next entry points to as well.
template <class G>
bool velk_event_checks<G>::shares_next(int k, uint64_t chhd) const {
    return k + 1 < std::max(in_.count, in_.cells) && velk_file_pos(in_.column[k + 1].chhd) == chhd;
}

// Entry k's block is the one the previous entry points to as well.
template <class G>
bool velk_event_checks<G>::shares_previous(int k, uint64_t chhd) const {
    return k > 0 && velk_file_pos(in_.column[k - 1].chhd) == chhd;
}

// A channel's blocks lie in its basket in entry order. This entry's block
// (at `chhd`) is out of order when it lies before the previous entry's or
// after the next entry's, while those two lie in order with each other (else
// one of them is the odd one). A block two entries share is left to the
// rule of the next entry's block.
template <class G>
bool velk_event_checks<G>::out_of_order(uint64_t chhd) const {
    const int k = in_.index;
    const bool has_a = k > 0, has_c = k + 1 < in_.count;
    const uint64_t a = has_a ? velk_file_pos(in_.column[k - 1].chhd) : 0;
    const uint64_t c = has_c ? velk_file_pos(in_.column[k + 1].chhd) : 0;
    if (has_a && has_c && a >= c) return false;
    return (has_a && a > chhd) || (has_c && chhd > c);
}

// Entry k's block, as stored, fills its place up to the padding. A block
// that the next entry claims too shows nothing of the packing.
template <class G>
bool velk_event_checks<G>::tight(int k) const {
    const uint64_t q = velk_file_pos(in_.column[k].chhd);
    if (shares_next(k, q)) return false;
    const unsigned char* h = in_.chn.at(q, H);
    if (h == nullptr) return false;
    const uint64_t end = q + velk_bo::load_be32(h + offsetof(header_t, ldata));
    const uint64_t next = next_start(k, q);
    return end >= q + H && end <= next && next - end < pad;
}

// A neighbour that fills its place shows the channel's blocks packed, so a
// gap behind this block means its length is wrong, not the neighbour.
template <class G>
bool velk_event_checks<G>::packed_around(int n) const {
    if (n + 1 < in_.count) return tight(n + 1);
    return n > 0 && tight(n - 1);
}

// A block of `stored` bytes at `pos` lies inside the basket, in order among
// its channel's blocks, ends before the next block of its channel starts,
// and (where its neighbours show the blocks packed) no further from it than
// the padding. A block the next entry points to as well belongs to this
// entry only where it follows the previous entry's block: otherwise this
// entry's pointer moved onto the next one's. A block the previous entry
// points to as well, and that follows the block before it, is the previous
// entry's (a last entry has no next block to show it short); slow blocks,
// whose records several entries may share, are left out of that rule.
template <class G>
const char* velk_event_checks<G>::extent(uint64_t pos, uint64_t stored, bool records) const {
    if (stored < H || in_.chn.at(pos, stored) == nullptr) return "channel block length lies outside the basket";
    if (in_.column == nullptr || in_.index < 0 || in_.index >= in_.count) return nullptr;
    if (out_of_order(pos)) return "channel block lies out of order among the channel's blocks";
    if (in_.index > 0 && shares_next(in_.index, pos) && !tight(in_.index - 1))
        return "channel block is the block of the channel's next entry";
    const uint64_t end = pos + stored;
    const uint64_t next = next_start(in_.index, pos);
    if (end > next) return "channel block runs into the next block of the channel";
    if (next - end >= pad && packed_around(in_.index)) return "channel block ends short of the next block of the channel";
    if (!records && in_.index > 1 && shares_previous(in_.index, pos) && tight(in_.index - 2))
        return "channel block is the block of the channel's previous entry";
    return nullptr;
}

template <class G>
const char* velk_event_checks<G>::zip_lengths(uint32_t ldata, const velk_zip_header& z) const {
    if (uint64_t(ldata) != uint64_t(H) + sizeof z + z.zipp_length) return "zip header disagrees with the block length";
    if (!expansion_possible(z)) return "zip header's original length exceeds what its data can expand to";
    return nullptr;
}

// The type's layout fits the data length (whole samples, equal device
// members, whole slow records, heads and the counts they give). An unknown
// type is left to the conversion, which reports it as before.
template <class G>
const char* velk_event_checks<G>::data_length(const void* data, uint32_t dtype, uint64_t len, const char* what) const {
    const int r = velk_check_data(data, dtype, int64_t(len));
    return r == 0 || r == 2 ? nullptr : what;
}

// A slow block's record is read at the pointer table's `data`: it must be
// one of the block's whole records.
template <class G>
const char* velk_event_checks<G>::slow_record(uint64_t pos, uint32_t ldata, uint64_t data, uint64_t rec) const {
    const uint64_t first = pos + H;
    if (data < first || data - first > uint64_t(ldata) - H || (data - first) % rec != 0 ||
        uint64_t(ldata) - H - (data - first) < rec)
        return "slow data record lies outside its block";
    return nullptr;
}
