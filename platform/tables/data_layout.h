// Small facts about data layouts shared by the conversion and extraction.
#pragma once

#include <cstdint>

#include "event_util.h"

// Bytes per element of a generic spectrum's elem_type; 0 for a type a generic
// spectrum may not carry (only SPECT_FLOAT, SPECT_INT16 and SPECT_INT32).
inline unsigned velk_generic_elem_size(int32_t elem_type) {
    if (elem_type != VELK_BLOCK_SPECT_FLOAT && elem_type != VELK_BLOCK_SPECT_INT16 &&
        elem_type != VELK_BLOCK_SPECT_INT32)
        return 0;
    return static_cast<unsigned>(velk_data_type(static_cast<uint32_t>(elem_type))->elem_size);
}
