// Constants of the DAQ file format that are not fields of a record: the
// patterns that open each table, basket and trailer, and the trailer records.
// docs/format.md describes the whole file.
#pragma once

#include <cstdint>

#include "event.h"

// Event header patterns. A legacy header carries 0xffeeffee; any other value
// marks a 2010 header of the same record.
constexpr uint32_t VELK_EVHD_PATTERN_LEGACY = 0xffeeffeeu;
constexpr uint32_t VELK_EVHD_PATTERN_2010 = 0xffeeff10u;
constexpr uint32_t VELK_EVHD_PATTERN_2024 = 0xffeeff24u;
constexpr uint64_t VELK_SBHD_PATTERN_2024 = 0x5eb0c0de5eb0c0deull;

// Table patterns, per generation (legacy, 2010, 2024).
constexpr uint32_t VELK_CDT_PATTERN = 0xdcadcaf2u;
constexpr uint32_t VELK_CDT_PATTERN_2010 = 0xdcadcaf3u;
constexpr uint64_t VELK_CDT_PATTERN_2024 = 0xdcadcaf4dcadcaf4ull;
constexpr uint32_t VELK_EIT_PATTERN = 0xedaedaf2u;
constexpr uint32_t VELK_EIT_PATTERN_2010 = 0xedaedaf3u;
constexpr uint64_t VELK_EIT_PATTERN_2024 = 0xedaedaf4edaedaf4ull;
constexpr uint32_t VELK_REF_PATTERN = 0xf0aef0a2u;
constexpr uint32_t VELK_REF_PATTERN_2010 = 0xf0aef0a3u;
constexpr uint64_t VELK_REF_PATTERN_2024 = 0xf0aef0a4f0aef0a4ull;
constexpr uint32_t VELK_ECP_PATTERN = 0xecbecbf2u;
constexpr uint32_t VELK_ECP_PATTERN_2010 = 0xecbecbf3u;
constexpr uint64_t VELK_ECP_PATTERN_2024 = 0xecbecbf4ecbecbf4ull;
constexpr uint32_t VELK_EIDT_PATTERN = 0xe1de1df2u;
constexpr uint32_t VELK_EIDT_PATTERN_2010 = 0xe1de1df3u;
constexpr uint64_t VELK_EIDT_PATTERN_2024 = 0xe1de1df4e1de1df4ull;
constexpr uint32_t VELK_XCD_PATTERN = 0x8cd08cd2u;
constexpr uint32_t VELK_XCD_PATTERN_2010 = 0x8cd08cd3u;
constexpr uint64_t VELK_XCD_PATTERN_2024 = 0x8cd08cd48cd08cd4ull;

// Basket patterns.
constexpr uint32_t VELK_EVH_BASKET_PATTERN = 0xe0b0e0b2u;
constexpr uint32_t VELK_EVH_BASKET_PATTERN_2010 = 0xe0b0e0b3u;
constexpr uint64_t VELK_EVH_BASKET_PATTERN_2024 = 0xe0b0e0b4e0b0e0b4ull;
constexpr uint32_t VELK_SBH_BASKET_PATTERN = 0x50b050b2u;
constexpr uint32_t VELK_SBH_BASKET_PATTERN_2010 = 0x50b050b3u;
constexpr uint64_t VELK_SBH_BASKET_PATTERN_2024 = 0x50b050b450b050b4ull;
constexpr uint32_t VELK_CHN_BASKET_PATTERN = 0xc0b0c0b2u;
constexpr uint32_t VELK_CHN_BASKET_PATTERN_2010 = 0xc0b0c0b3u;
constexpr uint64_t VELK_CHN_BASKET_PATTERN_2024 = 0xc0b0c0b4c0b0c0b4ull;

// Trailers: the last bytes of a file, stored most significant byte first.
// Legacy: only the file position of the reference table (4 bytes).
struct velk_file_trailer {
    uint32_t ref_pos;
};
VELK_LAYOUT(velk_file_trailer, 4);

constexpr uint32_t VELK_TRAILER_PATTERN_2010 = 0x7a11e0f3u;
struct velk_file_trailer_2010 {
    uint32_t pattern;
    uint32_t ref_pos;
    uint32_t ref_length;
};
VELK_LAYOUT(velk_file_trailer_2010, 12);
VELK_AT(velk_file_trailer_2010, ref_pos, 4);
VELK_AT(velk_file_trailer_2010, ref_length, 8);

constexpr uint64_t VELK_TRAILER_PATTERN_2024 = 0x7a11e0f47a11e0f4ull;
struct velk_file_trailer_2024 {
    uint64_t pattern;
    uint64_t ref_pos;
    uint64_t ref_length;
};
VELK_LAYOUT(velk_file_trailer_2024, 24);
VELK_AT(velk_file_trailer_2024, ref_pos, 8);
VELK_AT(velk_file_trailer_2024, ref_length, 16);
