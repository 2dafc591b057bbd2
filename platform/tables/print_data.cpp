// Readable print of a host-order channel block's data, by sub-block type.
#include <algorithm>
#include <cstring>

#include "data_layout.h"
#include "event_util.h"
#include "message_out.h"

namespace {

constexpr uint64_t kSummary = 4;  // samples shown when no range is asked

// The samples [first, first + count) of n, or a few when count is 0.
struct range {
    uint64_t begin, end;
};
range pick(uint64_t n, int first, int count) {
    if (count <= 0) return {0, std::min(n, kSummary)};
    const uint64_t b = std::min<uint64_t>(first < 0 ? 0 : uint64_t(first), n);
    return {b, std::min<uint64_t>(n, b + uint64_t(count))};
}

template <class V>
V at(const unsigned char* p, uint64_t i) {
    V v;
    std::memcpy(&v, p + i * sizeof(V), sizeof v);
    return v;
}

void print_sample(const unsigned char* p, uint64_t i, int code) {
    switch (code) {
    case VELK_BLOCK_SPECT_FLOAT: velk_msg::out(velk_msg::info, " %g", double(at<float>(p, i))); break;
    case VELK_BLOCK_SPECT_DOUBLE: velk_msg::out(velk_msg::info, " %g", at<double>(p, i)); break;
    case VELK_BLOCK_SPECT_INT16: velk_msg::out(velk_msg::info, " %d", int(at<int16_t>(p, i))); break;
    case VELK_BLOCK_SPECT_UINT16: velk_msg::out(velk_msg::info, " %u", unsigned(at<uint16_t>(p, i))); break;
    case VELK_BLOCK_SPECT_UINT8: velk_msg::out(velk_msg::info, " %u", unsigned(p[i])); break;
    case VELK_BLOCK_SPECT_INT64: velk_msg::out(velk_msg::info, " %lld", (long long)at<int64_t>(p, i)); break;
    default: velk_msg::out(velk_msg::info, " %d", at<int32_t>(p, i)); break;  // int32, equipment words
    }
}

// n samples of `code` at p, `size` bytes each.
void print_samples(const unsigned char* p, uint64_t n, int code, int first, int count) {
    const range r = pick(n, first, count);
    velk_msg::out(velk_msg::info, "  %llu samples [%llu..%llu):", (unsigned long long)n, (unsigned long long)r.begin,
                  (unsigned long long)r.end);
    for (uint64_t i = r.begin; i < r.end; ++i) print_sample(p, i, code);
    velk_msg::out(velk_msg::info, "\n");
}

void print_slow(const unsigned char* p, uint64_t dlen, bool legacy) {
    const uint64_t rec = legacy ? sizeof(velk_upd_data_block) : sizeof(velk_upd_data_block_2010);
    const uint64_t name = rec - 16;
    for (uint64_t off = 0; off + rec <= dlen; off += rec) {
        int32_t status;
        time_stamp t;
        float v;
        std::memcpy(&status, p + off + name, 4);
        std::memcpy(&t, p + off + name + 4, 8);
        std::memcpy(&v, p + off + name + 12, 4);
        velk_msg::out(velk_msg::info, "  prop:%.*s status:%d time:%u.%06u value:%g\n",
                      int(strnlen((const char*)p + off, name)), (const char*)p + off, status, t.timeup, t.timelow,
                      double(v));
    }
}

void print_env(const unsigned char* p, uint64_t dlen) {
    for (uint64_t off = 0; off + sizeof(velk_env_data_block) <= dlen; off += sizeof(velk_env_data_block)) {
        velk_env_data_block e;
        std::memcpy(&e, p + off, sizeof e);
        velk_msg::out(velk_msg::info, "  index:%d status:%d time:%u.%06u value:%g\n", e.env_ch_idx, e.env_ch_status,
                      e.env_ch_time.timeup, e.env_ch_time.timelow, double(e.env_ch_data));
    }
}

void print_image(const unsigned char* p, uint64_t dlen) {
    velk_image_frame_head h;
    if (dlen < sizeof h) return;
    std::memcpy(&h, p, sizeof h);
    velk_msg::out(velk_msg::info, "  image x:%d y:%d width:%d height:%d bpp:0x%x frame:%u event:%llu pixel bytes:%d\n",
                  h.w >> 16, h.h >> 16, h.w & 0xffff, h.h & 0xffff, h.bpp, h.frame, (unsigned long long)h.event_nm,
                  h.length);
}

void print_image_ext(const unsigned char* p, uint64_t dlen) {
    velk_image_ext_frame_head h;
    if (dlen < sizeof h) return;
    std::memcpy(&h, p, sizeof h);
    velk_msg::out(velk_msg::info,
                  "  image width:%d height:%d aoi:%dx%d at %d,%d bpp:%d frame:%u event:%u pixel bytes:%d\n", h.width,
                  h.height, h.aoi_width, h.aoi_height, h.x_start, h.y_start, h.bpp, h.frame, h.event, h.length);
}

void print_name_value(const unsigned char* p, uint64_t dlen, int first, int count) {
    const uint64_t head = offsetof(velk_name_value_block, data);
    if (dlen < head) return;
    velk_name_value_block b;
    std::memcpy(&b, p, head);
    const uint64_t fit = (dlen - head) / sizeof(velk_name_value_channel);
    const uint64_t n = b.ndata < 0 ? 0 : std::min<uint64_t>(uint64_t(b.ndata), fit);
    velk_msg::out(velk_msg::info, "  id:%d comment:%.*s entries:%d\n", b.id, int(strnlen(b.comment, sizeof b.comment)),
                  b.comment, b.ndata);
    const range r = pick(n, first, count);
    for (uint64_t i = r.begin; i < r.end; ++i) {
        velk_name_value_channel c;
        std::memcpy(&c, p + head + i * sizeof c, sizeof c);
        velk_msg::out(velk_msg::info, "  %.*s = %g\n", int(strnlen(c.name, sizeof c.name)), c.name, double(c.value));
    }
}

void print_roi(const unsigned char* p, uint64_t dlen, int first, int count) {
    velk_roi_head h;
    if (dlen < sizeof h) return;
    std::memcpy(&h, p, sizeof h);
    velk_msg::out(velk_msg::info, "  roi x:%d width:%d y:%d height:%d\n", h.roi_x, h.roi_width, h.roi_y, h.roi_height);
    print_samples(p + sizeof h, (dlen - sizeof h) / 4, VELK_BLOCK_SPECT_FLOAT, first, count);
}

void print_generic(const unsigned char* p, uint64_t dlen, int first, int count) {
    velk_generic_spect_head h;
    if (dlen < sizeof h) return;
    std::memcpy(&h, p, sizeof h);
    velk_msg::out(velk_msg::info, "  start:%g inc:%g ndata:%d groups:%d groups_inc:%d elem_type:%d\n", double(h.start),
                  double(h.inc), h.ndata, h.groups, h.groups_inc, h.elem_type);
    const unsigned es = velk_generic_elem_size(h.elem_type);
    if (es != 0) print_samples(p + sizeof h, (dlen - sizeof h) / es, h.elem_type, first, count);
}

void print_kind(const velk_data_type_info& t, const unsigned char* p, uint64_t dlen, int first, int count) {
    switch (t.kind) {
    case VELK_KIND_SLOW: print_slow(p, dlen, t.code < VELK_UPD_BLOCK_2010); break;
    case VELK_KIND_ENV: print_env(p, dlen); break;
    case VELK_KIND_ENV_DICT: print_samples(p, dlen / 4, VELK_BLOCK_SPECT_INT32, first, count); break;
    case VELK_KIND_SPECTRUM:
    case VELK_KIND_EQDATA:
        print_samples(p, dlen / uint64_t(t.elem_size), t.single_type, first, count);
        break;
    case VELK_KIND_IMAGE: print_image(p, dlen); break;
    case VELK_KIND_IMAGE_EXT: print_image_ext(p, dlen); break;
    case VELK_KIND_NAME_VALUE: print_name_value(p, dlen, first, count); break;
    case VELK_KIND_ROI: print_roi(p, dlen, first, count); break;
    case VELK_KIND_GENERIC: print_generic(p, dlen, first, count); break;
    default: break;
    }
}

}  // namespace

void print_data_type_2010(const velk_serv_block_subhead_2010* h, int first, int count) {
    if (h == nullptr) return;
    const uint64_t dlen = h->ldata > sizeof *h ? h->ldata - sizeof *h : 0;
    const velk_data_type_info* t = velk_data_type(h->dtype);
    velk_msg::out(velk_msg::info, "DATA %.*s type:%s bytes:%llu\n", int(strnlen(h->chname, sizeof h->chname)),
                  h->chname, t ? t->name : "UNKNOWN", (unsigned long long)dlen);
    if (t != nullptr) print_kind(*t, reinterpret_cast<const unsigned char*>(h + 1), dlen, first, count);
}
