// The benchmarks' one dispatch from the run's generation to its traits type.
#pragma once

#include <type_traits>

#include "velk_generation.h"
#include "velk_writer.h"

// Calls f with a null pointer to the traits type of generation g; as
// `using G = std::remove_pointer_t<decltype(gen)>` in a generic lambda.
template <class F>
int with_generation(velk_test::generation g, F f) {
    switch (g) {
    case velk_test::generation::legacy: return f(static_cast<velk_gen_legacy*>(nullptr));
    case velk_test::generation::g2010: return f(static_cast<velk_gen_2010*>(nullptr));
    case velk_test::generation::g2024: return f(static_cast<velk_gen_2024*>(nullptr));
    }
    return 2;
}
