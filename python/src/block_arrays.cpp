/*
 * Turns a decoded block into numpy material. describe_block looks up the data type and hands the
 * bytes to the helper for its kind, which checks the length against the head or record size.
 * Numeric kinds yield a numeric_layout that only points into the block, so the block must stay
 * alive and unchanged until copy_to or a view is done with it. Record kinds are copied at once
 * into column builders, which append_records can join across blocks before finish makes the
 * arrays. A block that does not fit its type ends in misfit, which throws.
 */
#include "block_arrays.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "byte_order.h"
#include "data_layout.h"
#include "event_util.h"
#include "status_error.h"
#include "velk_daq_reader_records.h"

namespace velk_py {

namespace {

[[noreturn]] void misfit(const char* what) {
    raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT, std::string("decoded block does not fit its type: ") + what);
}

// Reads the head through memcpy, so `data` needs no alignment. The length check also lets callers
// subtract sizeof h from len without wrapping below zero.
template <class T>
T head_of(const unsigned char* data, uint64_t len, const char* what) {
    if (len < sizeof(T)) misfit(what);
    T h;
    std::memcpy(&h, data, sizeof h);
    return h;
}

// numpy type of one sample of a single-channel spectrum type.
const char* sample_dtype(int type) {
    switch (type) {
    case VELK_BLOCK_SPECT_FLOAT: return "f4";
    case VELK_BLOCK_SPECT_INT16: return "i2";
    case VELK_BLOCK_SPECT_INT32: return "i4";
    case VELK_BLOCK_SPECT_DOUBLE: return "f8";
    case VELK_BLOCK_SPECT_UINT8: return "u1";
    case VELK_BLOCK_SPECT_UINT16: return "u2";
    case VELK_BLOCK_SPECT_INT64: return "i8";
    case VELK_BLOCK_EQDATA: return "u4";
    default: return nullptr;
    }
}

numeric_layout samples(const char* dtype, unsigned width, const unsigned char* src, uint64_t bytes,
                       std::vector<py::ssize_t> shape) {
    numeric_layout l;
    l.dtype = dtype;
    l.src = src;
    l.src_width = width;
    l.count = bytes / width;
    l.shape = std::move(shape);
    return l;
}

// Spectra, device blocks (members x samples) and equipment words.
numeric_layout spectrum(const velk_data_type_info& t, const unsigned char* data, uint64_t len) {
    const unsigned w = static_cast<unsigned>(t.elem_size);
    const uint64_t members = t.channels > 0 ? static_cast<uint64_t>(t.channels) : 1;
    // The length must divide evenly among members and samples: 8 members of 4-byte samples in 3200
    // bytes pass, as 3200 % 32 is 0, and give n = 3200 / 4 / 8 = 100 and the shape (8, 100). A
    // single member gets a one-dimensional shape instead.
    if (len % (w * members) != 0) misfit(t.name);
    const py::ssize_t n = static_cast<py::ssize_t>(len / w / members);
    std::vector<py::ssize_t> shape = members > 1 ? std::vector<py::ssize_t>{py::ssize_t(members), n}
                                                 : std::vector<py::ssize_t>{n};
    return samples(sample_dtype(t.single_type), w, data, len, std::move(shape));
}

// Pixels of `bpp` bytes, most significant first, into the smallest
// unsigned type that holds them.
numeric_layout pixels(uint64_t height, uint64_t width, uint64_t bpp, const unsigned char* src, uint64_t avail,
                      const char* what) {
    if (bpp < 1 || bpp > 4 || height * width * bpp > avail) misfit(what);
    numeric_layout l;
    l.dtype = bpp == 1 ? "u1" : bpp == 2 ? "u2" : "u4";
    l.src = src;
    // Stays 3 for 3-byte pixels although their dtype is u4; bytes() and copy_to go by this width
    // to widen them.
    l.src_width = static_cast<unsigned>(bpp);
    l.count = height * width;
    l.big_endian = bpp > 1;
    l.shape = {py::ssize_t(height), py::ssize_t(width)};
    return l;
}

numeric_layout image(const unsigned char* data, uint64_t len) {
    const auto h = head_of<velk_image_frame_head>(data, len, "IMAGE");
    const uint64_t bpp = (h.bpp & 0xf) == 0 ? 1 : (h.bpp & 0xf);  // 0 stands for 1 byte
    // The masks read the sizes as unsigned 16-bit numbers: a stored height of -25536 gives 40000.
    return pixels(uint32_t(h.h) & 0xffffu, uint32_t(h.w) & 0xffffu, bpp, data + sizeof h, len - sizeof h, "IMAGE");
}

numeric_layout image_ext(const unsigned char* data, uint64_t len) {
    const auto h = head_of<velk_image_ext_frame_head>(data, len, "IMAGE_EXT");
    // The pixels cover the area of interest when one is set.
    const bool aoi = h.aoi_width > 0 && h.aoi_height > 0;
    const int64_t width = aoi ? h.aoi_width : h.width, height = aoi ? h.aoi_height : h.height;
    // Checked before the casts below, which would turn a negative size into a huge one.
    if (width < 0 || height < 0) misfit("IMAGE_EXT");
    // A negative bpp becomes 0, which pixels() refuses.
    return pixels(uint64_t(height), uint64_t(width), uint64_t(h.bpp < 0 ? 0 : h.bpp), data + sizeof h,
                  len - sizeof h, "IMAGE_EXT");
}

numeric_layout roi(const unsigned char* data, uint64_t len) {
    const auto h = head_of<velk_roi_head>(data, len, "IMG_ROI");
    if (h.roi_width < 0 || h.roi_height < 0) misfit("IMG_ROI");
    const uint64_t n = uint64_t(h.roi_width) * uint64_t(h.roi_height);
    // Values are 4-byte floats, so a region 20 wide and 10 high needs 200 * 4 = 800 bytes after
    // the head and gets the shape (10, 20). Bytes beyond that are ignored.
    if (n * 4 > len - sizeof h) misfit("IMG_ROI");
    return samples("f4", 4, data + sizeof h, n * 4, {py::ssize_t(h.roi_height), py::ssize_t(h.roi_width)});
}

// A generic spectrum: (groups, ndata), or group `sub` alone when one was
// asked for. The legacy reader never cuts generic spectra, so the group is
// picked here when the block still holds them all.
numeric_layout generic(const unsigned char* data, uint64_t len, int sub) {
    const auto h = head_of<velk_generic_spect_head>(data, len, "GENERIC_SPECT");
    const unsigned w = velk_generic_elem_size(h.elem_type);
    if (w == 0 || h.ndata < 0 || h.groups < 0) misfit("GENERIC_SPECT");
    const uint64_t group_bytes = uint64_t(h.ndata) * w;
    if (group_bytes * uint64_t(h.groups) > len - sizeof h) misfit("GENERIC_SPECT");
    const unsigned char* src = data + sizeof h;
    numeric_layout l;
    if (sub < 0) {
        l = samples(sample_dtype(h.elem_type), w, src, group_bytes * uint64_t(h.groups),
                    {py::ssize_t(h.groups), py::ssize_t(h.ndata)});
    } else {
        // A block with a single group is taken as already cut to the one asked for, so `sub` is
        // neither checked nor used as an offset. Otherwise group 3 of 8, with 1000 samples of 4
        // bytes each, starts 3 * 4000 = 12000 bytes after the head.
        if (h.groups != 1) {
            if (sub >= h.groups)
                raise_status(VELK_DAQ_READER_INV_PARAM, members_text("the generic spectrum", h.groups, sub, "groups"));
            src += uint64_t(sub) * group_bytes;
        }
        l = samples(sample_dtype(h.elem_type), w, src, group_bytes, {py::ssize_t(h.ndata)});
    }
    l.has_axis = true;
    l.axis_start = h.start;
    l.axis_inc = h.inc;
    return l;
}

column_builder builder(const char* name, const char* dtype, size_t itemsize) {
    column_builder c;
    c.name = name;
    c.dtype = dtype;
    c.itemsize = itemsize;
    return c;
}

// Slow values (update, begin and end of run, environment): time, status, value.
template <class Rec>
std::vector<column_builder> slow_columns(const unsigned char* data, uint64_t len, const char* what) {
    if (len < sizeof(Rec)) misfit(what);
    std::vector<column_builder> cols{builder("time", "M8[us]", 8), builder("status", "i4", 4),
                                     builder("value", "f4", 4)};
    // Stops at the last whole record; a shorter remainder is ignored.
    for (uint64_t off = 0; off + sizeof(Rec) <= len; off += sizeof(Rec)) {
        Rec r;
        std::memcpy(&r, data + off, sizeof r);
        int64_t t;
        int32_t st;
        float v;
        // The environment record has its own field names, and if constexpr keeps the branch for
        // the other record type from being compiled.
        if constexpr (std::is_same_v<Rec, velk_env_data_block>) {
            t = to_us(r.env_ch_time), st = r.env_ch_status, v = r.env_ch_data;
        } else {
            t = to_us(r.upd_ch_time), st = r.upd_ch_status, v = r.upd_ch_data;
        }
        // push copies itemsize bytes, so the widths of t, st and v must match the 8, 4 and 4 given
        // to the builders.
        cols[0].push(&t);
        cols[1].push(&st);
        cols[2].push(&v);
    }
    return cols;
}

std::vector<column_builder> name_values(const unsigned char* data, uint64_t len) {
    // Entries start at the offset of `data`, not after sizeof the block, so a block with no
    // entries may be just this long.
    constexpr uint64_t head = offsetof(velk_name_value_block, data);
    constexpr uint64_t entry = sizeof(velk_name_value_channel);
    if (len < head) misfit("NAME_VALUE");
    int32_t ndata;
    std::memcpy(&ndata, data + offsetof(velk_name_value_block, ndata), sizeof ndata);
    if (ndata < 0 || head + uint64_t(ndata) * entry > len) misfit("NAME_VALUE");
    std::vector<column_builder> cols{builder("name", "S80", 80), builder("value", "f4", 4)};
    for (int32_t i = 0; i < ndata; ++i) {
        velk_name_value_channel c;
        std::memcpy(&c, data + head + uint64_t(i) * entry, sizeof c);
        cols[0].push(c.name);
        cols[1].push(&c.value);
    }
    return cols;
}

std::vector<column_builder> env_dictionary(const unsigned char* data, uint64_t len) {
    // Unlike in slow_columns, a partial entry is an error here. An empty block passes and gives
    // two empty columns.
    if (len % sizeof(velk_env_dictionary_entry) != 0) misfit("ENV_DICT");
    std::vector<column_builder> cols{builder("key", "u4", 4), builder("index", "i4", 4)};
    for (uint64_t off = 0; off < len; off += sizeof(velk_env_dictionary_entry)) {
        velk_env_dictionary_entry e;
        std::memcpy(&e, data + off, sizeof e);
        cols[0].push(&e.key);
        cols[1].push(&e.index);
    }
    return cols;
}

std::vector<column_builder> record_columns(uint32_t type, int kind, const unsigned char* data, uint64_t len) {
    switch (kind) {
    case VELK_KIND_SLOW:
        // The older generations' property names are 80 characters long.
        if (type == VELK_UPD_BLOCK || type == VELK_BOR_BLOCK || type == VELK_EOR_BLOCK)
            return slow_columns<velk_upd_data_block>(data, len, "UPD");
        return slow_columns<velk_upd_data_block_2010>(data, len, "UPD_2010");
    case VELK_KIND_ENV: return slow_columns<velk_env_data_block>(data, len, "ENV");
    case VELK_KIND_NAME_VALUE: return name_values(data, len);
    // Takes whatever kind describe_block did not treat as numeric and no case above names, so a
    // new record kind needs its own case.
    default: return env_dictionary(data, len);
    }
}

}  // namespace

// 3-byte pixels are widened to 4, so 100 of them take 300 bytes in the block and 400 in the copy.
size_t numeric_layout::bytes() const {
    const unsigned dst = src_width == 3 ? 4 : src_width;
    return count * dst;
}

void numeric_layout::copy_to(unsigned char* dst) const {
    if (!big_endian) {
        std::memcpy(dst, src, count * src_width);
    } else if (src_width != 3) {
        velk_bo::swap_elements(src, dst, count, src_width);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = src + i * 3;
            // The first byte is the most significant: 01 02 03 gives 0x010203 = 66051, with the
            // top byte zero.
            const uint32_t v = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            std::memcpy(dst + i * 4, &v, 4);
        }
    }
}

std::string numeric_layout::view_dtype() const {
    if (!big_endian) return dtype;
    if (src_width == 2) return ">u2";
    if (src_width == 4) return ">u4";
    return std::string();
}

void column_builder::push(const void* v) {
    const unsigned char* p = static_cast<const unsigned char*>(v);
    bytes.insert(bytes.end(), p, p + itemsize);
}

column column_builder::finish() const {
    column c;
    c.name = name;
    c.values = raw_array::allocate(dtype, {py::ssize_t(size())}, bytes.size());
    if (!bytes.empty()) std::memcpy(c.values.data(), bytes.data(), bytes.size());
    return c;
}

std::string members_text(const std::string& name, int members, int sub, const char* what) {
    return name + " has " + std::to_string(members) + " " + what + " (0-" + std::to_string(members - 1) + "); " +
           std::to_string(sub) + " asked";
}

// Only generic spectra use `sub` here; for other kinds the data must already be cut to the member
// asked for.
block_value describe_block(uint32_t dtype, const unsigned char* data, uint64_t len, int sub) {
    const velk_data_type_info* t = velk_data_type(dtype);
    if (t == nullptr) raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT, "unknown data type " + std::to_string(dtype & 0xffff));
    block_value b;
    switch (t->kind) {
    case VELK_KIND_SPECTRUM:
    case VELK_KIND_EQDATA: b.numeric = spectrum(*t, data, len); break;
    case VELK_KIND_IMAGE: b.numeric = image(data, len); break;
    case VELK_KIND_IMAGE_EXT: b.numeric = image_ext(data, len); break;
    case VELK_KIND_ROI: b.numeric = roi(data, len); break;
    case VELK_KIND_GENERIC: b.numeric = generic(data, len, sub); break;
    default:
        b.records = true;
        // Passes the table's code rather than dtype, whose high bits could keep record_columns
        // from matching the block types it compares with.
        b.columns = record_columns(uint32_t(t->code), t->kind, data, len);
    }
    return b;
}

bool append_records(std::vector<column_builder>* all, const std::vector<column_builder>& more) {
    if (all->empty()) {
        *all = more;
        return true;
    }
    if (all->size() != more.size()) return false;
    for (size_t i = 0; i < more.size(); ++i) {
        // The number of columns cannot tell name-value from dictionary blocks, as both have two.
        // Update and environment blocks share names and types, so their records can be joined.
        if ((*all)[i].name != more[i].name || (*all)[i].dtype != more[i].dtype) return false;
        (*all)[i].bytes.insert((*all)[i].bytes.end(), more[i].bytes.begin(), more[i].bytes.end());
    }
    return true;
}

}  // namespace velk_py
