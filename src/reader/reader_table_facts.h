// The table facts the reader's checks need, read from the generation's
// traits: the patterns of the channel dictionary and the event index table,
// the dictionary's head size and its number of entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk_generation.h"

template <class G>
struct reader_table_facts {
    static constexpr uint64_t cdt_pattern = G::cdt_pattern;
    static constexpr uint64_t eit_pattern = G::eit_pattern;
    static constexpr uint64_t cdt_head = offsetof(typename G::cdt_table, channel_entry);
    static constexpr uint64_t cdt_entry_size = sizeof(typename G::cdt_entry);

    // Entries of a dictionary of this generation; -1 when it is absent or
    // carries another pattern, -2 when its length is below its head.
    static int64_t entries(const typename G::cdt_table* t) {
        if (t == nullptr || uint64_t(t->pattern) != cdt_pattern) return -1;
        if (uint64_t(t->length) < cdt_head) return -2;
        return int64_t((uint64_t(t->length) - cdt_head) / cdt_entry_size);
    }
};
