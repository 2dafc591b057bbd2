// Images: frame heads, pixel bytes and the conversion to floats.
#include <cstring>

#include "getdata_access.h"

using A = velk_getdata_access;

namespace {

// The frame of the current channel as both image types describe it.
struct frame {
    int type = 0;         // 13 or 27
    uint32_t head = 0;    // bytes of the frame head
    velk_image_frame_head plain{};
    velk_image_ext_frame_head ext{};
    int32_t length = 0;   // pixel bytes the head declares
};

// -1 for a channel that is no image, -2 without data or without a whole
// frame head, else 0 with the head copied (the data need not be aligned).
int frame_of(const velk_daq_getdata& c, frame* f) {
    if (c.GetData() == nullptr) return -2;
    f->type = A::type_code(c);
    if (f->type != VELK_BLOCK_IMAGE && f->type != VELK_BLOCK_IMAGE_EXT) return -1;
    const bool plain = f->type == VELK_BLOCK_IMAGE;
    f->head = plain ? sizeof f->plain : sizeof f->ext;
    if (A::data_length(c) < f->head) return -2;
    if (plain)
        std::memcpy(&f->plain, c.GetData(), sizeof f->plain);
    else
        std::memcpy(&f->ext, c.GetData(), sizeof f->ext);
    f->length = plain ? f->plain.length : f->ext.length;
    return 0;
}

int plain_bytes_per_pixel(const velk_image_frame_head& h) { return (h.bpp & 0xf) == 0 ? 1 : (h.bpp & 0xf); }

// Whether the declared pixel bytes lie within the block.
bool pixels_fit(const velk_daq_getdata& c, const frame& f) {
    return f.length >= 0 && uint32_t(f.length) <= A::data_length(c) - f.head;
}

struct geometry {
    int nx = 0, ny = 0, b = 0;
    float xstart = 0, ystart = 0, xinc = 0, yinc = 0;
};

geometry geometry_of(const frame& f) {
    geometry g;
    if (f.type == VELK_BLOCK_IMAGE) {
        const uint32_t w = uint32_t(f.plain.w), h = uint32_t(f.plain.h);
        g.nx = int(w & 0xffff);
        g.ny = int(h & 0xffff);
        g.xstart = float(w >> 16);
        g.ystart = float(h >> 16);
        g.b = plain_bytes_per_pixel(f.plain);  // a plain image's steps are not taken over
    } else {
        g.nx = f.ext.aoi_width;
        g.ny = f.ext.aoi_height;
        g.xstart = float(f.ext.x_start);
        g.ystart = float(f.ext.y_start);
        g.xinc = float(f.ext.hbin);
        g.yinc = float(f.ext.vbin);
        g.b = f.ext.bpp;
    }
    return g;
}

// A geometry whose pixels are exactly the declared bytes, all in the block.
bool convertible(const velk_daq_getdata& c, const frame& f, const geometry& g) {
    if (f.length <= 0 || !pixels_fit(c, f) || g.b < 1 || g.b > 4 || g.nx <= 0 || g.ny <= 0) return false;
    return uint64_t(g.b) * uint64_t(g.nx) * uint64_t(g.ny) == uint64_t(f.length);
}

}  // namespace

int velk_daq_getdata::GetImagePar(uint32_t* nframe, int* compr, int* bpp, int* len) {
    frame f;
    const int r = frame_of(*this, &f);
    if (r != 0) return r;
    const bool plain = f.type == VELK_BLOCK_IMAGE;
    if (nframe != nullptr) *nframe = plain ? f.plain.frame : f.ext.frame;
    if (compr != nullptr) *compr = plain ? f.plain.compr : 0;
    if (bpp != nullptr) *bpp = plain ? plain_bytes_per_pixel(f.plain) : f.ext.bpp;
    if (len != nullptr) *len = f.length;
    return 0;
}

int velk_daq_getdata::GetImageSize(int* xstart, int* xinc, int* nx, int* ystart, int* yinc, int* ny) {
    frame f;
    const int r = frame_of(*this, &f);
    if (r != 0) return r;
    const bool plain = f.type == VELK_BLOCK_IMAGE;
    const uint32_t w = uint32_t(f.plain.w), h = uint32_t(f.plain.h), b = uint32_t(f.plain.bpp);
    if (xstart != nullptr) *xstart = plain ? int(w >> 16) : f.ext.x_start;
    if (xinc != nullptr) *xinc = plain ? int(b >> 18) : f.ext.hbin;
    if (nx != nullptr) *nx = plain ? int(w & 0xffff) : f.ext.aoi_width;
    if (ystart != nullptr) *ystart = plain ? int(h >> 16) : f.ext.y_start;
    if (yinc != nullptr) *yinc = plain ? int((b >> 4) & 0x3fff) : f.ext.vbin;
    if (ny != nullptr) *ny = plain ? int(h & 0xffff) : f.ext.aoi_height;
    return f.length;
}

const velk_image_ext_frame_head* velk_daq_getdata::GetImageHeader() {
    frame f;
    if (frame_of(*this, &f) != 0 || f.type != VELK_BLOCK_IMAGE_EXT) return nullptr;
    return reinterpret_cast<const velk_image_ext_frame_head*>(Data);
}

const unsigned char* velk_daq_getdata::GetImage() {
    frame f;
    if (frame_of(*this, &f) != 0 || !pixels_fit(*this, f)) return nullptr;
    return Data + f.head;
}

const float* velk_daq_getdata::ConvertImage() {
    frame f;
    if (frame_of(*this, &f) != 0) return nullptr;
    const geometry g = geometry_of(f);
    if (!convertible(*this, f, g)) return nullptr;
    const size_t n = size_t(g.nx) * size_t(g.ny);
    std::unique_ptr<float[]> out(new float[n]());
    const unsigned char* p = Data + f.head;
    for (size_t k = 0; k < n; ++k) {  // row after row, most significant byte first
        uint32_t v = 0;
        for (int j = 0; j < g.b; ++j) v = (v << 8) | p[k * size_t(g.b) + size_t(j)];
        out[k] = float(v);
    }
    ImageXstart = g.xstart;
    ImageXinc = g.xinc;
    ImageNx = g.nx;
    ImageYstart = g.ystart;
    ImageYinc = g.yinc;
    ImageNy = g.ny;
    ImageFloat = out.get();
    images_.push_back(std::move(out));
    return ImageFloat;
}

float velk_daq_getdata::GetImageVal(int ix, int iy) {
    if (ImageFloat == nullptr || ix < 0 || iy < 0 || ix >= ImageNx || iy >= ImageNy) return 0.0f;
    return ImageFloat[size_t(iy) * size_t(ImageNx) + size_t(ix)];
}
