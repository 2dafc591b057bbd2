// The file table set of the legacy generation.
#pragma once

#include "velk_file_get_tables_t.h"

using velk_file_get_tables = velk_file_get_tables_t<velk_gen_legacy>;
