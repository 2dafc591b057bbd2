// The channel reader of the _2024 generation.
#pragma once

#include "velk_daq_read_chan_t.h"

using velk_daq_read_chan_2024 = velk_daq_read_chan_t<velk_gen_2024>;

// Worker entry point of the _2024 reader; the argument is the reader.
void* unzip_thread_2024(void* arg);
