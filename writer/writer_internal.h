// Pieces shared by the writer's source files; not for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_order.h"
#include "velk_writer.h"

namespace velk_test {

using bytes = std::vector<uint8_t>;

// Stores `v` most significant byte first in `width` bytes (1, 2, 4 or 8).
inline void put_be(bytes& b, uint64_t off, size_t width, uint64_t v) {
    unsigned char* p = b.data() + off;
    switch (width) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: velk_bo::store_be16(p, static_cast<uint16_t>(v)); break;
    case 4: velk_bo::store_be32(p, static_cast<uint32_t>(v)); break;
    default: velk_bo::store_be64(p, v); break;
    }
}

inline void put_time(bytes& b, uint64_t off, const time_stamp& t) {
    put_be(b, off + offsetof(time_stamp, timeup), 4, t.timeup);
    put_be(b, off + offsetof(time_stamp, timelow), 4, t.timelow);
}

// Copies at most size - 1 characters: the field keeps its NUL.
void put_text(bytes& b, uint64_t off, size_t size, const std::string& s);
uint32_t float_bits(float f);
uint64_t double_bits(double d);

// A record field, its width taken from the record: VELK_W_AT(Rec, f) gives the
// offset and the size of Rec::f.
#define VELK_W_AT(Rec, field) offsetof(Rec, field), sizeof(Rec::field)
inline void put_field(bytes& b, uint64_t base, size_t off, size_t width, uint64_t v) { put_be(b, base + off, width, v); }

// The generation's code for a channel type (UPD 1 / 33 and the like), or
// -1 when the code is not a writable channel type.
int type_for_generation(int type, generation g);
// Checks the channels of a run (names unique, each resolvable).
void check_channels(const run_spec& run);
// A checked channel with every default filled in and the type mapped.
channel_spec resolve_channel(const channel_spec& c, generation g);
// Uncompressed data of one channel block, big-endian as stored.
bytes channel_payload(const channel_spec& c, generation g, uint64_t e, const time_stamp& t, int env_index);
uint64_t payload_size(const channel_spec& c, generation g);
// Compressed form of `data` (zlib compress2 or lzo1x_1_compress).
bytes compress_data(compression z, const bytes& data);

// One dictionary channel of a file, as the file builder sees it.
struct file_channel {
    channel_spec spec;  // resolved
    int env_index = -1; // position among the run's environment channels
    std::vector<uint64_t> events;
};
// The XML description text of a file's channels.
std::string description_xml(const run_spec& run, const std::vector<file_channel>& chans);

void write_whole_file(const std::string& path, const bytes& b);

// Builds a file of one generation in memory and fills its layout.
bytes build_file(const run_spec& run, const std::vector<file_channel>& chans,
                 const std::vector<uint64_t>& events, file_layout* layout);

}  // namespace velk_test
