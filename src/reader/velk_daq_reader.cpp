// The reader of the legacy generation, compiled once here.
#include "velk_daq_reader.h"

#include "reader_template_impl.h"

template class velk_daq_reader_t<velk_gen_legacy>;
