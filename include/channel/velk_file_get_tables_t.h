// A file table set: one opened DAQ raw file with its index tables loaded and
// its event-header and server-block baskets mapped (or copied). After a
// successful load the set is a read-only source for channel readers and does
// not change until clean_up.
//
// One implementation for the three generations; each generation has its own
// name (velk_file_get_tables, _2010, _2024) in its own header.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "velk_generation.h"

class velk_event_positions;
template <class G>
struct velk_table_set_core;

template <class G>
class velk_file_get_tables_t {
public:
    using evh_basket_t = typename G::evh_basket;
    using sbh_basket_t = typename G::sbh_basket;
    using ref_table_t = typename G::ref_table;
    using eit_table_t = typename G::eit_table;
    using cdt_table_t = typename G::cdt_table;
    using ecp_table_t = typename G::ecp_table;
    using eidt_table_t = typename G::eidt_table;
    using xcd_table_t = typename G::xcd_table;
    // Widths differ by generation: 2024 has an unsigned length and signed
    // positions, the older generations the opposite.
    using file_len_t = std::conditional_t<G::is_2024, uint64_t, int64_t>;
    using file_pos_t = std::conditional_t<G::is_2024, int64_t, uint64_t>;

    explicit velk_file_get_tables_t(int d_mode = 0);
    // Releases only the containers; owners call clean_up first.
    ~velk_file_get_tables_t();
    velk_file_get_tables_t(const velk_file_get_tables_t&) = delete;
    velk_file_get_tables_t& operator=(const velk_file_get_tables_t&) = delete;

    // Loads `file`; `chs` (optional) names the channels the event-channel
    // pointer table is fetched for, in that order. 0 on success, otherwise a
    // load code (1, -2, -3, 2, 3, the pointer-table code, 5, 6, 7, -4 .. -7)
    // and the set is empty.
    int get_all_tables(const std::string& file, int d_mode, const std::vector<std::string>* chs = nullptr);
    // The same with a NUL-terminated path and names (no null element).
    int get_all_tables(const char* file, int d_mode, const std::vector<const char*>* chs = nullptr);
    // Back to the empty state; safe to repeat.
    void clean_up();

    bool is_ecp_tab_full() const { return chans.empty(); }
    int get_ecp_tab_entry_index(const char* chan) const;

    evh_basket_t* get_evh_basket() const { return evhb; }
    sbh_basket_t* get_sbh_basket() const { return sbhb; }
    unsigned char* get_evh_base() const { return evh_base; }
    unsigned char* get_sbh_base() const { return sbh_base; }
    file_pos_t get_evh_offset() const { return evh_offset; }
    file_pos_t get_sbh_offset() const { return sbh_offset; }
    uint64_t get_evh_base_size() const { return evh_base_size; }
    uint64_t get_sbh_base_size() const { return sbh_base_size; }
    bool is_basket_copy_mode() const { return basket_copy_mode != 0; }
    ref_table_t* get_ref_tbl() const { return ref_tbl; }
    eit_table_t* get_eit_table() const { return eit_tab; }
    cdt_table_t* get_cdt_table() const { return cdt_tab; }
    ecp_table_t* get_ecp_table() const { return ecp_tab; }
    eidt_table_t* get_eidt_table() const { return eidt_tab; }
    xcd_table_t* get_xcd_table() const { return xcd_tab; }
    // What the event index table records per event-header position; valid
    // while the set stays loaded.
    const velk_event_positions* get_event_positions() const;
    std::vector<chan_descr_2010*>* get_descr_list() { return &descr_list; }
    const std::string& get_file_name() const { return file_name; }
    file_len_t get_file_len() const { return len; }
    int get_file_descr() const { return fd; }
    int get_client_counter() const { return clientsn; }
    void inc_client_counter() { ++clientsn; }
    // Where its channels' decoding stands in the process's decode pool: sets
    // made earlier (the files a walk reaches first) are served first.
    uint64_t get_decode_batch() const;

private:
    // The load's steps and what the set keeps beside its tables (the event
    // index turned round, its place in the decode pool) live in an internal
    // type behind a pointer (src/channel/table_set_core.h): the set is a
    // plain class, and a base would have to be defined here.
    friend struct velk_table_set_core<G>;

    std::vector<std::string> chans;
    std::string file_name;
    int fd;
    file_len_t len;
    int clientsn;
    unsigned char* evh_base;
    file_pos_t evh_offset;
    uint64_t evh_base_size;
    evh_basket_t* evhb;
    unsigned char* sbh_base;
    file_pos_t sbh_offset;
    uint64_t sbh_base_size;
    sbh_basket_t* sbhb;
    int basket_copy_mode;  // always 0 in the legacy generation
    ref_table_t* ref_tbl;
    eit_table_t* eit_tab;
    cdt_table_t* cdt_tab;
    ecp_table_t* ecp_tab;
    eidt_table_t* eidt_tab;
    xcd_table_t* xcd_tab;
    ref_table_t* lref_tbl;
    eit_table_t* leit_tab;
    cdt_table_t* lcdt_tab;
    ecp_table_t* lecp_tab;
    eidt_table_t* leidt_tab;
    xcd_table_t* lxcd_tab;
    std::vector<chan_descr_2010*> descr_list;
    int descr_mode;
    pthread_mutex_t mx;  // held by clean_up (2010, 2024)
    velk_table_set_core<G>* core;  // owned, from construction to destruction

public:
    int debug;  // 0 silent; nonzero prints failures; negative adds the load time
};

extern template class velk_file_get_tables_t<velk_gen_legacy>;
extern template class velk_file_get_tables_t<velk_gen_2010>;
extern template class velk_file_get_tables_t<velk_gen_2024>;
