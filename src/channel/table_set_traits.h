// Per-generation parts of the file table set beside the generation's facts
// (velk_generation.h): the platform operations that load each table and the
// message texts.
#pragma once

#include "event_util.h"
#include "velk_generation.h"

// Declared without a body, so a generation that has no specialization below stops the build at
// first use instead of running with another generation's readers. Every specialization has to
// offer the same member names, because code written for a generic G picks them by name at compile
// time.
template <class G>
struct table_set_traits;

// The error texts of this generation carry no year, which is what tells them from the 2010 and
// 2024 ones in a log.
template <>
struct table_set_traits<velk_gen_legacy> {
    // From here to msg_load each text holds a single %d and so needs exactly one int argument. A
    // changed conversion must be matched wherever the text is printed.
    static constexpr const char* msg_ref = "Failed to get file reference tabel err: %d\n";
    static constexpr const char* msg_eit = "Failed to get EIT err: %d\n";
    static constexpr const char* msg_cdt = "Failed to get CDT err: %d\n";
    static constexpr const char* msg_ecp = "Failed to get ECPT err: %d\n";
    static constexpr const char* msg_ecp_list = "Failed to get ECPT (with list) err: %d\n";
    static constexpr const char* msg_xcd = "Failed to get XCD err: %d\n";
    static constexpr const char* msg_load = "Failed to load XCD err: %d\n";
    // Takes a double for %f and then a C string for %s, in that order. The spacing differs from
    // the 2010 and 2024 texts, so a search through logs has to allow for both forms.
    static constexpr const char* msg_time = "  GET ALL TABLES %f msec file: %s\n";
    // With auto each member takes the exact pointer type of its function, so parameter types may
    // differ between generations and a call with the wrong table type fails to compile.
    static constexpr auto ref = get_velk_file_reference_table_m;
    static constexpr auto eit = velk_get_event_index_table_m;
    static constexpr auto cdt = velk_get_channel_dictionary_table_m;
    static constexpr auto ecp = velk_get_event_chan_pointers_table_m;
    static constexpr auto ecp_list = velk_get_event_chan_pointers_table_by_list_m;
    // No text above is meant for this reader alone, whereas xcd pairs with msg_xcd and descr with
    // msg_load.
    static constexpr auto eidt = velk_get_env_index_dictionary_table_m;
    static constexpr auto xcd = velk_get_chan_descr_table_m;
    static constexpr auto descr = velk_load_chan_descr;
};

template <>
struct table_set_traits<velk_gen_2010> {
    static constexpr const char* msg_ref = "Failed to get file reference tabel (2010) err: %d\n";
    static constexpr const char* msg_eit = "Failed to get EIT (2010) err: %d\n";
    static constexpr const char* msg_cdt = "Failed to get CDT (2010) err: %d\n";
    static constexpr const char* msg_ecp = "Failed to get ECPT (2010) err: %d\n";
    static constexpr const char* msg_ecp_list = "Failed to get ECPT (2010) err: %d\n";
    static constexpr const char* msg_xcd = "Failed to get XCD (2010) err: %d\n";
    static constexpr const char* msg_load = "Failed to load XCD (2010) err: %d\n";
    static constexpr const char* msg_time = "GET ALL TABLES %f msec file:%s\n";
    static constexpr auto ref = get_velk_file_reference_table_m_2010;
    static constexpr auto eit = velk_get_event_index_table_m_2010;
    static constexpr auto cdt = velk_get_channel_dictionary_table_m_2010;
    static constexpr auto ecp = velk_get_event_chan_pointers_table_m_2010;
    static constexpr auto ecp_list = velk_get_event_chan_pointers_table_by_list_m_2010;
    static constexpr auto eidt = velk_get_env_index_dictionary_table_m_2010;
    static constexpr auto xcd = velk_get_chan_descr_table_m_2010;
    // The same function as in the legacy set, so a change to it reaches both generations; 2024
    // names a loader of its own.
    static constexpr auto descr = velk_load_chan_descr;
};

template <>
struct table_set_traits<velk_gen_2024> {
    static constexpr const char* msg_ref = "Failed to get file reference tabel (2024) err: %d\n";
    static constexpr const char* msg_eit = "Failed to get EIT (2024) err: %d\n";
    static constexpr const char* msg_cdt = "Failed to get CDT (2024) err: %d\n";
    static constexpr const char* msg_ecp = "Failed to get ECPT (2024) err: %d\n";
    static constexpr const char* msg_ecp_list = "Failed to get ECPT (with list 2024) err: %d\n";
    static constexpr const char* msg_xcd = "Failed to get XCD (2024) err: %d\n";
    static constexpr const char* msg_load = "Failed to load XCD (2024) err: %d\n";
    // The same text as for 2010, without a year, so this line does not tell the two generations
    // apart.
    static constexpr const char* msg_time = "GET ALL TABLES %f msec file:%s\n";
    static constexpr auto ref = get_velk_file_reference_table_m_2024;
    static constexpr auto eit = velk_get_event_index_table_m_2024;
    static constexpr auto cdt = velk_get_channel_dictionary_table_m_2024;
    static constexpr auto ecp = velk_get_event_chan_pointers_table_m_2024;
    static constexpr auto ecp_list = velk_get_event_chan_pointers_table_by_list_m_2024;
    static constexpr auto eidt = velk_get_env_index_dictionary_table_m_2024;
    static constexpr auto xcd = velk_get_chan_descr_table_m_2024;
    static constexpr auto descr = velk_load_chan_descr_2024;
};
