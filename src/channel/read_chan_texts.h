// Per-generation parts of the channel reader: its message texts, the worker
// entry point and the sizes of the raw records it reads.
#pragma once

#include "velk_daq_read_chan.h"
#include "velk_daq_read_chan_2010.h"
#include "velk_daq_read_chan_2024.h"

// Gives the reader's shared templates the strings, the worker entry point and the integer type
// that differ between generations, all chosen at compile time. The primary template is only
// declared, so a generation without a specialization fails to compile instead of printing a wrong
// text. Most strings are printf formats: their conversions and the argument types at the call form
// one contract, and a change to either side needs the other changed in all the specializations
// that share the call.
template <class G>
struct read_chan_texts;

// Has no search_time, so shared code that names it must sit in a branch discarded for this
// generation.
template <>
struct read_chan_texts<velk_gen_legacy> {
    // auto deduces a function pointer from the declaration in the generation's header.
    static constexpr auto entry = unzip_thread;
    static constexpr const char* start_not_init = "velk_daq_read_chan:start() %s  not initialized\n";
    static constexpr const char* not_found = "velk_daq_read_chan: channel not found";
    // Takes four arguments: time, file, chn_base_size and entries. The newer formats put
    // chbasket_size before chn_base_size, so one argument list cannot serve them all.
    static constexpr const char* start_mmap = "START MMAP IN %f msec  file: %s chn_base_size: %lu  entries: %d\n";
    static constexpr const char* get_not_init = "velk_daq_read_chan:get_chan_data() %s not initialized\n";
    static constexpr const char* bad_reference = "Start channel is we are here   %d@%d\n";
    static constexpr const char* limit_line = " EventID: %u Time: %s : %u\n";
    static constexpr const char* ecp_head = "=================ECP=enrty= cdtl:%d  chn_base:%u======\n";
    // Takes four values of type ecp_word, defined at the end of this struct; the two must change
    // together.
    static constexpr const char* ecp_item = "(%u %u %u %u) ";
    // Carries no newline of its own, since the print puts one before it, to end the run of items,
    // and one after.
    static constexpr const char* ecp_tail = "==========END=OF=ECP=enrty=======";
    static constexpr const char* extract_failed = "device_to_one_channel() failed for %s:%d\n";
    // Header prints do not exist in this generation.
    static constexpr const char* entry_line = nullptr;
    // These must exist even though they are null, because the header prints name them in every
    // generation. print_entries drops them unused for legacy.
    static constexpr const char* evh_head = nullptr;
    static constexpr const char* evh_tail = nullptr;
    static constexpr const char* sbh_head = nullptr;
    static constexpr const char* sbh_tail = nullptr;
    static constexpr const char* chh_head = nullptr;
    static constexpr const char* chh_tail = nullptr;
    static constexpr const char* chan_head = nullptr;
    static constexpr const char* chan_tail = nullptr;
    using ecp_word = unsigned int;
};

// Keeps legacy's 32-bit conversions for event numbers and pointer words, and adds the texts of the
// header prints.
template <>
struct read_chan_texts<velk_gen_2010> {
    static constexpr auto entry = unzip_thread_2010;
    static constexpr const char* start_not_init = "velk_daq_read_chan_2010:start() %s not initialized\n";
    static constexpr const char* not_found = "velk_daq_read_chan_2010: channel not found";
    // The basket size is an int here but %lu in 2024, so the argument's type has to follow the
    // generation.
    static constexpr const char* start_mmap =
        "START MMAP IN %f msec file:%s chbasket_size: %d  chn_base_size: %lu   entries: %d\n";
    static constexpr const char* get_not_init = "velk_daq_read_chan_2010:get_chan_data() %s  not initialized\n";
    static constexpr const char* bad_reference = "Start channel is we are here   %d@%d\n";
    static constexpr const char* search_time = "get_by_event_id()  %f msec event_id:%d\n";
    static constexpr const char* limit_line = " EventID: %u Time: %s : %u\n";
    static constexpr const char* ecp_head = "=================ECP=enrty= cdtl:%d  chn_base:%u======\n";
    static constexpr const char* ecp_item = "(%u %u %u %u) ";
    static constexpr const char* ecp_tail = "==========END=OF=ECP=enrty=======";
    static constexpr const char* extract_failed = "device_to_one_channel_2010() failed for %s:%d\n";
    // Number, then seconds and the part below a second, all signed; print_entries converts them to
    // suit.
    static constexpr const char* entry_line = "%d %d:%d\n";
    // The heads and tails are passed as %s arguments, not as formats, so they need no newline and
    // a percent sign in them would print as it stands.
    static constexpr const char* evh_head = "=================EVENT HEADERS======";
    static constexpr const char* evh_tail = "==========END=OF=EVENT=HEADERS=======";
    static constexpr const char* sbh_head = "=================SB HEADERS======";
    static constexpr const char* sbh_tail = "==========END=OF=SB=HEADERS=======";
    static constexpr const char* chh_head = "=================CHANNEL HEADERS======";
    static constexpr const char* chh_tail = "==========END=OF=CHANNEL=HEADERS=======";
    static constexpr const char* chan_head = "=================CHANNEL======";
    static constexpr const char* chan_tail = "==========END=OF=CHANNEL========";
    using ecp_word = unsigned int;
};

// Event numbers and pointer words are printed as long here, which is 64 bits on LP64 platforms.
template <>
struct read_chan_texts<velk_gen_2024> {
    static constexpr auto entry = unzip_thread_2024;
    static constexpr const char* start_not_init = "velk_daq_read_chan_2024:start() %s not initialized\n";
    static constexpr const char* not_found = "velk_daq_read_chan_2024: channel not found";
    static constexpr const char* start_mmap =
        "START MMAP IN %f msec file:%s chbasket_size: %lu  chn_base_size: %lu   entries: %d\n";
    static constexpr const char* get_not_init = "velk_daq_read_chan_2024:get_chan_data() %s  not initialized\n";
    // The second value is %lu where the older generations have %d, so the caller must pass an
    // unsigned long.
    static constexpr const char* bad_reference = "Start channel is we are here   %d@%lu\n";
    static constexpr const char* search_time = "get_by_event_id()  %f msec event_id:%ld\n";
    static constexpr const char* limit_line = " EventID: %lu Time: %s : %u\n";
    // The base stays %u although the items are wider, because the call casts it to unsigned in
    // every generation.
    static constexpr const char* ecp_head = "=================ECP(2024)=enrty= cdtl:%d  chn_base:%u======\n";
    // With ecp_word as unsigned long, a value of 5000000000 prints whole on LP64; cast to unsigned
    // int it would show as 705032704.
    static constexpr const char* ecp_item = "(%lu %lu %lu %lu) ";
    static constexpr const char* ecp_tail = "==========END=OF=ECP(2024)=enrty=======";
    static constexpr const char* extract_failed = "device_to_one_channel_2010() failed for %s:%d\n";
    // %ld fits the signed form of a 64-bit event number, while the two time parts are still passed
    // as int.
    static constexpr const char* entry_line = "%ld %d:%d\n";
    static constexpr const char* evh_head = "=================EVENT HEADERS(2024)======";
    static constexpr const char* evh_tail = "==========END=OF=EVENT=HEADERS(2024)=======";
    static constexpr const char* sbh_head = "=================SB HEADERS(2024)======";
    static constexpr const char* sbh_tail = "==========END=OF=SB=HEADERS(2024)=======";
    static constexpr const char* chh_head = "=================CHANNEL HEADERS(2024)======";
    static constexpr const char* chh_tail = "==========END=OF=CHANNEL=HEADERS(2024)=======";
    // Frames print_channel, which prints a number line for an entry even when it has no channel
    // header, so lines without data between these two are normal.
    static constexpr const char* chan_head = "=================CHANNEL======";
    static constexpr const char* chan_tail = "==========END=OF=CHANNEL(2024)========";
    using ecp_word = unsigned long;
};
