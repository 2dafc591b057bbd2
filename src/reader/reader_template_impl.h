// Every part of the reader template, for the one source file per generation
// that compiles it.
#pragma once

#include "reader_channels_impl.h"
#include "reader_delivery_impl.h"
#include "reader_diagnostics_impl.h"
#include "reader_files_impl.h"
#include "reader_losses_impl.h"
#include "reader_object_impl.h"
#include "reader_request_impl.h"
#include "reader_start_impl.h"

// The operations of the 2010 and 2024 readers only are member templates
// (the legacy reader has none of them), compiled here like the rest.
#define VELK_READER_MODERN_MEMBERS(G)                                                                    \
    template int velk_daq_reader_t<G>::set_time_diff<G, 0>(const time_stamp*);                          \
    template void velk_daq_reader_t<G>::set_by_time_fix<G, 0>(bool);                                    \
    template int velk_daq_reader_t<G>::remove_file<G, 0>(const std::string&);                           \
    template void velk_daq_reader_t<G>::print_channel_event_headers<G, 0>(const char*, const char*);    \
    template void velk_daq_reader_t<G>::print_channel_server_block_headers<G, 0>(const char*, const char*); \
    template void velk_daq_reader_t<G>::print_channel_channel_headers<G, 0>(const char*, const char*);  \
    template void velk_daq_reader_t<G>::print_channel_channel<G, 0>(const char*, const char*);
