// One traits type per file-format generation: every fact of its records in
// one place. The record types as aliases, the width of table heads and
// positions, the patterns that open its tables, baskets and trailer, the
// sizes the decoders map and check, and the field layouts of its table
// entries. The table readers, the decoders and every class family are one
// template over these types; the legacy generation's real differences are
// `if constexpr (G::is_legacy)` branches.
//
// The operations that read these records live with the rooms that define
// them (the table readers' overloads in event_util.h); message texts live
// with each family (its own texts traits).
#pragma once

#include <cstdint>

#include "daq_format.h"
#include "event.h"
#include "record_runs.h"

// The library's records for a generation (the decoded entry, the caller's
// channel and request records) are named here so that a generation's types
// all come from one traits type; they are defined by the channel layer
// (velk_daq_records.h), which is what a caller includes to use them.
struct velk_channel_entry_long;
struct velk_channel_entry_long_2024;
struct velk_daq_chan_param;
struct velk_daq_chan_param_2010;
struct velk_daq_request;
struct velk_daq_request_2024;

// What a generation's head width, channel header and trailer give, by one
// rule for all three: each traits type names those three here.
template <class Word, class ChanHeader, class Trailer>
struct velk_gen_frame {
    using word = Word;  // table and basket heads, reference-table positions
    using chan_header = ChanHeader;
    using trailer = Trailer;
    static constexpr uint32_t chan_header_size = sizeof(chan_header);
    static constexpr uint32_t chan_name_size = sizeof(chan_header::chname);
    static constexpr uint32_t basket_head_size = 2 * sizeof(word);  // pattern, length
    static constexpr uint32_t trailer_size = sizeof(trailer);
};

struct velk_gen_legacy : velk_gen_frame<uint32_t, velk_serv_block_subhead, velk_file_trailer> {
    static constexpr bool is_legacy = true;
    static constexpr bool is_2010 = false;
    static constexpr bool is_2024 = false;
    static constexpr const char* suffix = "";

    using event_number_t = uint32_t;
    using time_id = velk_time_id;
    using channel_entry = velk_channel_entry_long;
    using chan_param = velk_daq_chan_param;
    using request = velk_daq_request;

    using event_header = velk_eventheader;
    using serv_block_head = velk_serv_block_head;
    using upd_block = velk_upd_data_block;
    using evh_basket = velk_event_header_basket;
    using sbh_basket = velk_server_block_basket;
    using chn_basket = velk_channel_basket;
    using ref_table = velk_file_reference_table;
    using eit_table = velk_event_index_table;
    using eit_head = velk_event_index_entry_head;
    using eit_info = velk_event_info_entry;
    using cdt_table = velk_chan_dictionary_table;
    using cdt_entry = velk_chan_dictionary_entry;
    using ecp_table = velk_event_chan_pointers_table;
    using ecp_entry = velk_event_chan_ptr_entry;
    using eidt_table = velk_env_dictionary_table;
    using xcd_table = velk_xml_chan_descr_header;

    static constexpr uint32_t event_header_pattern = VELK_EVHD_PATTERN_LEGACY;
    static constexpr word evh_basket_pattern = VELK_EVH_BASKET_PATTERN;
    static constexpr word sbh_basket_pattern = VELK_SBH_BASKET_PATTERN;
    static constexpr word chn_basket_pattern = VELK_CHN_BASKET_PATTERN;
    static constexpr word ref_pattern = VELK_REF_PATTERN;
    static constexpr word eit_pattern = VELK_EIT_PATTERN;
    static constexpr word cdt_pattern = VELK_CDT_PATTERN;
    static constexpr word ecp_pattern = VELK_ECP_PATTERN;
    static constexpr word eidt_pattern = VELK_EIDT_PATTERN;
    static constexpr word xcd_pattern = VELK_XCD_PATTERN;
    static constexpr bool trailer_has_pattern = false;  // only the reference table's position
    static constexpr word trailer_pattern = 0;
    static constexpr uint64_t max_pos = 0xffffffffu;  // 32-bit file positions

    // Block types of update, begin-of-run and end-of-run data.
    static constexpr uint32_t upd_type = VELK_UPD_BLOCK;
    static constexpr uint32_t bor_type = VELK_BOR_BLOCK;
    static constexpr uint32_t eor_type = VELK_EOR_BLOCK;
    static constexpr event_number_t unfinished_event = 0xffffffffu;

    static constexpr velk_rec::run eit_head_runs[] = {{4, 8}};
    static constexpr velk_rec::run eit_info_runs[] = {{4, 4}};
    static constexpr velk_rec::run cdt_entry_runs[] = {{4, 1}, {1, 80}, {4, 3}};
    static constexpr velk_rec::run ecp_entry_runs[] = {{4, 4}};
    static constexpr velk_rec::run eidt_entry_runs[] = {{4, 2}};
};

// 2010: the legacy event header and tables with patterns of their own, a
// trailer with pattern and length, and 256-character names.
struct velk_gen_2010 : velk_gen_frame<uint32_t, velk_serv_block_subhead_2010, velk_file_trailer_2010> {
    static constexpr bool is_legacy = false;
    static constexpr bool is_2010 = true;
    static constexpr bool is_2024 = false;
    static constexpr const char* suffix = "_2010";

    using event_number_t = uint32_t;
    using time_id = velk_time_id;
    using channel_entry = velk_channel_entry_long;
    using chan_param = velk_daq_chan_param_2010;
    using request = velk_daq_request;

    using event_header = velk_eventheader;
    using serv_block_head = velk_serv_block_head_2010;
    using upd_block = velk_upd_data_block_2010;
    using evh_basket = velk_event_header_basket_2010;
    using sbh_basket = velk_server_block_basket_2010;
    using chn_basket = velk_channel_basket_2010;
    using ref_table = velk_file_reference_table_2010;
    using eit_table = velk_event_index_table_2010;
    using eit_head = velk_event_index_entry_head_2010;
    using eit_info = velk_event_info_entry_2010;
    using cdt_table = velk_chan_dictionary_table_2010;
    using cdt_entry = velk_chan_dictionary_entry_2010;
    using ecp_table = velk_event_chan_pointers_table;
    using ecp_entry = velk_event_chan_ptr_entry;
    using eidt_table = velk_env_dictionary_table_2010;
    using xcd_table = velk_xml_chan_descr_header_2010;

    static constexpr uint32_t event_header_pattern = VELK_EVHD_PATTERN_2010;
    static constexpr word evh_basket_pattern = VELK_EVH_BASKET_PATTERN_2010;
    static constexpr word sbh_basket_pattern = VELK_SBH_BASKET_PATTERN_2010;
    static constexpr word chn_basket_pattern = VELK_CHN_BASKET_PATTERN_2010;
    static constexpr word ref_pattern = VELK_REF_PATTERN_2010;
    static constexpr word eit_pattern = VELK_EIT_PATTERN_2010;
    static constexpr word cdt_pattern = VELK_CDT_PATTERN_2010;
    static constexpr word ecp_pattern = VELK_ECP_PATTERN_2010;
    static constexpr word eidt_pattern = VELK_EIDT_PATTERN_2010;
    static constexpr word xcd_pattern = VELK_XCD_PATTERN_2010;
    static constexpr bool trailer_has_pattern = true;
    static constexpr word trailer_pattern = VELK_TRAILER_PATTERN_2010;
    static constexpr uint64_t max_pos = 0xffffffffu;  // 32-bit file positions

    static constexpr uint32_t upd_type = VELK_UPD_BLOCK_2010;
    static constexpr uint32_t bor_type = VELK_BOR_BLOCK_2010;
    static constexpr uint32_t eor_type = VELK_EOR_BLOCK_2010;
    static constexpr event_number_t unfinished_event = 0xffffffffu;

    static constexpr velk_rec::run eit_head_runs[] = {{4, 8}};
    static constexpr velk_rec::run eit_info_runs[] = {{4, 4}};
    static constexpr velk_rec::run cdt_entry_runs[] = {{4, 1}, {1, 256}, {4, 3}};
    static constexpr velk_rec::run ecp_entry_runs[] = {{4, 4}};
    static constexpr velk_rec::run eidt_entry_runs[] = {{4, 2}};
};

// 2024: 64-bit heads, positions and event numbers.
struct velk_gen_2024 : velk_gen_frame<uint64_t, velk_serv_block_subhead_2010, velk_file_trailer_2024> {
    static constexpr bool is_legacy = false;
    static constexpr bool is_2010 = false;
    static constexpr bool is_2024 = true;
    static constexpr const char* suffix = "_2024";

    using event_number_t = uint64_t;
    using time_id = velk_time_id_2024;
    using channel_entry = velk_channel_entry_long_2024;
    using chan_param = velk_daq_chan_param_2010;
    using request = velk_daq_request_2024;

    using event_header = velk_eventheader_2024;
    using serv_block_head = velk_serv_block_head_2024;
    using upd_block = velk_upd_data_block_2010;
    using evh_basket = velk_event_header_basket_2024;
    using sbh_basket = velk_server_block_basket_2024;
    using chn_basket = velk_channel_basket_2024;
    using ref_table = velk_file_reference_table_2024;
    using eit_table = velk_event_index_table_2024;
    using eit_head = velk_event_index_entry_head_2024;
    using eit_info = velk_event_info_entry_2024;
    using cdt_table = velk_chan_dictionary_table_2024;
    using cdt_entry = velk_chan_dictionary_entry_2024;
    using ecp_table = velk_event_chan_pointers_table_2024;
    using ecp_entry = velk_event_chan_ptr_entry_2024;
    using eidt_table = velk_env_dictionary_table_2024;
    using xcd_table = velk_xml_chan_descr_header_2024;

    static constexpr uint32_t event_header_pattern = VELK_EVHD_PATTERN_2024;
    static constexpr word evh_basket_pattern = VELK_EVH_BASKET_PATTERN_2024;
    static constexpr word sbh_basket_pattern = VELK_SBH_BASKET_PATTERN_2024;
    static constexpr word chn_basket_pattern = VELK_CHN_BASKET_PATTERN_2024;
    static constexpr word ref_pattern = VELK_REF_PATTERN_2024;
    static constexpr word eit_pattern = VELK_EIT_PATTERN_2024;
    static constexpr word cdt_pattern = VELK_CDT_PATTERN_2024;
    static constexpr word ecp_pattern = VELK_ECP_PATTERN_2024;
    static constexpr word eidt_pattern = VELK_EIDT_PATTERN_2024;
    static constexpr word xcd_pattern = VELK_XCD_PATTERN_2024;
    static constexpr bool trailer_has_pattern = true;
    static constexpr word trailer_pattern = VELK_TRAILER_PATTERN_2024;
    static constexpr uint64_t max_pos = 0x7fffffffffffffffull;  // signed 64-bit file positions

    static constexpr uint32_t upd_type = VELK_UPD_BLOCK_2010;
    static constexpr uint32_t bor_type = VELK_BOR_BLOCK_2010;
    static constexpr uint32_t eor_type = VELK_EOR_BLOCK_2010;
    static constexpr event_number_t unfinished_event = 0;

    // type (64), first and last time (4 x 32), first and last number, length (64)
    static constexpr velk_rec::run eit_head_runs[] = {{8, 1}, {4, 4}, {8, 3}};
    static constexpr velk_rec::run eit_info_runs[] = {{4, 2}, {8, 2}};
    static constexpr velk_rec::run cdt_entry_runs[] = {{4, 1}, {1, 256}, {4, 3}};
    static constexpr velk_rec::run ecp_entry_runs[] = {{8, 4}};
    static constexpr velk_rec::run eidt_entry_runs[] = {{4, 2}};
};
