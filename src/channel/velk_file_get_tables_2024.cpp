// The _2024 file table set, compiled once here.
#include "file_get_tables_impl.h"

template class velk_file_get_tables_t<velk_gen_2024>;
