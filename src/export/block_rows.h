// One delivered channel block as one row of its channel's dataset: the
// element kind, the row's shape and where its elements are. Numbers stay in
// the reader's copy until copy_to; records (slow values, name-value and
// environment-dictionary entries) are decoded at once, they are small.
// Record layouts come from platform/event.h; nothing here knows offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "element_kind.h"

namespace velk_export_detail {

struct row_value {
    element_kind kind = element_kind::u1;
    std::vector<uint64_t> shape;          // one row's shape (empty: a scalar)
    // Numbers: `count` elements of `width` bytes from `src` (the reader's
    // copy, valid until its next delivery of the channel); big-endian pixels
    // of 2 to 4 bytes are brought to host order, 3-byte ones widened.
    const unsigned char* src = nullptr;
    uint64_t count = 0;
    unsigned width = 0;
    bool big_endian = false;
    std::vector<unsigned char> records;   // records, packed as element_kind lays them out

    uint64_t elements() const;
    uint64_t bytes() const { return elements() * element_size(kind); }
    // Writes the row's bytes() into dst.
    void copy_to(unsigned char* dst) const;
};

// Describes the host-order block of sub-block type `dtype` (after member
// extraction the member's type in the low 16 bits) whose `len` data bytes
// start at `data`. `sub` is the member or generic-spectrum group asked for,
// -1 for the whole block. False, with the reason in *why, when the block
// does not fit its type.
bool describe_block(uint32_t dtype, const unsigned char* data, uint64_t len, int sub, row_value* row,
                    std::string* why);

}  // namespace velk_export_detail
