// Harness of the decompression target: the input as one compressed block for
// make_zlib or make_lzo, with a capacity taken from the input.
//
//   byte 0: bit 0 LZO (else zlib), bit 1 a zero or negative capacity word
//           is kept as it is; any other word is reduced to 1 .. 65536.
//   bytes 1-4: the capacity word, most significant byte first.
//   the rest: the compressed bytes.
//
// Invariants: a failure leaves *dlen unchanged; a success writes at most the
// capacity (the output area is a heap block of exactly that size) and gives
// the same bytes as a decompression into a larger area.
#pragma once

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "harness_common.h"
#include "velk_daq_unzip.h"

namespace velk_fuzz {

inline constexpr size_t unzip_option_bytes = 5;

// The option bytes that give `capacity` (1 .. 65536, or zero and below).
inline std::vector<uint8_t> unzip_options(bool lzo, int32_t capacity) {
    const bool keep = capacity <= 0;
    const uint32_t c = keep ? static_cast<uint32_t>(capacity) : static_cast<uint32_t>(capacity - 1);
    return {static_cast<uint8_t>((lzo ? 1 : 0) | (keep ? 2 : 0)), static_cast<uint8_t>(c >> 24),
            static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// The reference: the whole stream inflated into a generous area.
inline bool reference_zlib(const uint8_t* in, size_t n, std::vector<uint8_t>* out) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = out->data();
    zs.avail_out = static_cast<uInt>(out->size());
    const int e = inflate(&zs, Z_FINISH);
    out->resize(zs.total_out);
    inflateEnd(&zs);
    return e == Z_STREAM_END;
}

inline bool reference_lzo(const uint8_t* in, size_t n, std::vector<uint8_t>* out) {
    lzo_uint len = out->size();
    const int r = lzo1x_decompress_safe(in, n, out->data(), &len, nullptr);
    out->resize(len);
    return r == LZO_E_OK;
}

inline const char* fuzz_unzip_one(const uint8_t* data, size_t size) {
    if (size < unzip_option_bytes) return nullptr;
    const bool lzo = (data[0] & 1) != 0;
    const uint32_t word = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
    const bool keep = (data[0] & 2) != 0 && static_cast<int32_t>(word) <= 0;
    const int capacity = keep ? static_cast<int32_t>(word) : static_cast<int>(word % 65536 + 1);
    const uint8_t* in = data + unzip_option_bytes;
    const int slen = static_cast<int>(size - unzip_option_bytes);
    // Exactly `capacity` bytes, so that a write past it is caught.
    const size_t area = capacity > 0 ? size_t(capacity) : 1;
    std::unique_ptr<uint8_t, decltype(&std::free)> dest(static_cast<uint8_t*>(std::malloc(area)), &std::free);
    std::vector<uint8_t> scratch(area);
    if (!dest) return nullptr;
    int dlen = capacity;
    const bool failed = lzo ? make_lzo(in, slen, dest.get(), &dlen, scratch.data()) : make_zlib(in, slen, dest.get(), &dlen);
    if (failed) return dlen == capacity ? nullptr : "failure changed *dlen";
    if (capacity <= 0 || slen == 0) return "success with an invalid parameter";
    if (dlen < 0 || dlen > capacity) return "success length outside the capacity";
    std::vector<uint8_t> ref(size_t(capacity) + 4096);
    if (!(lzo ? reference_lzo(in, size_t(slen), &ref) : reference_zlib(in, size_t(slen), &ref)))
        return "success where a larger area fails";
    if (ref.size() != size_t(dlen) || std::memcmp(ref.data(), dest.get(), size_t(dlen)) != 0)
        return "output differs from the reference decompression";
    return nullptr;
}

}  // namespace velk_fuzz
