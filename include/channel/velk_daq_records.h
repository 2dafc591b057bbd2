// The records and codes that cross every layer of the library: event
// identifiers, status and request codes, the decoded channel entry and the
// caller's channel and request records. The file-format records come from the
// platform headers included here.
#pragma once

#include <cstdint>
#include <string>

#include "event.h"
#include "parse_chan_descr.h"

// Channel reader status.
enum velk_daq_read_chan_data_status {
    VELK_DAQ_READ_CHAN_OK = 0,
    VELK_DAQ_READ_CHAN_NO_DATA = -1,
    VELK_DAQ_READ_CHAN_NOT_READY = -2,
    VELK_DAQ_READ_CHAN_OUT_OF_WINDOW = -3,
    VELK_DAQ_READ_CHAN_NOT_INIT = -4,
    VELK_DAQ_READ_CHAN_NOT_FOUND = -5,
    VELK_DAQ_READ_CHAN_INTERN_ERROR = -6,
    VELK_DAQ_READ_CHAN_INV_PARAM = -7,
};

// Request type: the last argument of get_chan_data and get_data.
enum velk_daq_read_chan_request_type {
    VELK_DAQ_READ_CHAN_EVENT_FIRST = -2,
    VELK_DAQ_READ_CHAN_EVENT_PREV = -1,
    VELK_DAQ_READ_CHAN_EVENT_CUR = 0,
    VELK_DAQ_READ_CHAN_EVENT_NEXT = 1,
    VELK_DAQ_READ_CHAN_EVENT_LAST = 2,
};

// Slicer status.
enum velk_daq_slicer_status {
    VELK_DAQ_SLICER_OK = 0,
    VELK_DAQ_SLICER_NO_DATA = -1,
    VELK_DAQ_SLICER_NOT_READY = -2,
    VELK_DAQ_SLICER_OUT_OF_WINDOW = -3,
    VELK_DAQ_SLICER_NOT_INIT = -4,
    VELK_DAQ_SLICER_NOT_FOUND = -5,
    VELK_DAQ_SLICER_INTERN_ERROR = -6,
    VELK_DAQ_SLICER_INV_PARAM = -7,
    VELK_DAQ_SLICER_NOT_ALLOWED = -8,
};

enum velk_daq_slicer_synch_mode {
    VELK_DAQ_SLICER_SYNCH_MODE_EVID = 0,  // align on event numbers
    VELK_DAQ_SLICER_SYNCH_MODE_TIME = 1,  // align on event times
};

// Decoded channel entry. sbchdata[0] holds the addresses of the decoded event
// header, server-block header, channel block and channel data; the memory
// belongs to the channel reader that filled it and lives until it is cleaned.
// sbchdata[1..7] stay 0. A finished entry without channel data has chhd and
// data 0.
struct velk_channel_entry_long {
    velk_time_id event_id;
    velk_event_chan_ptr_long_entry sbchdata[8];
};
VELK_LAYOUT(velk_channel_entry_long, 272);
VELK_AT(velk_channel_entry_long, sbchdata, 16);

struct velk_channel_entry_long_2024 {
    velk_time_id_2024 event_id;
    velk_event_chan_ptr_long_entry sbchdata[8];
};
VELK_LAYOUT(velk_channel_entry_long_2024, 272);
VELK_AT(velk_channel_entry_long_2024, sbchdata, 16);

// Caller records.
struct velk_chan_prms {
    int32_t start;
    int32_t inc;
    int32_t length;
    int32_t func;
    float tstart;
    float tinc;
    float tlength;
};
VELK_LAYOUT(velk_chan_prms, 28);
VELK_AT(velk_chan_prms, tstart, 16);

struct daq_channel_entry {
    std::string name;  // channel name, optionally ":" and a subchannel number
    velk_chan_prms prms;
};

struct velk_daq_chan_param {  // legacy
    char name[80];
    char nname[80];
    int32_t subchan;  // -1: the whole channel
    velk_chan_prms prms;
};
VELK_LAYOUT(velk_daq_chan_param, 192);
VELK_AT(velk_daq_chan_param, nname, 80);
VELK_AT(velk_daq_chan_param, subchan, 160);
VELK_AT(velk_daq_chan_param, prms, 164);

struct velk_daq_chan_param_2010 {  // 2010 and 2024
    char name[256];
    char nname[256];
    int32_t subchan;
    velk_chan_prms prms;
};
VELK_LAYOUT(velk_daq_chan_param_2010, 544);
VELK_AT(velk_daq_chan_param_2010, nname, 256);
VELK_AT(velk_daq_chan_param_2010, subchan, 512);
VELK_AT(velk_daq_chan_param_2010, prms, 516);

struct velk_daq_request {  // legacy and 2010
    velk_time_id start_time;
    velk_time_id stop_time;
    int32_t run_first;
    int32_t run_last;
    char exp_name[32];
    char stream_name[32];
    std::string cdir;  // catalogue directory
    std::string ddir;  // data directory
    time_stamp time_diff;
    velk_time_id period;
    int32_t synch_mode;  // a velk_daq_slicer_synch_mode
};

struct velk_daq_request_2024 {
    velk_time_id_2024 start_time;
    velk_time_id_2024 stop_time;
    int32_t run_first;
    int32_t run_last;
    char exp_name[32];
    char stream_name[32];
    std::string cdir;
    std::string ddir;
    time_stamp time_diff;
    velk_time_id_2024 period;
    int32_t synch_mode;
};
