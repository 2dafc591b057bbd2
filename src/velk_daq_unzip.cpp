// Block decompression on the real zlib and LZO libraries.
#include "velk_daq_unzip.h"

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

// Each function here decompresses one whole block in a single call and returns true on failure,
// false on success. *dlen enters as the capacity of dest and leaves as the number of bytes
// produced; on failure it keeps its old value, and a message goes to standard output.
bool make_zlib(const void* start, int slen, void* dest, int* dlen) {
    if (start == nullptr || dest == nullptr || dlen == nullptr || slen <= 0 || *dlen <= 0) {
        printf("make_zlib() invalid parameter(s)\n");
        return true;
    }
    z_stream zs;
    // Zeroed allocator fields make inflateInit() use zlib's own allocation functions.
    std::memset(&zs, 0, sizeof zs);
    int e = inflateInit(&zs);
    if (e != Z_OK) {
        printf("make_zlib() - inflateInit() failed: %d !!!\n", e);
        return true;
    }
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(start));
    zs.avail_in = static_cast<uInt>(slen);
    zs.next_out = static_cast<Bytef*>(dest);
    zs.avail_out = static_cast<uInt>(*dlen);
    e = inflate(&zs, Z_NO_FLUSH);
    // Anything but Z_STREAM_END is a failure, Z_OK included: inflate() returns that when the input
    // is cut short or dest fills up before the stream ends.
    if (e == Z_STREAM_END) {
        inflateEnd(&zs);
        *dlen = static_cast<int>(zs.total_out);
        return false;
    }
    printf("make_zlib() -  !!!! inflate() returnd %d !!!!", e);
    inflateEnd(&zs);
    return true;
}

bool make_lzo(const void* start, int slen, void* dest, int* dlen, void* prm) {
    if (start == nullptr || dest == nullptr || dlen == nullptr || slen <= 0) {
        printf("make_lzo() invalid parameter(s)\n");
        return true;
    }
    if (*dlen <= 0) {
        printf("make_lzo() invalid parameter(s)\n");
        return true;
    }
    if (lzo_init() != LZO_E_OK) {
        printf("make_lzo - internal error - lzo_init() failed !!!\n");
        printf("make_lzo - (this usually indicates a compiler bug - try recompiling\nwithout optimizations, and "
               "enable `-DLZO_DEBUG' for diagnostics)\n");
        return true;
    }
    // Capacity going in, bytes written coming out. The _safe variant checks against it and returns
    // an error rather than writing past dest.
    lzo_uint out_len = static_cast<lzo_uint>(*dlen);
    const int r = lzo1x_decompress_safe(static_cast<const lzo_bytep>(start), static_cast<lzo_uint>(slen),
                                        static_cast<lzo_bytep>(dest), &out_len, prm);
    if (r != LZO_E_OK) {
        printf("make_lzo - internal error - decompression failed: %d\n", r);
        return true;
    }
    *dlen = static_cast<int>(out_len);
    return false;
}
