// The slicer of the 2024 generation and its prefetch worker, compiled once here.
#include "velk_daq_slicer_2024.h"

#include "slicer_ahead_impl.h"
#include "slicer_fetch_impl.h"
#include "slicer_losses_impl.h"
#include "slicer_prefetch_impl.h"
#include "slicer_setup_impl.h"
#include "slicer_start_impl.h"
#include "slicer_switch_impl.h"

void* get_table_thread_2024(void* prm) {
    return velk_slicer_core<velk_gen_2024>::table_worker(prm);
}

template class velk_daq_slicer_t<velk_gen_2024>;
