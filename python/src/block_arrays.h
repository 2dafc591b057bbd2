// A decoded channel block (host order, as the channel reader leaves it) as
// numpy material: numeric kinds (spectra, device blocks, images, regions of
// interest, generic spectra, equipment words) become one array of the
// channel's own element type; record kinds (update, begin and end of run,
// environment, name-value, environment dictionary) become named columns.
// Record layouts come from platform/records/event.h; nothing here knows offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"
#include "raw_array.h"
#include "velk_us.h"

namespace velk_py {

// A time stamp as microseconds since the epoch (numpy datetime64[us]).
inline int64_t to_us(const time_stamp& t) { return velk_us(t).count(); }

// Where the elements of a numeric block are, without copying them.
struct numeric_layout {
    std::string dtype;               // numpy type string of the copied array
    std::vector<py::ssize_t> shape;  // one event's shape
    const unsigned char* src = nullptr;
    size_t count = 0;                // elements
    unsigned src_width = 0;          // bytes per element in the block
    bool big_endian = false;         // image pixels keep the file's byte order
    // The sampling axis a generic spectrum's head gives (sample i at
    // axis_start + i * axis_inc); other kinds have none.
    bool has_axis = false;
    double axis_start = 0, axis_inc = 1;

    size_t bytes() const;            // bytes of the copied array
    bool same_shape(const numeric_layout& o) const { return dtype == o.dtype && shape == o.shape; }
    // Copies the elements into dst (bytes() long), bringing pixels to host order.
    void copy_to(unsigned char* dst) const;
    // The numpy type of a view straight into the block; empty when the
    // elements cannot be viewed (3-byte pixels).
    std::string view_dtype() const;
};

// A growing column of records: fixed-size elements of one numpy type.
struct column_builder {
    std::string name;
    std::string dtype;
    size_t itemsize = 0;
    std::vector<unsigned char> bytes;

    void push(const void* v);
    size_t size() const { return itemsize != 0 ? bytes.size() / itemsize : 0; }
    column finish() const;
};

// One decoded block: numeric, or records.
struct block_value {
    bool records = false;
    numeric_layout numeric;
    std::vector<column_builder> columns;  // records: copied (they are small)
    size_t record_count() const { return columns.empty() ? 0 : columns.front().size(); }
};

// Describes the block of type `dtype` (low 16 bits the type, after
// subchannel extraction the member's type) whose `len` data bytes start at
// `data`. `sub` is the member or generic-spectrum group asked for, -1 for
// the whole block.
// Throws status_error when the block does not fit its type.
block_value describe_block(uint32_t dtype, const unsigned char* data, uint64_t len, int sub);

// "DEV01 has 8 members (0-7); 99 asked": the text of a member beyond a
// block's members (or a generic spectrum's groups).
std::string members_text(const std::string& name, int members, int sub, const char* what = "members");

// Appends the records of `more` to `all` (same kind of block); false when
// the columns differ.
bool append_records(std::vector<column_builder>* all, const std::vector<column_builder>& more);

}  // namespace velk_py
