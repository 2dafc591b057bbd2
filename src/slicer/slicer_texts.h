// Per-generation parts of the slicer: defaults, the prefetch worker's entry
// point and the message texts that differ between the generations.
#pragma once

#include "velk_generation.h"

// Thread entry points of the prefetch workers (velk_daq_slicer*.cpp). The
// legacy one is not exported.
__attribute__((visibility("hidden"))) void* get_table_thread(void* prm);
// All the entry points have the signature pthread_create() needs. start() passes the address of
// the slicer's own task record as prm, so that record must stay in place while the worker runs.
void* get_table_thread_2010(void* prm);
void* get_table_thread_2024(void* prm);

// Declared but not defined, so a generation without a specialization fails to compile instead of
// picking up another one's defaults. The texts are printf-style formats: the number, order and
// types of their conversions must match what the shared template code passes, in every
// specialization.
template <class G>
struct slicer_texts;

// Only this specialization has init_empty, init_empty_c and entry_trace. Template code that names
// them must sit in an if constexpr branch that is discarded for the other generations.
template <>
struct slicer_texts<velk_gen_legacy> {
    using evnum_print = int;  // event numbers are printed with %d
    // Larger than the {0, 50000} of the other two generations; the step below is likewise twice
    // theirs.
    static constexpr time_stamp default_diff = {0, 95000};
    static constexpr uint32_t default_step_us = 200000;
    // start() takes the thread function from here, which is how one start() body serves every
    // generation.
    static constexpr auto worker = &get_table_thread;

    static constexpr const char* init_malloc = "velk_daq_slicer::init() failed to malloc channel entry for %s\n";
    // Same wording as init_empty_c, but %zu needs size_t arguments and %d needs int, so the two
    // cannot be swapped without changing the caller's types.
    static constexpr const char* init_empty = "SLICER: either no files (%zu) or channels: (%zu)\n";
    static constexpr const char* init_empty_c = "SLICER: either no files (%d) or channels: (%d)\n";
    static constexpr const char* create_trace = "velk_daq_slicer::create_channel()CREATING CHANNEL: %s:%d WITH FILE %s\n";
    static constexpr const char* start_up = "Calling get_chan_data() start channel (up)\n";
    static constexpr const char* entry_trace = "current_event_id.event_number (input): %d:%d_%d  synch_mode:%d\n";
    // Two triples, with the event number first in each. Event numbers go in as evnum_print, so
    // that the argument fits the conversion.
    static constexpr const char* got = "Got from get_chan_data() get_data() %d:%d_%d (have already %d:%d_%d)\n";
    static constexpr const char* copying = "Copying temp evid: %d (from:%d)\n";
    static constexpr const char* empty = "EMPTY %s %d:%d_%d  %d:%d_%d  cfg_status:%x\n";
    // A container's size() is wider than int on 64-bit platforms, so it has to be cast for this
    // %d.
    static constexpr const char* output = "current_event_id.event_number (output): %d:%d_%d res.size():%d\n";
    static constexpr const char* collect_call = "Calling get_chan_data() gete_data() end\n";
    // Takes the channel name where the other generations take its index; trace_fentry() branches
    // on is_legacy for this reason. A table set found in no slot is traced with -1.
    static constexpr const char* fentry_before = "Channel %s switching to the next file fentry before: %d\n";
    // The next file is the next one in the direction of the walk: in move_to(), after file 2 comes
    // file 3 for NEXT but file 1 for PREV.
    static constexpr const char* load_failed =
        "velk_daq_slicer: tables of %s not loaded (code %d: %s): the walk goes on with the next file\n";
    // This text, chan_missing and chan_ended take the same arguments in the same order: name, sub,
    // file, status. Keep them alike.
    static constexpr const char* chan_skipped =
        "velk_daq_slicer: channel %s:%d not readable in %s (status %d): that file is skipped for it\n";
    static constexpr const char* chan_missing =
        "velk_daq_slicer: channel %s:%d not listed by %s (status %d): that file is skipped for it\n";
    static constexpr const char* chan_ended =
        "velk_daq_slicer: channel %s:%d not read from %s on (status %d): the channel ends there\n";
};

template <>
struct slicer_texts<velk_gen_2010> {
    using evnum_print = int;
    static constexpr time_stamp default_diff = {0, 50000};
    static constexpr uint32_t default_step_us = 100000;
    static constexpr auto worker = &get_table_thread_2010;

    static constexpr const char* init_malloc = "velk_daq_slicer_2010::init() failed to malloc channel entry for %s\n";
    static constexpr const char* create_trace = "velk_daq_slicer_2010::create_channel()CREATING CHANNEL: %s:%d file:%s\n";
    // Unlike the legacy text, this one has a conversion and needs an int status.
    static constexpr const char* start_up = "Calling get_chan_data() start channel (up) ret:%d \n";
    static constexpr const char* got = "Got from get_chan_data() get_data() %d:%d_%d (have already %d:%d_%d)\n";
    static constexpr const char* copying = "Copying temp evid: %d (from:%d)\n";
    static constexpr const char* empty = "EMPTY %s %d:%d_%d  %d:%d_%d  cfg_status:%x\n";
    static constexpr const char* output = "current_event_id.event_number (output): %d:%d_%d res.size():%d\n";
    static constexpr const char* collect_call = "Calling get_chan_data() gete_data() end\n";
    // The first argument is the channel index i, not its name.
    static constexpr const char* fentry_before = "Channel[%d] switching to the next file fentry before: %d\n";
    static constexpr const char* load_failed =
        "velk_daq_slicer_2010: tables of %s not loaded (code %d: %s): the walk goes on with the next file\n";
    static constexpr const char* chan_skipped =
        "velk_daq_slicer_2010: channel %s:%d not readable in %s (status %d): that file is skipped for it\n";
    static constexpr const char* chan_missing =
        "velk_daq_slicer_2010: channel %s:%d not listed by %s (status %d): that file is skipped for it\n";
    static constexpr const char* chan_ended =
        "velk_daq_slicer_2010: channel %s:%d not read from %s on (status %d): the channel ends there\n";
};

template <>
struct slicer_texts<velk_gen_2024> {
    using evnum_print = long;  // event numbers are printed with %ld
    // Same defaults as 2010; what sets this generation apart is the long event number, the worker
    // and the texts.
    static constexpr time_stamp default_diff = {0, 50000};
    static constexpr uint32_t default_step_us = 100000;
    static constexpr auto worker = &get_table_thread_2024;

    // The 2024 slicer prints the 2010 class name here.
    static constexpr const char* init_malloc = "velk_daq_slicer_2010::init() failed to malloc channel entry for %s\n";
    static constexpr const char* create_trace = "velk_daq_slicer_2024::create_channel()CREATING CHANNEL: %s:%d file:%s\n";
    static constexpr const char* start_up = "Calling get_chan_data() start channel (up) ret:%d \n";
    // Only the first value of each triple is long. An event number of 3000000000 does not fit a
    // 32-bit int but prints correctly with %ld where long has 64 bits.
    static constexpr const char* got = "Got from get_chan_data() get_data() %ld:%d_%d (have already %ld:%d_%d)\n";
    static constexpr const char* copying = "Copying temp evid: %ld (from:%d)\n";
    // Both event numbers are %ld, the other triple members %d, and the status is printed in
    // hexadecimal, which takes an unsigned int.
    static constexpr const char* empty = "EMPTY %s %ld:%d_%d  %ld:%d_%d  cfg_status:%x\n";
    static constexpr const char* output = "current_event_id.event_number (output): %ld:%d_%d res.size():%d\n";
    static constexpr const char* collect_call = "Calling get_chan_data() get_data() end\n";
    static constexpr const char* fentry_before = "Channel[%d] switching to the next file fentry before: %d\n";
    static constexpr const char* load_failed =
        "velk_daq_slicer_2024: tables of %s not loaded (code %d: %s): the walk goes on with the next file\n";
    static constexpr const char* chan_skipped =
        "velk_daq_slicer_2024: channel %s:%d not readable in %s (status %d): that file is skipped for it\n";
    static constexpr const char* chan_missing =
        "velk_daq_slicer_2024: channel %s:%d not listed by %s (status %d): that file is skipped for it\n";
    // Unlike the two texts above, this one reports the end of the channel, not the loss of a
    // single file.
    static constexpr const char* chan_ended =
        "velk_daq_slicer_2024: channel %s:%d not read from %s on (status %d): the channel ends there\n";
};
