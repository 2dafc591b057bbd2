// The channel reader of the legacy generation, instantiated once here.
#include "velk_daq_read_chan.h"

#include "read_chan_impl.h"
#include "read_chan_lookup_impl.h"
#include "read_chan_workers_impl.h"
#include "read_chan_group_impl.h"
#include "read_chan_prefix_impl.h"
#include "read_chan_print_impl.h"

template class velk_daq_read_chan_t<velk_gen_legacy>;

void* unzip_thread(void* arg) { return velk_daq_read_chan::run_worker(arg); }
