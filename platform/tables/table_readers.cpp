// The suffixed index-table readers and dictionary queries: each generation's
// names bound to the one implementation over its traits.
#include "pointer_table_impl.h"

// One block of public functions per generation; T is that generation's traits.
#define VELK_TABLE_FUNCTIONS(SFX, T)                                                                                \
    int get_velk_file_reference_table_m##SFX(const void* tail, uint64_t tail_len, uint64_t file_len, int fd,        \
                                             T::ref_table** out) {                                                  \
        return velk_tbl::read_ref<T>(tail, tail_len, file_len, fd, out);                                            \
    }                                                                                                               \
    int velk_get_event_index_table_m##SFX(uint64_t file_len, const T::ref_table* ref, int fd, T::eit_table** out) { \
        return velk_tbl::read_eit<T>(file_len, ref, fd, out);                                                       \
    }                                                                                                               \
    int velk_get_channel_dictionary_table_m##SFX(uint64_t file_len, const T::ref_table* ref, int fd,                \
                                                 T::cdt_table** out) {                                              \
        return velk_tbl::read_cdt<T>(file_len, ref, fd, out);                                                       \
    }                                                                                                               \
    int velk_get_event_chan_pointers_table_m##SFX(uint64_t file_len, const T::ref_table* ref, int fd,               \
                                                  T::ecp_table** out) {                                             \
        return velk_tbl::read_ecp<T>(file_len, ref, fd, out);                                                       \
    }                                                                                                               \
    int velk_get_event_chan_pointers_table_by_list_m##SFX(uint64_t file_len, const T::ref_table* ref, int fd,       \
                                                          const std::vector<std::string>& names,                    \
                                                          const T::cdt_table* cdt, T::ecp_table** out) {            \
        return velk_tbl::read_ecp_by_list<T>(file_len, ref, fd, names, cdt, out);                                   \
    }                                                                                                               \
    int velk_get_env_index_dictionary_table_m##SFX(uint64_t file_len, const T::ref_table* ref, int fd,              \
                                                   T::eidt_table** out) {                                           \
        return velk_tbl::read_eidt<T>(file_len, ref, fd, out);                                                      \
    }                                                                                                               \
    int velk_get_chan_descr_table_m##SFX(uint64_t file_len, const T::ref_table* ref, int fd, T::xcd_table** out) {  \
        return velk_tbl::read_xcd<T>(file_len, ref, fd, out);                                                       \
    }                                                                                                               \
    int velk_chan_dictionary_size##SFX(const T::cdt_table* cdt) {                                                   \
        return cdt ? static_cast<int>(std::min<uint64_t>(velk_tbl::cdt_entries<T>(cdt), INT32_MAX)) : 0;            \
    }                                                                                                               \
    int velk_find_channel_by_name##SFX(const T::cdt_table* cdt, const char* name, T::cdt_entry** entry) {           \
        return velk_tbl::find_channel<T>(cdt, name, entry);                                                         \
    }

// The empty first argument gives the legacy functions no suffix: velk_chan_dictionary_size here,
// velk_chan_dictionary_size_2010 on the next line. In each generation the reference table is read
// first, because the other readers take their table's position from it, and the by-list reader
// also takes a channel dictionary. Tables must stay within one generation, as the parameter types
// enforce. The size query gives 0 for a null dictionary and stops at INT32_MAX, the same limit
// find_channel puts on its search, so a returned index fits an int. A function added to the macro
// needs its types in all three traits.
VELK_TABLE_FUNCTIONS(, velk_gen_legacy)
VELK_TABLE_FUNCTIONS(_2010, velk_gen_2010)
VELK_TABLE_FUNCTIONS(_2024, velk_gen_2024)
