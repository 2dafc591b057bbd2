// What the writer puts into channel data: the expected-value formulas and the
// big-endian data block of every channel type (docs/format.md).
#include <cstring>

#include "event_util.h"
#include "writer_internal.h"

namespace velk_test {

// Computes the value each sample should have from the event number, member and index, and builds
// the zero-filled big-endian payload of a channel from the same formulas, so data read back can be
// compared without a stored copy. channel_payload sizes its buffer with payload_size and hands it
// to the put function for the channel's kind. Both switch on that kind, so a layout change has to
// be made in the two places together. Bytes that no put function writes stay 0, and the text
// fields rely on that for their terminator.
float expected_float(uint64_t e, int m, int i) { return static_cast<float>(expected_double(e, m, i)); }
// Event 12345, member 2, sample 3 gives 2345 + 0.75 + 2000 = 4345.75. The modulo keeps the number
// small, and as a multiple of 0.25 it also fits a float exactly while it stays below 4194304.
double expected_double(uint64_t e, int m, int i) {
    return static_cast<double>(e % 10000) + 0.25 * i + 1000.0 * m;
}
// The 15-bit mask keeps the result non-negative: event 32700, member 1, sample 5 sums to 32805 and
// gives 37.
int16_t expected_int16(uint64_t e, int m, int i) {
    return static_cast<int16_t>((e + i + 100u * m) & 0x7fffu);
}
uint16_t expected_uint16(uint64_t e, int m, int i) {
    return static_cast<uint16_t>((e + i + 100u * m) & 0xffffu);
}
// Members are only 1 apart here, so sample 1 of member 0 equals sample 0 of member 1.
uint8_t expected_uint8(uint64_t e, int m, int i) { return static_cast<uint8_t>((e + i + m) & 0xffu); }
// The sum is formed in 64 bits and cut to its low 32, so large event numbers wrap and can come out
// negative.
int32_t expected_int32(uint64_t e, int m, int i) {
    return static_cast<int32_t>(static_cast<uint32_t>(e + i + 100000u * m));
}
int64_t expected_int64(uint64_t e, int m, int i) { return static_cast<int64_t>(e + i + 100000u * m); }
uint32_t expected_eqdata(uint64_t e, int i) { return static_cast<uint32_t>(e + i); }

// Below 4 bytes the value wraps to the pixel width: event 250, x 4, y 2 at 1 byte gives 260 & 255
// = 4. Width 4 takes the other branch because shifting a 32-bit one by 32 is undefined.
uint32_t expected_pixel(uint64_t e, int x, int y, int bpp) {
    const uint64_t v = e + x + 3u * y;
    return bpp >= 4 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v & ((1u << (8 * bpp)) - 1u));
}

// Cut to the length put_text can store in the name field, so the expected string matches the
// stored one even for a long channel name.
std::string expected_nv_name(const std::string& chan, int i) {
    return (chan + ".v" + std::to_string(i)).substr(0, sizeof(velk_name_value_channel::name) - 1);
}
float expected_nv_value(uint64_t e, int i) { return expected_float(e, 0, i); }

namespace {

// Event 9 gives the value 4.5 and status 2. The time comes from the caller.
slow_value slow_at(uint64_t e, const time_stamp& t) {
    return {static_cast<float>(0.5 * static_cast<double>(e)), static_cast<int32_t>(e % 7), t};
}

}  // namespace

slow_value expected_slow(const run_spec& run, uint64_t e) { return slow_at(e, event_time(run, e)); }

// Copies no terminator: the buffer must already be zero there. Text as long as the field or longer
// is cut to size - 1 bytes, so 8 characters in an 8-byte field store 7 and leave the last byte 0.
void put_text(bytes& b, uint64_t off, size_t size, const std::string& s) {
    std::memcpy(b.data() + off, s.data(), s.size() < size ? s.size() : size - 1);
}
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

namespace {

// Sample i of member m of a spectrum whose single type is `t`.
void put_sample(bytes& b, uint64_t off, int t, uint64_t e, int m, int i) {
    // Signed samples pass through the unsigned type of their own width, so a negative one gains no
    // sign bits when widened. The widths written must agree with elem_size, which sets the stride
    // in put_spectrum and the total in payload_size.
    switch (t) {
    case VELK_BLOCK_SPECT_FLOAT: put_be(b, off, 4, float_bits(expected_float(e, m, i))); break;
    case VELK_BLOCK_SPECT_INT16: put_be(b, off, 2, static_cast<uint16_t>(expected_int16(e, m, i))); break;
    case VELK_BLOCK_SPECT_INT32: put_be(b, off, 4, static_cast<uint32_t>(expected_int32(e, m, i))); break;
    case VELK_BLOCK_SPECT_DOUBLE: put_be(b, off, 8, double_bits(expected_double(e, m, i))); break;
    case VELK_BLOCK_SPECT_UINT8: put_be(b, off, 1, expected_uint8(e, m, i)); break;
    case VELK_BLOCK_SPECT_UINT16: put_be(b, off, 2, expected_uint16(e, m, i)); break;
    default: put_be(b, off, 8, static_cast<uint64_t>(expected_int64(e, m, i))); break;  // INT64
    }
}

// Member after member: with 100 samples of 4 bytes, sample 5 of member 1 lies at (100 + 5) * 4 =
// 420.
void put_spectrum(bytes& b, const channel_spec& c, const velk_data_type_info& t, uint64_t e) {
    for (int m = 0; m < c.members; ++m)
        for (int i = 0; i < c.samples; ++i)
            put_sample(b, (static_cast<uint64_t>(m) * c.samples + i) * t.elem_size, t.single_type, e, m, i);
}

// U is either of the two slow-data layouts. They share field names but not necessarily offsets, so
// each position is taken from U.
template <class U>
void put_upd(bytes& b, const std::string& name, const slow_value& v) {
    put_text(b, offsetof(U, upd_prop), sizeof(U::upd_prop), name);
    put_field(b, 0, VELK_W_AT(U, upd_ch_status), static_cast<uint32_t>(v.status));
    put_time(b, offsetof(U, upd_ch_time), v.time);
    put_field(b, 0, VELK_W_AT(U, upd_ch_data), float_bits(v.value));
}

// The block identifies its channel by env_index instead of by name; the environment dictionary in
// the file pairs the same index with the channel key.
void put_env(bytes& b, int env_index, const slow_value& v) {
    using E = velk_env_data_block;
    put_field(b, 0, VELK_W_AT(E, env_ch_idx), static_cast<uint32_t>(env_index));
    put_field(b, 0, VELK_W_AT(E, env_ch_status), static_cast<uint32_t>(v.status));
    put_time(b, offsetof(E, env_ch_time), v.time);
    put_field(b, 0, VELK_W_AT(E, env_ch_data), float_bits(v.value));
}

// Pixels after a frame head of `head` bytes, row after row, MSB first.
void put_pixels(bytes& b, uint64_t head, const channel_spec& c, uint64_t e) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // The cast comes first so that the offset is computed in 64 bits. Rows follow each
            // other without padding.
            const uint64_t off = head + (static_cast<uint64_t>(y) * c.width + x) * c.bpp;
            const uint32_t v = expected_pixel(e, x, y, c.bpp);
            // For 3 bytes the shifts are 16, 8 and 0, so 0x010203 is stored as 01 02 03.
            for (int k = 0; k < c.bpp; ++k) b[off + k] = static_cast<uint8_t>(v >> (8 * (c.bpp - 1 - k)));
        }
}

// The product is formed in int before the cast, so it has to fit there. It counts pixels only,
// without the frame head.
uint32_t pixel_bytes(const channel_spec& c) { return static_cast<uint32_t>(c.width * c.height * c.bpp); }

void put_image(bytes& b, const channel_spec& c, uint64_t e) {
    using H = velk_image_frame_head;
    put_field(b, 0, VELK_W_AT(H, w), static_cast<uint32_t>(c.width));    // x start 0
    put_field(b, 0, VELK_W_AT(H, h), static_cast<uint32_t>(c.height));   // y start 0
    // Three values share this word: 2 bytes per pixel gives 0x40012. The pixel size has to stay
    // below 16 to keep clear of bit 4.
    put_field(b, 0, VELK_W_AT(H, bpp), c.bpp | (1u << 4) | (1u << 18));  // x and y steps of 1
    put_field(b, 0, VELK_W_AT(H, frame), static_cast<uint32_t>(e));
    put_field(b, 0, VELK_W_AT(H, event_nm), e);
    put_field(b, 0, VELK_W_AT(H, length), pixel_bytes(c));
    put_pixels(b, sizeof(H), c, e);
}

// The area of interest is the full frame, so the pixel data needs no cropping.
void put_image_ext(bytes& b, const channel_spec& c, uint64_t e) {
    using H = velk_image_ext_frame_head;
    put_field(b, 0, VELK_W_AT(H, width), c.width);
    put_field(b, 0, VELK_W_AT(H, height), c.height);
    put_field(b, 0, VELK_W_AT(H, aoi_width), c.width);
    put_field(b, 0, VELK_W_AT(H, aoi_height), c.height);
    put_field(b, 0, VELK_W_AT(H, bpp), c.bpp);
    put_field(b, 0, VELK_W_AT(H, ebitpp), 8u * c.bpp);
    put_field(b, 0, VELK_W_AT(H, hbin), 1);
    put_field(b, 0, VELK_W_AT(H, vbin), 1);
    put_field(b, 0, VELK_W_AT(H, frame), static_cast<uint32_t>(e));
    put_field(b, 0, VELK_W_AT(H, event), static_cast<uint32_t>(e));
    put_field(b, 0, VELK_W_AT(H, scale_x), float_bits(1.0f));
    put_field(b, 0, VELK_W_AT(H, scale_y), float_bits(1.0f));
    put_field(b, 0, VELK_W_AT(H, length), pixel_bytes(c));
    put_pixels(b, sizeof(H), c, e);
}

void put_name_value(bytes& b, const channel_spec& c, uint64_t e) {
    using B = velk_name_value_block;
    using V = velk_name_value_channel;
    // Masked to 31 bits, so the id is non-negative even when read as signed: 0x80000005 becomes 5.
    put_field(b, 0, VELK_W_AT(B, id), static_cast<uint32_t>(e & 0x7fffffffu));
    put_text(b, offsetof(B, comment), sizeof(B::comment), c.name);
    put_field(b, 0, VELK_W_AT(B, ndata), static_cast<uint32_t>(c.samples));
    for (int i = 0; i < c.samples; ++i) {
        // Entries start at the offset of data, not at sizeof(B), and payload_size counts them the
        // same way.
        const uint64_t at = offsetof(B, data) + static_cast<uint64_t>(i) * sizeof(V);
        put_text(b, at + offsetof(V, name), sizeof(V::name), expected_nv_name(c.name, i));
        put_field(b, at, VELK_W_AT(V, value), float_bits(expected_nv_value(e, i)));
    }
}

void put_roi(bytes& b, const channel_spec& c, uint64_t e) {
    using H = velk_roi_head;
    // The x and y origins differ, so a reader that swaps them gets visibly wrong numbers.
    put_field(b, 0, VELK_W_AT(H, roi_x), 1);
    put_field(b, 0, VELK_W_AT(H, roi_width), static_cast<uint32_t>(c.width));
    put_field(b, 0, VELK_W_AT(H, roi_y), 2);
    put_field(b, 0, VELK_W_AT(H, roi_height), static_cast<uint32_t>(c.height));
    for (int i = 0; i < c.width * c.height; ++i)
        put_be(b, sizeof(H) + 4u * i, 4, float_bits(expected_float(e, 0, i)));
}

void put_generic(bytes& b, const channel_spec& c, uint64_t e) {
    using H = velk_generic_spect_head;
    put_field(b, 0, VELK_W_AT(H, start), float_bits(0.0f));
    put_field(b, 0, VELK_W_AT(H, inc), float_bits(1.0f));
    put_field(b, 0, VELK_W_AT(H, ndata), static_cast<uint32_t>(c.samples));
    put_field(b, 0, VELK_W_AT(H, groups), static_cast<uint32_t>(c.members));
    put_field(b, 0, VELK_W_AT(H, groups_inc), 1);
    // The element type is fixed to float whatever the channel, which is why the loop below and
    // payload_size both use 4 bytes per element.
    put_field(b, 0, VELK_W_AT(H, elem_type), VELK_BLOCK_SPECT_FLOAT);
    for (int m = 0; m < c.members; ++m)
        for (int i = 0; i < c.samples; ++i)
            put_be(b, sizeof(H) + 4u * (static_cast<uint64_t>(m) * c.samples + i), 4,
                   float_bits(expected_float(e, m, i)));
}

// Each entry is a key counted from 1 and the value e + i. The literal stride of 8 must equal the
// entry size that payload_size uses.
void put_env_dict(bytes& b, const channel_spec& c, uint64_t e) {
    for (int i = 0; i < c.samples; ++i) {
        put_be(b, 8u * i, 4, static_cast<uint32_t>(i + 1));
        put_be(b, 8u * i + 4, 4, static_cast<uint32_t>(e + i));
    }
}

}  // namespace

// Gives the uncompressed size. The generation matters only for slow data, which has two layouts.
uint64_t payload_size(const channel_spec& c, generation g) {
    // The result is dereferenced at once, so the channel type must be one that velk_data_type
    // knows.
    const velk_data_type_info& t = *velk_data_type(static_cast<uint32_t>(c.type));
    const uint64_t s = static_cast<uint64_t>(c.samples), px = static_cast<uint64_t>(c.width) * c.height;
    switch (t.kind) {
    case VELK_KIND_SLOW: return g == generation::legacy ? sizeof(velk_upd_data_block) : sizeof(velk_upd_data_block_2010);
    case VELK_KIND_ENV: return sizeof(velk_env_data_block);
    case VELK_KIND_ENV_DICT: return s * sizeof(velk_env_dictionary_entry);
    case VELK_KIND_SPECTRUM: return static_cast<uint64_t>(c.members) * s * t.elem_size;
    case VELK_KIND_IMAGE: return sizeof(velk_image_frame_head) + px * c.bpp;
    case VELK_KIND_IMAGE_EXT: return sizeof(velk_image_ext_frame_head) + px * c.bpp;
    case VELK_KIND_NAME_VALUE: return offsetof(velk_name_value_block, data) + s * sizeof(velk_name_value_channel);
    case VELK_KIND_EQDATA: return s * 4;
    case VELK_KIND_ROI: return sizeof(velk_roi_head) + px * 4;
    default: return sizeof(velk_generic_spect_head) + static_cast<uint64_t>(c.members) * s * 4;  // GENERIC
    }
}

bytes channel_payload(const channel_spec& c, generation g, uint64_t e, const time_stamp& t, int env_index) {
    const velk_data_type_info& info = *velk_data_type(static_cast<uint32_t>(c.type));
    bytes b(payload_size(c, g), 0);
    switch (info.kind) {
    case VELK_KIND_SLOW:
        // Must choose the layout by the same test as payload_size, or the fields would not match
        // the buffer's length.
        if (g == generation::legacy)
            put_upd<velk_upd_data_block>(b, c.name, slow_at(e, t));
        else
            put_upd<velk_upd_data_block_2010>(b, c.name, slow_at(e, t));
        break;
    case VELK_KIND_ENV: put_env(b, env_index, slow_at(e, t)); break;
    case VELK_KIND_ENV_DICT: put_env_dict(b, c, e); break;
    case VELK_KIND_SPECTRUM: put_spectrum(b, c, info, e); break;
    case VELK_KIND_IMAGE: put_image(b, c, e); break;
    case VELK_KIND_IMAGE_EXT: put_image_ext(b, c, e); break;
    case VELK_KIND_NAME_VALUE: put_name_value(b, c, e); break;
    case VELK_KIND_EQDATA:
        for (int i = 0; i < c.samples; ++i) put_be(b, 4u * i, 4, expected_eqdata(e, i));
        break;
    case VELK_KIND_ROI: put_roi(b, c, e); break;
    default: put_generic(b, c, e); break;
    }
    return b;
}

}  // namespace velk_test
