// Per-generation parts of the reader: built-in request values and the
// message texts that differ between the generations.
#pragma once

#include "velk_generation.h"

// Supplies the constants that let one reader template serve three generations: trace and error
// formats, the default step and time difference, and the default directory. The primary template
// is only declared, so using it with a generation that has no specialisation fails to compile. The
// specialisations offer the same member names, which lets shared code name them without a branch.
// The 2010 and 2024 ones take their common part from a macro that is undefined again at the end,
// and add the two texts that differ between them.
template <class G>
struct reader_texts;

// Values and texts the 2010 and 2024 readers share apart from the class name.
#define VELK_READER_MODERN_TEXTS(CLS)                                                                   \
    static constexpr const char* cls = CLS;                                                            \
    static constexpr const char* not_found = CLS "::add_file() file %s not found \n";                  \
    static constexpr const char* not_closed = CLS "::add_file() file %s skipped (not closed)\n";       \
    static constexpr const char* nowhere = CLS "::add_file() file %s not found in any default data path %s\n"; \
    static constexpr const char* no_start_time = CLS "::init() failed to extract start time locally";  \
    static constexpr const char* no_stop_time = CLS "::init() failed to extract stop time locally";    \
    static constexpr const char* chan_header_null = CLS "::get_data() chan_header is NULL";           \
    static constexpr const char* realloc_failed = "Failed to realloc %d of data for %s\n";              \
    static constexpr time_stamp default_step = {0, 100000};                                            \
    static constexpr time_stamp default_diff = {0, 50000};                                             \
    static constexpr const char* default_ddir = "/daq/velk_ext/LINAC/";

template <>
struct reader_texts<velk_gen_legacy> {
    static constexpr const char* cls = "velk_daq_reader";
    // The default difference of 95000 stays just under half of this step of 200000; the modern
    // defaults, 50000 and 100000, are exactly half.
    static constexpr time_stamp default_step = {0, 200000};
    static constexpr time_stamp default_diff = {0, 95000};
    static constexpr const char* default_ddir = "";
    static constexpr const char* not_found = "velk_daq_reader::add_file() file %s not found\n";
    // The legacy reader has no close-time rule; its add_file never prints this.
    static constexpr const char* not_closed = "velk_daq_reader::add_file() file %s skipped (not closed)\n";
    static constexpr const char* nowhere = "velk_daq_reader::add_file() file %s not found in any default data path %s\n";
    static constexpr const char* no_start_time = "velk_daq_reader::init() failed to extract start time locally";
    static constexpr const char* no_stop_time = "velk_daq_reader::init() failed to extract stop time locally";
    static constexpr const char* wrong_ids = "Wrong Event IDs start:%d > stop:%d\n";
    static constexpr const char* chan_header_null = "velk_daq_reader::get_data() chan_header is NULL";
    // A null pointer is no valid printf format, so code shared between the generations must leave
    // this one out for legacy.
    static constexpr const char* slicer_call = nullptr;  // no timing trace
    static constexpr const char* realloc_failed = "Failed to realloc %d of data for %s\n";
};

template <>
struct reader_texts<velk_gen_2010> {
    // The argument has to be a string literal: the macro builds its messages by joining adjacent
    // literals, so "velk_daq_reader_2010" followed by "::init() ..." becomes one string.
    VELK_READER_MODERN_TEXTS("velk_daq_reader_2010")
    static constexpr const char* wrong_ids = "Wrong Event IDs start:%d > stop:%d\n";
    static constexpr const char* slicer_call = "slicer_2010->get_data() %f msec\n";
};

// wrong_ids takes %ld here but %d in the other two generations, so the arguments must be cast to
// long or int to match; a mismatch is undefined behaviour in printf.
template <>
struct reader_texts<velk_gen_2024> {
    VELK_READER_MODERN_TEXTS("velk_daq_reader_2024")
    static constexpr const char* wrong_ids = "Wrong Event IDs start:%ld > stop:%ld\n";
    static constexpr const char* slicer_call = "reader.get_data() slicer_2010->get_data() %f msec\n";
};

#undef VELK_READER_MODERN_TEXTS
