// Channel data from file order into host order, by sub-block type. Every
// layout is checked against the length before a byte is touched; what a
// block holds beyond its declared content is copied as it is.
#include <cstring>

#include "byte_order.h"
#include "data_layout.h"
#include "event_util.h"
#include "record_layout.h"

namespace {

using velk_rec::run;

constexpr run kImageHead[] = {{4, 6}, {8, 1}, {4, 2}};
constexpr run kImageExtHead[] = {{4, 25}};
constexpr run kNameValueHead[] = {{4, 1}, {1, 80}, {4, 1}};
constexpr run kNameValueEntry[] = {{1, 80}, {4, 1}};
constexpr run kRoiHead[] = {{4, 4}};
constexpr run kGenericHead[] = {{4, 6}};
constexpr run kEnvBlock[] = {{4, 5}};
constexpr run kUpdBlock[] = {{1, 80}, {4, 4}};
constexpr run kUpdBlock2010[] = {{1, 256}, {4, 4}};
static_assert(velk_rec::size_of(kImageHead) == sizeof(velk_image_frame_head), "image head");
static_assert(velk_rec::size_of(kImageExtHead) == sizeof(velk_image_ext_frame_head), "image ext head");
static_assert(velk_rec::size_of(kNameValueHead) == offsetof(velk_name_value_block, data), "name-value head");
static_assert(velk_rec::size_of(kNameValueEntry) == sizeof(velk_name_value_channel), "name-value entry");
static_assert(velk_rec::size_of(kGenericHead) == sizeof(velk_generic_spect_head), "generic head");
static_assert(velk_rec::size_of(kEnvBlock) == sizeof(velk_env_data_block), "env block");
static_assert(velk_rec::size_of(kUpdBlock) == sizeof(velk_upd_data_block), "upd block");
static_assert(velk_rec::size_of(kUpdBlock2010) == sizeof(velk_upd_data_block_2010), "upd block 2010");

// One conversion: source, destination, length, and whether the source is
// big-endian (format 1) or already host order (format 0, fields read only).
// Without a destination the job only checks the layout, writing nothing.
struct job {
    const unsigned char* s;
    unsigned char* d;
    uint64_t len;
    bool be;

    int32_t field(uint64_t off) const {
        uint32_t v;
        std::memcpy(&v, s + off, 4);
        return static_cast<int32_t>(be ? velk_bo::bswap32(v) : v);
    }
    // Converts [off, off + n) of `width`-byte elements (the rest is the caller's).
    void elements(uint64_t off, uint64_t count, unsigned width) const {
        if (d == nullptr) return;
        if (be)
            velk_bo::swap_elements(s + off, d + off, count, width);
        else if (s != d)
            std::memmove(d + off, s + off, count * width);
    }
    template <size_t N>
    void records(const run (&runs)[N], uint64_t off, uint64_t count) const {
        if (d == nullptr) return;
        if (be)
            velk_rec::convert_array(runs, s + off, d + off, count);
        else if (s != d)
            std::memmove(d + off, s + off, count * velk_rec::size_of(runs));
    }
    void copy_rest(uint64_t off) const {
        if (d != nullptr && s != d && off < len) std::memmove(d + off, s + off, len - off);
    }
};

// Whole records only, at least one.
template <size_t N>
int record_array(const job& j, const run (&runs)[N]) {
    const uint64_t rec = velk_rec::size_of(runs);
    if (j.len == 0 || j.len % rec != 0) return 3;
    j.records(runs, 0, j.len / rec);
    return 0;
}

int samples(const job& j, uint64_t unit, unsigned width) {
    if (j.len % unit != 0) return 3;
    j.elements(0, j.len / width, width);
    return 0;
}

// A frame head whose int32 `length` at length_off counts the pixel bytes.
template <size_t N>
int image(const job& j, const run (&head)[N], uint64_t length_off) {
    const uint64_t h = velk_rec::size_of(head);
    if (j.len < h) return 3;
    const int32_t pixels = j.field(length_off);
    if (pixels < 0 || uint64_t(pixels) > j.len - h) return 3;
    j.records(head, 0, 1);
    j.copy_rest(h);  // pixels stay most significant byte first
    return 0;
}

int name_value(const job& j) {
    const uint64_t h = velk_rec::size_of(kNameValueHead);
    const uint64_t e = velk_rec::size_of(kNameValueEntry);
    if (j.len < h) return 3;
    const int32_t n = j.field(offsetof(velk_name_value_block, ndata));
    if (n < 0 || uint64_t(n) > (j.len - h) / e) return 3;
    j.records(kNameValueHead, 0, 1);
    j.records(kNameValueEntry, h, uint64_t(n));
    j.copy_rest(h + uint64_t(n) * e);
    return 0;
}

// A head, then n samples of `es` bytes that must fit the rest of the block.
template <size_t N>
int head_then_samples(const job& j, const run (&head)[N], uint64_t n, unsigned es) {
    const uint64_t h = velk_rec::size_of(head);
    if (n > (j.len - h) / es) return 3;
    j.records(head, 0, 1);
    j.elements(h, n, es);
    j.copy_rest(h + n * es);
    return 0;
}

int roi(const job& j) {
    if (j.len < sizeof(velk_roi_head)) return 3;
    const int32_t w = j.field(offsetof(velk_roi_head, roi_width));
    const int32_t ht = j.field(offsetof(velk_roi_head, roi_height));
    if (w < 0 || ht < 0) return 3;
    return head_then_samples(j, kRoiHead, uint64_t(w) * uint64_t(ht), 4);  // below 2^62
}

int generic(const job& j) {
    if (j.len < sizeof(velk_generic_spect_head)) return 3;
    const int32_t ndata = j.field(offsetof(velk_generic_spect_head, ndata));
    const int32_t groups = j.field(offsetof(velk_generic_spect_head, groups));
    const unsigned es = velk_generic_elem_size(j.field(offsetof(velk_generic_spect_head, elem_type)));
    if (es == 0 || ndata < 0 || groups < 0) return 3;
    return head_then_samples(j, kGenericHead, uint64_t(ndata) * uint64_t(groups), es);
}

int convert_kind(const job& j, const velk_data_type_info& t) {
    switch (t.kind) {
    case VELK_KIND_SLOW:
        return t.code == VELK_UPD_BLOCK || t.code == VELK_BOR_BLOCK || t.code == VELK_EOR_BLOCK
                   ? record_array(j, kUpdBlock)
                   : record_array(j, kUpdBlock2010);
    case VELK_KIND_ENV: return record_array(j, kEnvBlock);
    case VELK_KIND_ENV_DICT: return samples(j, sizeof(velk_env_dictionary_entry), 4);
    case VELK_KIND_EQDATA: return samples(j, 4, 4);
    case VELK_KIND_SPECTRUM:  // device members have equal lengths
        return samples(j, uint64_t(t.elem_size) * uint64_t(t.channels), static_cast<unsigned>(t.elem_size));
    case VELK_KIND_IMAGE: return image(j, kImageHead, offsetof(velk_image_frame_head, length));
    case VELK_KIND_IMAGE_EXT: return image(j, kImageExtHead, offsetof(velk_image_ext_frame_head, length));
    case VELK_KIND_NAME_VALUE: return name_value(j);
    case VELK_KIND_ROI: return roi(j);
    case VELK_KIND_GENERIC: return generic(j);
    default: return 2;
    }
}

}  // namespace

// Data blocks have the same layouts in every generation; the 2010 format
// setting governs them (the 2024 one only the 2024 headers).
int velk_convert_data(const void* src, void* dst, uint32_t dtype, int64_t len) {
    if (src == nullptr || dst == nullptr || len < 0) return 1;
    const velk_data_type_info* t = velk_data_type(dtype);
    if (t == nullptr) return 2;
    const job j{static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), uint64_t(len),
                get_data_format_2010() != 0};
    return convert_kind(j, *t);
}

int velk_check_data(const void* src, uint32_t dtype, int64_t len) {
    if (src == nullptr || len < 0) return 1;
    const velk_data_type_info* t = velk_data_type(dtype);
    if (t == nullptr) return 2;
    const job j{static_cast<const unsigned char*>(src), nullptr, uint64_t(len), get_data_format_2010() != 0};
    return convert_kind(j, *t);
}
