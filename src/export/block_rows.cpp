/*
 * Turns one delivered block into a row_value: describe_block looks up the block's type and hands
 * the bytes to the parser for that kind of layout, which checks the lengths before it describes
 * anything. Parsers of numbers end in numbers() and leave a pointer into the caller's bytes;
 * parsers of records copy their entries into `records` and leave src null. elements() and copy_to
 * tell the two forms apart by that null pointer, so a parser must fill one form and not both.
 */
#include "block_rows.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "byte_order.h"
#include "data_layout.h"
#include "event_util.h"
#include "export_times.h"

namespace velk_export_detail {

namespace {

// The element kind of one sample of a single-channel spectrum type (and of
// equipment words); false for any other type.
bool sample_kind(int type, element_kind* k) {
    // On false *k stays unset, so a caller has to test the result before it uses the kind.
    switch (type) {
    case VELK_BLOCK_SPECT_FLOAT: *k = element_kind::f4; return true;
    case VELK_BLOCK_SPECT_INT16: *k = element_kind::i2; return true;
    case VELK_BLOCK_SPECT_INT32: *k = element_kind::i4; return true;
    case VELK_BLOCK_SPECT_DOUBLE: *k = element_kind::f8; return true;
    case VELK_BLOCK_SPECT_UINT8: *k = element_kind::u1; return true;
    case VELK_BLOCK_SPECT_UINT16: *k = element_kind::u2; return true;
    case VELK_BLOCK_SPECT_INT64: *k = element_kind::i8; return true;
    case VELK_BLOCK_EQDATA: *k = element_kind::u4; return true;
    default: return false;
    }
}

// The block's bytes as a parse: a head record read at the front, the rest
// after it; every failure says which type it is.
struct block_bytes {
    const unsigned char* data;
    uint64_t len;
    const char* type_name;
    std::string* why;

    // Returns false whatever the reason, so that a parser can leave with `return b.refuse(...)`.
    bool refuse(const char* what) const {
        *why = std::string(type_name) + ": " + what;
        return false;
    }
    template <class T>
    bool head(T* h) const {
        static_assert(std::is_trivially_copyable_v<T>, "head records are plain");
        // Once this has passed, b.len - sizeof(T) cannot wrap below zero; the bounds checks of the
        // callers subtract without testing again.
        if (len < sizeof(T)) return refuse("shorter than its head");
        // Copied out instead of cast, as the block's bytes need not be aligned for T.
        std::memcpy(h, data, sizeof(T));
        return true;
    }
};

// Last step of the numeric parsers, true in every case. It checks nothing: the caller has made
// sure that src holds count * width bytes and that the shape multiplies out to count. `width` is
// the size in the source, which for 3-byte pixels is less than the size of the kind.
bool numbers(row_value* r, element_kind k, const unsigned char* src, uint64_t count, unsigned width,
             std::vector<uint64_t> shape) {
    r->kind = k;
    r->src = src;
    r->count = count;
    r->width = width;
    r->shape = std::move(shape);
    return true;
}

// Spectra, device blocks (members x samples) and equipment words.
bool spectrum(const block_bytes& b, const velk_data_type_info& t, row_value* r) {
    element_kind k;
    if (!sample_kind(t.single_type, &k)) return b.refuse("no sample type");
    const uint64_t w = uint64_t(t.elem_size), members = t.channels > 1 ? uint64_t(t.channels) : 1;
    // Four members of 2-byte samples need a multiple of 8 bytes: 48 bytes give n = 6 and the shape
    // {4, 6}, 50 bytes are refused. An empty block passes with n = 0.
    if (b.len % (w * members) != 0) return b.refuse("length not a whole number of samples per member");
    const uint64_t n = b.len / w / members;
    std::vector<uint64_t> shape = members > 1 ? std::vector<uint64_t>{members, n} : std::vector<uint64_t>{n};
    return numbers(r, k, b.data, n * members, unsigned(w), std::move(shape));
}

// Pixels of `bpp` bytes, most significant first, into the smallest unsigned
// type that holds them.
bool pixels(const block_bytes& b, uint64_t skip, uint64_t height, uint64_t width, uint64_t bpp, row_value* r) {
    if (bpp < 1 || bpp > 4) return b.refuse("bytes per pixel outside 1 to 4");
    if (height * width * bpp > b.len - skip) return b.refuse("pixels beyond the block");
    // No element kind has 3 bytes, so such pixels become u4: a frame of 2 by 5 takes 30 bytes in
    // the block and 40 in the row.
    const element_kind k = bpp == 1 ? element_kind::u1 : bpp == 2 ? element_kind::u2 : element_kind::u4;
    numbers(r, k, b.data + skip, height * width, unsigned(bpp), {height, width});
    // Single bytes have no order to swap and take the plain copy in copy_to.
    r->big_endian = bpp > 1;
    return true;
}

bool image(const block_bytes& b, row_value* r) {
    velk_image_frame_head h;
    if (!b.head(&h)) return false;
    // Only the low four bits count; 5 to 15 get through here and are refused in pixels().
    const uint64_t bpp = (h.bpp & 0xf) == 0 ? 1 : (h.bpp & 0xf);  // 0 stands for 1 byte
    // The mask keeps the low 16 bits, so a side stored as -1 reads as 65535 and not as a huge
    // 64-bit number.
    return pixels(b, sizeof h, uint32_t(h.h) & 0xffffu, uint32_t(h.w) & 0xffffu, bpp, r);
}

bool image_ext(const block_bytes& b, row_value* r) {
    velk_image_ext_frame_head h;
    if (!b.head(&h)) return false;
    // The pixels cover the area of interest when one is set.
    const bool aoi = h.aoi_width > 0 && h.aoi_height > 0;
    const int64_t width = aoi ? h.aoi_width : h.width, height = aoi ? h.aoi_height : h.height;
    // Has to come before the casts to unsigned below, which would turn -1 into a size near 2^64.
    if (width < 0 || height < 0 || h.bpp < 0) return b.refuse("negative size");
    return pixels(b, sizeof h, uint64_t(height), uint64_t(width), uint64_t(h.bpp), r);
}

bool roi(const block_bytes& b, row_value* r) {
    velk_roi_head h;
    if (!b.head(&h)) return false;
    if (h.roi_width < 0 || h.roi_height < 0) return b.refuse("negative size");
    const uint64_t n = uint64_t(h.roi_width) * uint64_t(h.roi_height);
    // 100 by 20 samples need 8000 bytes behind the head; further bytes are ignored.
    if (n * 4 > b.len - sizeof h) return b.refuse("samples beyond the block");
    return numbers(r, element_kind::f4, b.data + sizeof h, n, 4, {uint64_t(h.roi_height), uint64_t(h.roi_width)});
}

// (groups, ndata), or group `sub` alone. The legacy reader never cuts
// generic spectra, so a block may still hold every group when one was asked.
bool generic(const block_bytes& b, int sub, row_value* r) {
    velk_generic_spect_head h;
    if (!b.head(&h)) return false;
    // The element type comes from the block's own head, not from the type table, so it can be
    // unknown even though the block type is known.
    const unsigned w = velk_generic_elem_size(h.elem_type);
    element_kind k;
    if (w == 0 || !sample_kind(h.elem_type, &k)) return b.refuse("no element type");
    if (h.ndata < 0 || h.groups < 0) return b.refuse("negative size");
    // Example for the check below: 3 groups of 10 four-byte samples pass with 120 bytes behind the
    // head; 119 bytes leave 39 per group, less than 40, and are refused. Zero groups skip the
    // division.
    const uint64_t n = uint64_t(h.ndata), groups = uint64_t(h.groups);
    // By division: no product of the head's sizes to wrap.
    if (groups != 0 && n * w > (b.len - sizeof h) / groups) return b.refuse("samples beyond the block");
    const unsigned char* src = b.data + sizeof h;
    // The whole block keeps both axes, also with a single group: {1, n}.
    if (sub < 0) return numbers(r, k, src, n * groups, w, {groups, n});
    // A lone group is taken as the one asked for, whatever its number, since the block may have
    // been cut already. With zero groups every `sub` is refused.
    if (groups != 1) {
        if (uint64_t(sub) >= groups) return b.refuse("group asked for beyond its groups");
        // The check above covered all groups, so this stays inside the block: group 2 of 10
        // four-byte samples starts 80 bytes in.
        src += uint64_t(sub) * n * w;
    }
    return numbers(r, k, src, n, w, {n});
}

template <class T>
void push_record(row_value* r, const T& rec) {
    // The raw bytes go in as they lie in memory, so sizeof rec must equal element_size of the
    // row's kind; elements() divides by it.
    const auto* p = reinterpret_cast<const unsigned char*>(&rec);
    r->records.insert(r->records.end(), p, p + sizeof rec);
}

// Slow values: one record each; a block of one value is a scalar row.
template <class Rec>
bool slow(const block_bytes& b, row_value* r) {
    if (b.len < sizeof(Rec)) return b.refuse("shorter than one value");
    uint64_t n = 0;
    // A rest shorter than one record is left out. The check above makes n at least 1.
    for (uint64_t off = 0; off + sizeof(Rec) <= b.len; off += sizeof(Rec), ++n) {
        Rec v;
        std::memcpy(&v, b.data + off, sizeof v);
        // The two record families name their fields differently; `if constexpr` keeps the branch
        // that does not fit Rec from being compiled.
        if constexpr (std::is_same_v<Rec, velk_env_data_block>)
            push_record(r, slow_record{us_of(v.env_ch_time), v.env_ch_status, v.env_ch_data});
        else
            push_record(r, slow_record{us_of(v.upd_ch_time), v.upd_ch_status, v.upd_ch_data});
    }
    r->kind = element_kind::slow;
    r->shape = n == 1 ? std::vector<uint64_t>{} : std::vector<uint64_t>{n};
    return true;
}

bool name_values(const block_bytes& b, row_value* r) {
    // The head ends where the entries begin, which sizeof the block struct need not tell.
    constexpr uint64_t head = offsetof(velk_name_value_block, data);
    if (b.len < head) return b.refuse("shorter than its head");
    int32_t ndata;
    std::memcpy(&ndata, b.data + offsetof(velk_name_value_block, ndata), sizeof ndata);
    if (ndata < 0 || head + uint64_t(ndata) * sizeof(velk_name_value_channel) > b.len)
        return b.refuse("entries beyond the block");
    for (int32_t i = 0; i < ndata; ++i) {
        velk_name_value_channel c;
        std::memcpy(&c, b.data + head + uint64_t(i) * sizeof c, sizeof c);
        // Zeroed first, so the bytes behind a short name are zero; strnlen because a name may fill
        // its field without a terminator.
        name_value_record rec{};
        std::memcpy(rec.name, c.name, strnlen(c.name, sizeof c.name));
        rec.value = c.value;
        push_record(r, rec);
    }
    r->kind = element_kind::name_value;
    r->shape = {uint64_t(ndata)};
    return true;
}

bool env_dictionary(const block_bytes& b, row_value* r) {
    // An empty block passes and gives the shape {0}.
    if (b.len % sizeof(velk_env_dictionary_entry) != 0) return b.refuse("length not a whole number of entries");
    for (uint64_t off = 0; off < b.len; off += sizeof(velk_env_dictionary_entry)) {
        velk_env_dictionary_entry e;
        std::memcpy(&e, b.data + off, sizeof e);
        push_record(r, env_dict_record{e.key, e.index});
    }
    r->kind = element_kind::env_dict;
    r->shape = {b.len / sizeof(velk_env_dictionary_entry)};
    return true;
}

// The record chosen here is also the stride of slow(): the wrong one would misplace the values
// after the first.
bool slow_kind(const block_bytes& b, uint32_t code, row_value* r) {
    // The legacy generation's property names are 80 characters long.
    if (code == VELK_UPD_BLOCK || code == VELK_BOR_BLOCK || code == VELK_EOR_BLOCK) return slow<velk_upd_data_block>(b, r);
    return slow<velk_upd_data_block_2010>(b, r);
}

}  // namespace

uint64_t row_value::elements() const {
    if (!records.empty() || src == nullptr) return records.size() / element_size(kind);
    return count;
}

// dst must have room for bytes(), which counts 3-byte pixels as four.
void row_value::copy_to(unsigned char* dst) const {
    if (src == nullptr) {
        if (!records.empty()) std::memcpy(dst, records.data(), records.size());
    } else if (!big_endian) {
        std::memcpy(dst, src, count * width);
    } else if (width != 3) {
        velk_bo::swap_elements(src, dst, count, width);
    } else {
        // Three bytes, most significant first, widened to four.
        for (uint64_t i = 0; i < count; ++i) {
            // The bytes 01 02 03 become 0x010203, that is 66051, stored in host order.
            const unsigned char* p = src + 3 * i;
            const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(dst + 4 * i, &v, 4);
        }
    }
}

bool describe_block(uint32_t dtype, const unsigned char* data, uint64_t len, int sub, row_value* row,
                    std::string* why) {
    *row = row_value{};
    const velk_data_type_info* t = velk_data_type(dtype);
    if (t == nullptr) {
        *why = "unknown data type " + std::to_string(dtype & 0xffff);
        return false;
    }
    const block_bytes b{data, len, t->name, why};
    switch (t->kind) {
    case VELK_KIND_SPECTRUM:
    case VELK_KIND_EQDATA: return spectrum(b, *t, row);
    case VELK_KIND_IMAGE: return image(b, row);
    case VELK_KIND_IMAGE_EXT: return image_ext(b, row);
    case VELK_KIND_ROI: return roi(b, row);
    // Only this parser looks at `sub`; the others describe the bytes as they were handed in.
    case VELK_KIND_GENERIC: return generic(b, sub, row);
    case VELK_KIND_SLOW: return slow_kind(b, uint32_t(t->code), row);
    case VELK_KIND_ENV: return slow<velk_env_data_block>(b, row);
    case VELK_KIND_NAME_VALUE: return name_values(b, row);
    case VELK_KIND_ENV_DICT: return env_dictionary(b, row);
    default: return b.refuse("no known layout");
    }
}

}  // namespace velk_export_detail
