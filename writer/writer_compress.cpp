// Compression of channel data, as the DAQ stores it: zlib through compress2,
// LZO through lzo1x_1_compress. The input is the big-endian block.
#include <lzo/lzo1x.h>
#include <zlib.h>

#include "writer_internal.h"

namespace velk_test {

namespace {

bytes zlib_compress(const bytes& in) {
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    bytes out(n);
    const int rc = compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw writer_error("zlib compress2 failed: " + std::to_string(rc));
    out.resize(n);
    return out;
}

bytes lzo_compress(const bytes& in) {
    static const int init = lzo_init();
    if (init != LZO_E_OK) throw writer_error("lzo_init failed");
    bytes out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = out.size();
    const int rc = lzo1x_1_compress(in.data(), in.size(), out.data(), &n, work.data());
    if (rc != LZO_E_OK) throw writer_error("lzo1x_1_compress failed: " + std::to_string(rc));
    out.resize(n);
    return out;
}

}  // namespace

bytes compress_data(compression z, const bytes& data) {
    return z == compression::zlib ? zlib_compress(data) : lzo_compress(data);
}

}  // namespace velk_test
