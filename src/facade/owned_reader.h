// How the facade lets go of a reader it owns: clean_up (threads, mappings,
// memory) before the object goes.
#pragma once

#include <memory>

namespace velk_facade {

template <class R>
void release_reader(std::unique_ptr<R>& r) {
    if (!r) return;
    r->clean_up();
    r.reset();
}

}  // namespace velk_facade
