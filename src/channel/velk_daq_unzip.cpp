// Block decompression: zlib streams with libdeflate (zlib itself for the
// streams it refuses), LZO1X with LZO 2.
#include "velk_daq_unzip.h"

#include <libdeflate.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstring>
#include <memory>

#include "message_out.h"

namespace {

struct deflate_release {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Building a decompressor builds its tables, so each thread keeps one.
libdeflate_decompressor* thread_decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, deflate_release> d(libdeflate_alloc_decompressor());
    return d.get();
}

// zlib's own inflate: the reference for every stream libdeflate refuses, so
// that a damaged block gets exactly the result and message it always got.
bool inflate_with_zlib(const void* start, int slen, void* dest, int* dlen) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int e = inflateInit(&zs);
    if (e != Z_OK) {
        velk_msg::out(velk_msg::warning, "make_zlib() - inflateInit() failed: %d !!!\n", e);
        return true;
    }
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(start));
    zs.avail_in = static_cast<uInt>(slen);
    zs.next_out = static_cast<Bytef*>(dest);
    zs.avail_out = static_cast<uInt>(*dlen);
    e = inflate(&zs, Z_NO_FLUSH);
    if (e == Z_STREAM_END) {
        inflateEnd(&zs);
        *dlen = static_cast<int>(zs.total_out);
        return false;
    }
    velk_msg::out(velk_msg::warning, "make_zlib() -  !!!! inflate() returnd %d !!!!", e);
    inflateEnd(&zs);
    return true;
}

}  // namespace

// libdeflate inflates a whole stream in one call about twice as fast as
// zlib and checks the Adler-32 as zlib does. Bytes after the stream's end are
// ignored and a shorter output is accepted, as with zlib's single inflate.
bool make_zlib(const void* start, int slen, void* dest, int* dlen) {
    if (start == nullptr || dest == nullptr || dlen == nullptr || slen <= 0 || *dlen <= 0) {
        velk_msg::out(velk_msg::warning, "make_zlib() invalid parameter(s)\n");
        return true;
    }
    libdeflate_decompressor* d = thread_decompressor();
    if (d == nullptr) return inflate_with_zlib(start, slen, dest, dlen);
    size_t in_used = 0, out_len = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(d, start, size_t(slen), dest, size_t(*dlen), &in_used,
                                                              &out_len);
    if (r != LIBDEFLATE_SUCCESS) return inflate_with_zlib(start, slen, dest, dlen);
    *dlen = static_cast<int>(out_len);
    return false;
}

bool make_lzo(const void* start, int slen, void* dest, int* dlen, void* prm) {
    if (start == nullptr || dest == nullptr || dlen == nullptr || slen <= 0) {
        velk_msg::out(velk_msg::warning, "make_lzo() invalid parameter(s)\n");
        return true;
    }
    if (*dlen <= 0) {
        velk_msg::out(velk_msg::warning, "make_lzo() invalid parameter(s)\n");
        return true;
    }
    if (lzo_init() != LZO_E_OK) {
        velk_msg::out(velk_msg::warning, "make_lzo - internal error - lzo_init() failed !!!\n");
        velk_msg::out(velk_msg::warning,
                      "make_lzo - (this usually indicates a compiler bug - try recompiling\nwithout optimizations, and "
                      "enable `-DLZO_DEBUG' for diagnostics)\n");
        return true;
    }
    lzo_uint out_len = static_cast<lzo_uint>(*dlen);
    const int r = lzo1x_decompress_safe(static_cast<const lzo_bytep>(start), static_cast<lzo_uint>(slen),
                                        static_cast<lzo_bytep>(dest), &out_len, prm);
    if (r != LZO_E_OK) {
        velk_msg::out(velk_msg::warning, "make_lzo - internal error - decompression failed: %d\n", r);
        return true;
    }
    *dlen = static_cast<int>(out_len);
    return false;
}
