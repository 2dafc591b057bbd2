// Byte order of DAQ files: every numeric field is stored most significant
// byte first. This header is the only place that assembles multi-byte values
// from file bytes.
//
// Tiers:
//  - load_be*/store_be*: unchecked; the caller has already checked the range.
//  - read_be*: checked against a byte range; false when the value does not fit.
//  - swap_words32: whole-array reversal of 32-bit words (source may equal
//    destination).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk_bo {

inline uint16_t bswap16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t bswap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t bswap64(uint64_t v) { return __builtin_bswap64(v); }

// Unchecked loads and stores; `p` need not be aligned.
inline uint16_t load_be16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return bswap16(v);
}
inline uint32_t load_be32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return bswap32(v);
}
inline uint64_t load_be64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return bswap64(v);
}
inline void store_be16(void* p, uint16_t v) {
    v = bswap16(v);
    std::memcpy(p, &v, sizeof v);
}
inline void store_be32(void* p, uint32_t v) {
    v = bswap32(v);
    std::memcpy(p, &v, sizeof v);
}
inline void store_be64(void* p, uint64_t v) {
    v = bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// True when [off, off + n) lies inside a range of `size` bytes; written so
// that it cannot overflow.
inline bool fits(uint64_t size, uint64_t off, uint64_t n) {
    return off <= size && n <= size - off;
}

// Checked loads from a byte range of `size` bytes.
inline bool read_be32(const void* base, uint64_t size, uint64_t off, uint32_t* out) {
    if (!fits(size, off, 4)) return false;
    *out = load_be32(static_cast<const unsigned char*>(base) + off);
    return true;
}
inline bool read_be64(const void* base, uint64_t size, uint64_t off, uint64_t* out) {
    if (!fits(size, off, 8)) return false;
    *out = load_be64(static_cast<const unsigned char*>(base) + off);
    return true;
}

// Reverses the bytes of `count` 32-bit words; src may equal dst. Every
// decoded event's headers pass through here: four words at a time where
// SSE2 is there (each 16-bit half's bytes swapped, then the halves).
inline void swap_words32(const void* src, void* dst, size_t count) {
    const unsigned char* s = static_cast<const unsigned char*>(src);
    unsigned char* d = static_cast<unsigned char*>(dst);
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xb1), 0xb1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), v);
    }
#endif
    for (; i < count; ++i) {
        uint32_t w;
        std::memcpy(&w, s + 4 * i, 4);
        w = bswap32(w);
        std::memcpy(d + 4 * i, &w, 4);
    }
}

// Reverses the 32-bit words of a record of `size` bytes except the text
// field [text_off, text_off + text_size), copied as it is: a header whose
// name fills most of it costs a copy, not two swaps. Offsets and sizes are
// multiples of 4; src and dst do not overlap.
inline void swap_words32_except(const void* src, void* dst, size_t size, size_t text_off, size_t text_size) {
    const unsigned char* s = static_cast<const unsigned char*>(src);
    unsigned char* d = static_cast<unsigned char*>(dst);
    const size_t after = text_off + text_size;
    swap_words32(s, d, text_off / 4);
    std::memcpy(d + text_off, s + text_off, text_size);
    swap_words32(s + after, d + after, (size - after) / 4);
}

// Reverses the bytes of `count` elements of `width` bytes (1, 2, 4 or 8).
inline void swap_elements(const void* src, void* dst, size_t count, size_t width) {
    const unsigned char* s = static_cast<const unsigned char*>(src);
    unsigned char* d = static_cast<unsigned char*>(dst);
    switch (width) {
    case 1:
        if (s != d) std::memmove(d, s, count);
        break;
    case 2:  // load_be16 reverses once; a plain store keeps it reversed
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = load_be16(s + 2 * i);
            std::memcpy(d + 2 * i, &v, sizeof v);
        }
        break;
    case 4:
        swap_words32(s, d, count);
        break;
    default:
        for (size_t i = 0; i < count; ++i) {
            const uint64_t v = load_be64(s + 8 * i);
            std::memcpy(d + 8 * i, &v, sizeof v);
        }
        break;
    }
}

}  // namespace velk_bo
