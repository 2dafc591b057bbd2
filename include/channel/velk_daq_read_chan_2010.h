// The channel reader of the _2010 generation.
#pragma once

#include "velk_daq_read_chan_t.h"

using velk_daq_read_chan_2010 = velk_daq_read_chan_t<velk_gen_2010>;

// Worker entry point of the _2010 reader; the argument is the reader.
void* unzip_thread_2010(void* arg);
