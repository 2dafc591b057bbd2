// The sizes the table readers derive from a generation's traits
// (generation_traits.h), pinned against the records. One reader template
// (table_reader_impl.h) serves all three generations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "generation_traits.h"
#include "record_layout.h"

namespace velk_tbl {

using velk_rec::run;

// Sizes that follow from the traits; pinned against the records.
template <class T>
struct sizes {
    static constexpr uint64_t w = sizeof(typename T::word);
    static constexpr uint64_t head = 2 * w;      // pattern, length
    static constexpr uint64_t ecp_head = 3 * w;  // pattern, length, maxev
    static constexpr uint64_t ref = sizeof(typename T::ref_table);
    static constexpr uint64_t eit_entry_head = velk_rec::size_of(T::eit_head_runs);
    static constexpr uint64_t eit_info = velk_rec::size_of(T::eit_info_runs);
    static constexpr uint64_t cdt_entry = velk_rec::size_of(T::cdt_entry_runs);
    static constexpr uint64_t ecp_entry = velk_rec::size_of(T::ecp_entry_runs);
    static constexpr uint64_t eidt_entry = velk_rec::size_of(T::eidt_entry_runs);

    static_assert(ref == 42 * w, "reference table is 42 words");
    static_assert(cdt_entry == sizeof(typename T::cdt_entry), "dictionary entry layout");
    static_assert(offsetof(typename T::cdt_table, channel_entry) == head, "dictionary head");
    static_assert(offsetof(typename T::ecp_table, chptr) == ecp_head, "pointer table head");
    static_assert(ecp_entry == sizeof(T::ecp_table::chptr[0]), "pointer entry layout");
    static_assert(offsetof(typename T::eit_table, event_index_entry) == head, "event index head");
    static_assert(eit_entry_head == sizeof(T::eit_table::event_index_entry[0].head), "event index entry head");
    static_assert(eit_info == sizeof(T::eit_table::event_index_entry[0].event_info[0]), "event info layout");
    static_assert(offsetof(typename T::eidt_table, dictionary_entry) == head, "env dictionary head");
    static_assert(eidt_entry == sizeof(velk_env_dictionary_entry), "env dictionary entry");
    static_assert(offsetof(typename T::xcd_table, xml) == head, "description head");
};

}  // namespace velk_tbl
