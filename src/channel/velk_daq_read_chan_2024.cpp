// The channel reader of the 2024 generation, instantiated once here.
#include "velk_daq_read_chan_2024.h"

#include "read_chan_impl.h"
#include "read_chan_lookup_impl.h"
#include "read_chan_workers_impl.h"
#include "read_chan_group_impl.h"
#include "read_chan_prefix_impl.h"
#include "read_chan_print_impl.h"

template class velk_daq_read_chan_t<velk_gen_2024>;

void* unzip_thread_2024(void* arg) { return velk_daq_read_chan_2024::run_worker(arg); }
