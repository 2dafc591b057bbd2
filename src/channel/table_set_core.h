// What a file table set keeps beside its tables (the event index turned
// round, its place in the decode pool) and the steps of its load. The set
// owns one; the core reaches the set's fields through `set`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk_event_positions.h"
#include "velk_file_get_tables_t.h"

template <class G>
struct velk_table_set_core {
    using set_t = velk_file_get_tables_t<G>;
    using file_len_t = typename set_t::file_len_t;
    using file_pos_t = typename set_t::file_pos_t;

    explicit velk_table_set_core(set_t& s);
    velk_table_set_core(const velk_table_set_core&) = delete;
    velk_table_set_core& operator=(const velk_table_set_core&) = delete;

    int load(const std::string& file);
    int load_tables(const std::vector<std::string>& names);
    void decide_copy_mode();
    int map_basket(file_pos_t ref, uint32_t head_size, int head_code, int whole_code, unsigned char** base,
                   file_pos_t* offset, uint64_t* base_size, void** head);
    void release_descriptions();
    int failed(const char* format, int code, int result) const;

    set_t& set;
    velk_event_positions positions;
    // Sets made earlier (the files a walk reaches first) are decoded first.
    uint64_t decode_batch;
};
