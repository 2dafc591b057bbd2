// What a table-set load code (velk_file_get_tables_t::get_all_tables) means,
// as a short static text; "unknown load code" for any other value.
#pragma once

const char* velk_table_load_text(int code);
