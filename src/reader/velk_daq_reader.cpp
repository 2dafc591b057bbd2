// The reader of the legacy generation, compiled once here.
#include "velk_daq_reader.h"

#include "reader_channels_impl.h"
#include "reader_delivery_impl.h"
#include "reader_diagnostics_impl.h"
#include "reader_files_impl.h"
#include "reader_neighbours_impl.h"
#include "reader_object_impl.h"
#include "reader_request_impl.h"
#include "reader_resolution_impl.h"
#include "reader_scan_impl.h"
#include "reader_start_impl.h"

template class velk_daq_reader_t<velk_gen_legacy>;
