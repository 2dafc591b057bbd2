// The records the reader hands to its callers: its status codes with their
// texts, and the per-channel result entries of the three generations.
//
// A result entry belongs to the reader that made it. The caller receives
// pointers to its `res` member from get_data; `res.sbchdata[0]` points to
// the decoded headers and block, which stay valid until the next delivery
// of that channel, the removal of the channel (rem_channel), or the
// reader's clean_up or destruction: the slicer's own blocks, or, once the
// slicer has left their file before that delivery, the entry's own copies
// (evhd, sbhd, data).
#pragma once

#include <cstdint>
#include <string>

#include "velk_daq_records.h"

// Reader status; 0 to -8 coincide with the slicer's statuses, so a slicer
// status passed up keeps its meaning and its text.
enum velk_daq_reader_status {
    VELK_DAQ_READER_BAD_FILE_FORMAT = -9,
    VELK_DAQ_READER_NOT_ALLOWED = -8,
    VELK_DAQ_READER_INV_PARAM = -7,
    VELK_DAQ_READER_INTERN_ERROR = -6,
    VELK_DAQ_READER_NOT_FOUND = -5,
    VELK_DAQ_READER_FILES_NOT_FOUND = -10,
    VELK_DAQ_READER_NOT_INIT = -4,
    VELK_DAQ_READER_OUT_OF_WINDOW = -3,
    VELK_DAQ_READER_NOT_READY = -2,
    VELK_DAQ_READER_NO_DATA = -1,
    VELK_DAQ_READER_OK = 0,
};

// The text of a reader status ("Unknown error" for any other value); a
// static string, never to be freed.
inline const char* velk_daq_reader_status_text(int code) {
    switch (code) {
    case VELK_DAQ_READER_OK: return "OK";
    case VELK_DAQ_READER_NO_DATA: return "No required data";
    case VELK_DAQ_READER_NOT_READY: return "Some entries are not ready";
    case VELK_DAQ_READER_OUT_OF_WINDOW: return "Time is out of file";
    case VELK_DAQ_READER_NOT_INIT: return "Not Initialized";
    case VELK_DAQ_READER_NOT_FOUND: return "Channel not found";
    case VELK_DAQ_READER_INTERN_ERROR: return "Intern error";
    case VELK_DAQ_READER_INV_PARAM: return "Invalid Parameter";
    case VELK_DAQ_READER_NOT_ALLOWED: return "Not allowed";
    case VELK_DAQ_READER_BAD_FILE_FORMAT: return "Invalid file format";
    case VELK_DAQ_READER_FILES_NOT_FOUND: return "Files not found";
    default: return "Unknown error";
    }
}

// One requested channel of a legacy reader and its last delivered entry.
// `data` is a malloc'ed copy of the channel header (44 bytes) followed by the
// channel data; null until the channel is first delivered.
struct velk_daq_reader_result_entry {
    velk_daq_chan_param chan;   // the request; the slicer reads it while started
    velk_channel_entry_long res;  // what the caller receives a pointer to
    velk_eventheader evhd;
    velk_serv_block_head sbhd;
    int32_t slow;     // 1 once the channel has delivered a slow-data update
    int32_t updated;  // 1 when the current event delivered the channel
    velk_serv_block_subhead* data;
};

// As above for the 2010 generation (channel header of 268 bytes).
struct velk_daq_reader_result_entry_2010 {
    velk_daq_chan_param_2010 chan;
    velk_channel_entry_long res;
    velk_eventheader evhd;
    velk_serv_block_head_2010 sbhd;
    int32_t slow;
    int32_t updated;
    velk_serv_block_subhead_2010* data;
};

// As above for the 2024 generation. Created with new (it holds a string);
// `data` stays a malloc'ed block.
struct velk_daq_reader_result_entry_2024 {
    velk_daq_chan_param_2010 chan;
    velk_channel_entry_long_2024 res;
    velk_eventheader_2024 evhd;
    velk_serv_block_head_2024 sbhd;
    // chan.name, then ":" and the subchannel when it is not -1: the key under
    // which get_data places the channel's deliveries.
    std::string full_chan_name;
    int32_t slow;
    int32_t updated;
    velk_serv_block_subhead_2010* data;
};
