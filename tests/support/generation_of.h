// The writer's generation for a library generation's traits.
#pragma once

#include "velk_generation.h"
#include "velk_writer.h"

namespace velk_test {

template <class G>
constexpr generation generation_of() {
    if constexpr (G::is_legacy) return generation::legacy;
    if constexpr (G::is_2010) return generation::g2010;
    return generation::g2024;
}

}  // namespace velk_test
