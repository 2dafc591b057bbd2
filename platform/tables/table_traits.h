// What the table readers need to know of each generation: record types, the
// width of head words, patterns, trailer and the field layouts of the table
// entries. One reader template (table_reader_impl.h) serves all three.
#pragma once

#include <cstdint>

#include "daq_format.h"
#include "event.h"
#include "record_layout.h"

namespace velk_tbl {

using velk_rec::run;

// Legacy: 32-bit heads and positions, a trailer of only the position.
struct traits_legacy {
    using word = uint32_t;  // table heads, reference-table positions
    using ref_t = velk_file_reference_table;
    using eit_t = velk_event_index_table;
    using cdt_t = velk_chan_dictionary_table;
    using cdt_entry_t = velk_chan_dictionary_entry;
    using ecp_t = velk_event_chan_pointers_table;
    using eidt_t = velk_env_dictionary_table;
    using xcd_t = velk_xml_chan_descr_header;

    static constexpr word ref_pattern = VELK_REF_PATTERN;
    static constexpr word eit_pattern = VELK_EIT_PATTERN;
    static constexpr word cdt_pattern = VELK_CDT_PATTERN;
    static constexpr word ecp_pattern = VELK_ECP_PATTERN;
    static constexpr word eidt_pattern = VELK_EIDT_PATTERN;
    static constexpr word xcd_pattern = VELK_XCD_PATTERN;

    static constexpr bool trailer_has_pattern = false;  // only ref_pos
    static constexpr word trailer_pattern = 0;
    static constexpr uint32_t trailer_size = sizeof(velk_file_trailer);

    static constexpr run eit_entry_head[] = {{4, 8}};
    static constexpr run eit_info[] = {{4, 4}};
    static constexpr run cdt_entry[] = {{4, 1}, {1, 80}, {4, 3}};
    static constexpr run ecp_entry[] = {{4, 4}};
    static constexpr run eidt_entry[] = {{4, 2}};
};

// 2010: the legacy records with their own patterns, a trailer with pattern
// and length, and 256-character dictionary names.
struct traits_2010 : traits_legacy {
    using ref_t = velk_file_reference_table_2010;
    using eit_t = velk_event_index_table_2010;
    using cdt_t = velk_chan_dictionary_table_2010;
    using cdt_entry_t = velk_chan_dictionary_entry_2010;
    using eidt_t = velk_env_dictionary_table_2010;
    using xcd_t = velk_xml_chan_descr_header_2010;

    static constexpr word ref_pattern = VELK_REF_PATTERN_2010;
    static constexpr word eit_pattern = VELK_EIT_PATTERN_2010;
    static constexpr word cdt_pattern = VELK_CDT_PATTERN_2010;
    static constexpr word ecp_pattern = VELK_ECP_PATTERN_2010;
    static constexpr word eidt_pattern = VELK_EIDT_PATTERN_2010;
    static constexpr word xcd_pattern = VELK_XCD_PATTERN_2010;

    static constexpr bool trailer_has_pattern = true;
    static constexpr word trailer_pattern = VELK_TRAILER_PATTERN_2010;
    static constexpr uint32_t trailer_size = sizeof(velk_file_trailer_2010);

    static constexpr run cdt_entry[] = {{4, 1}, {1, 256}, {4, 3}};
};

struct traits_2024 {
    using word = uint64_t;
    using ref_t = velk_file_reference_table_2024;
    using eit_t = velk_event_index_table_2024;
    using cdt_t = velk_chan_dictionary_table_2024;
    using cdt_entry_t = velk_chan_dictionary_entry_2024;
    using ecp_t = velk_event_chan_pointers_table_2024;
    using eidt_t = velk_env_dictionary_table_2024;
    using xcd_t = velk_xml_chan_descr_header_2024;

    static constexpr word ref_pattern = VELK_REF_PATTERN_2024;
    static constexpr word eit_pattern = VELK_EIT_PATTERN_2024;
    static constexpr word cdt_pattern = VELK_CDT_PATTERN_2024;
    static constexpr word ecp_pattern = VELK_ECP_PATTERN_2024;
    static constexpr word eidt_pattern = VELK_EIDT_PATTERN_2024;
    static constexpr word xcd_pattern = VELK_XCD_PATTERN_2024;

    static constexpr bool trailer_has_pattern = true;
    static constexpr word trailer_pattern = VELK_TRAILER_PATTERN_2024;
    static constexpr uint32_t trailer_size = sizeof(velk_file_trailer_2024);

    // type (64), first and last time (4 x 32), first and last number, length (64)
    static constexpr run eit_entry_head[] = {{8, 1}, {4, 4}, {8, 3}};
    static constexpr run eit_info[] = {{4, 2}, {8, 2}};
    static constexpr run cdt_entry[] = {{4, 1}, {1, 256}, {4, 3}};
    static constexpr run ecp_entry[] = {{8, 4}};
    static constexpr run eidt_entry[] = {{4, 2}};
};

// Sizes that follow from the traits; pinned against the records.
template <class T>
struct sizes {
    static constexpr uint64_t w = sizeof(typename T::word);
    static constexpr uint64_t head = 2 * w;      // pattern, length
    static constexpr uint64_t ecp_head = 3 * w;  // pattern, length, maxev
    static constexpr uint64_t ref = sizeof(typename T::ref_t);
    static constexpr uint64_t eit_entry_head = velk_rec::size_of(T::eit_entry_head);
    static constexpr uint64_t eit_info = velk_rec::size_of(T::eit_info);
    static constexpr uint64_t cdt_entry = velk_rec::size_of(T::cdt_entry);
    static constexpr uint64_t ecp_entry = velk_rec::size_of(T::ecp_entry);
    static constexpr uint64_t eidt_entry = velk_rec::size_of(T::eidt_entry);

    static_assert(ref == 42 * w, "reference table is 42 words");
    static_assert(cdt_entry == sizeof(typename T::cdt_entry_t), "dictionary entry layout");
    static_assert(offsetof(typename T::cdt_t, channel_entry) == head, "dictionary head");
    static_assert(offsetof(typename T::ecp_t, chptr) == ecp_head, "pointer table head");
    static_assert(ecp_entry == sizeof(T::ecp_t::chptr[0]), "pointer entry layout");
    static_assert(offsetof(typename T::eit_t, event_index_entry) == head, "event index head");
    static_assert(eit_entry_head == sizeof(T::eit_t::event_index_entry[0].head), "event index entry head");
    static_assert(eit_info == sizeof(T::eit_t::event_index_entry[0].event_info[0]), "event info layout");
    static_assert(offsetof(typename T::eidt_t, dictionary_entry) == head, "env dictionary head");
    static_assert(eidt_entry == sizeof(velk_env_dictionary_entry), "env dictionary entry");
    static_assert(offsetof(typename T::xcd_t, xml) == head, "description head");
};

}  // namespace velk_tbl
