// Frame heads and pixel bytes of plain and extended images.
#include "block_view.h"
#include "data_access.h"

namespace {

using velk_access::block;

// The head of type `code` at the start of the block and the pixel bytes
// behind it: 0, or 1 (wrong type, head beyond the block), 2 (pixels beyond).
template <class Hdr, class Head>
int image_head(const Hdr* h, int code, Head* head, const unsigned char** pixels) {
    block b;
    if (!velk_access::block_of(h, &b) || b.type->code != code || !velk_access::record_at(b, 0, head)) return 1;
    if (head->length < 0 || uint64_t(head->length) > b.len - sizeof(Head)) return 2;
    *pixels = b.data + sizeof(Head);
    return 0;
}

template <class Hdr>
int image_params(const Hdr* h, int* x, int* y, int* bpp, uint64_t* ev_num, const unsigned char** data) {
    velk_image_frame_head f;
    const unsigned char* pixels = nullptr;
    const int r = image_head(h, VELK_BLOCK_IMAGE, &f, &pixels);
    if (r != 0) return r;
    if (x != nullptr) *x = f.w & 0xffff;
    if (y != nullptr) *y = f.h & 0xffff;
    if (bpp != nullptr) *bpp = (f.bpp & 0xf) == 0 ? 1 : (f.bpp & 0xf);
    if (ev_num != nullptr) *ev_num = f.event_nm;
    if (data != nullptr) *data = pixels;
    return 0;
}

template <class Hdr>
int image_ext_params(const Hdr* h, velk_image_ext_frame_head* fh, uint32_t* ev_num, const unsigned char** data) {
    velk_image_ext_frame_head f;
    const unsigned char* pixels = nullptr;
    const int r = image_head(h, VELK_BLOCK_IMAGE_EXT, &f, &pixels);
    if (r != 0) return r;
    if (fh != nullptr) *fh = f;
    if (ev_num != nullptr) *ev_num = f.event;
    if (data != nullptr) *data = pixels;
    return 0;
}

}  // namespace

int get_image_params(const velk_serv_block_subhead* h, int* x, int* y, int* bpp, uint64_t* ev_num,
                     const unsigned char** data) {
    return image_params(h, x, y, bpp, ev_num, data);
}
int get_image_params(const velk_serv_block_subhead_2010* h, int* x, int* y, int* bpp, uint64_t* ev_num,
                     const unsigned char** data) {
    return image_params(h, x, y, bpp, ev_num, data);
}
int get_image_ext_params(const velk_serv_block_subhead* h, velk_image_ext_frame_head* fh, uint32_t* ev_num,
                         const unsigned char** data) {
    return image_ext_params(h, fh, ev_num, data);
}
int get_image_ext_params(const velk_serv_block_subhead_2010* h, velk_image_ext_frame_head* fh, uint32_t* ev_num,
                         const unsigned char** data) {
    return image_ext_params(h, fh, ev_num, data);
}
