// One traits type per file-format generation: its record types, widths,
// sizes, magic numbers and the platform operations that read its records.
// Every class family is one template over these traits; the legacy
// generation's real differences are `if constexpr (G::is_legacy)` branches.
// Message texts live with each family (its own texts traits).
#pragma once

#include <cstdint>

#include "event_util.h"
#include "velk_daq_records.h"

struct velk_gen_legacy {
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
    using chan_header = velk_serv_block_subhead;
    using upd_block = velk_upd_data_block;
    using evh_basket = velk_event_header_basket;
    using sbh_basket = velk_server_block_basket;
    using chn_basket = velk_channel_basket;
    using ref_table = velk_file_reference_table;
    using eit_table = velk_event_index_table;
    using cdt_table = velk_chan_dictionary_table;
    using cdt_entry = velk_chan_dictionary_entry;
    using ecp_table = velk_event_chan_pointers_table;
    using ecp_entry = velk_event_chan_ptr_entry;
    using eidt_table = velk_env_dictionary_table;
    using xcd_table = velk_xml_chan_descr_header;

    static constexpr uint32_t chan_header_size = 44;
    static constexpr uint32_t chan_name_size = 32;
    static constexpr uint32_t basket_head_size = 8;
    static constexpr uint32_t trailer_size = 4;
    static constexpr uint32_t upd_type = VELK_UPD_BLOCK;
    static constexpr event_number_t unfinished_event = 0xffffffffu;

    static int find_channel(const cdt_table* t, const char* n, cdt_entry** e) {
        return velk_find_channel_by_name(t, n, e);
    }
    static int dictionary_size(const cdt_table* t) { return velk_chan_dictionary_size(t); }
};

struct velk_gen_2010 {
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
    using chan_header = velk_serv_block_subhead_2010;
    using upd_block = velk_upd_data_block_2010;
    using evh_basket = velk_event_header_basket_2010;
    using sbh_basket = velk_server_block_basket_2010;
    using chn_basket = velk_channel_basket_2010;
    using ref_table = velk_file_reference_table_2010;
    using eit_table = velk_event_index_table_2010;
    using cdt_table = velk_chan_dictionary_table_2010;
    using cdt_entry = velk_chan_dictionary_entry_2010;
    using ecp_table = velk_event_chan_pointers_table;
    using ecp_entry = velk_event_chan_ptr_entry;
    using eidt_table = velk_env_dictionary_table_2010;
    using xcd_table = velk_xml_chan_descr_header_2010;

    static constexpr uint32_t chan_header_size = 268;
    static constexpr uint32_t chan_name_size = 256;
    static constexpr uint32_t basket_head_size = 8;
    static constexpr uint32_t trailer_size = 12;
    static constexpr uint32_t upd_type = VELK_UPD_BLOCK_2010;
    static constexpr event_number_t unfinished_event = 0xffffffffu;

    static int find_channel(const cdt_table* t, const char* n, cdt_entry** e) {
        return velk_find_channel_by_name_2010(t, n, e);
    }
    static int dictionary_size(const cdt_table* t) { return velk_chan_dictionary_size_2010(t); }
};

struct velk_gen_2024 {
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
    using chan_header = velk_serv_block_subhead_2010;
    using upd_block = velk_upd_data_block_2010;
    using evh_basket = velk_event_header_basket_2024;
    using sbh_basket = velk_server_block_basket_2024;
    using chn_basket = velk_channel_basket_2024;
    using ref_table = velk_file_reference_table_2024;
    using eit_table = velk_event_index_table_2024;
    using cdt_table = velk_chan_dictionary_table_2024;
    using cdt_entry = velk_chan_dictionary_entry_2024;
    using ecp_table = velk_event_chan_pointers_table_2024;
    using ecp_entry = velk_event_chan_ptr_entry_2024;
    using eidt_table = velk_env_dictionary_table_2024;
    using xcd_table = velk_xml_chan_descr_header_2024;

    static constexpr uint32_t chan_header_size = 268;
    static constexpr uint32_t chan_name_size = 256;
    static constexpr uint32_t basket_head_size = 16;
    static constexpr uint32_t trailer_size = 24;
    static constexpr uint32_t upd_type = VELK_UPD_BLOCK_2010;
    static constexpr event_number_t unfinished_event = 0;

    static int find_channel(const cdt_table* t, const char* n, cdt_entry** e) {
        return velk_find_channel_by_name_2024(t, n, e);
    }
    static int dictionary_size(const cdt_table* t) { return velk_chan_dictionary_size_2024(t); }
};
