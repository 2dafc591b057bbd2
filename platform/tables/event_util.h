// The platform's event utilities: index-table readers, record conversion,
// data-type and event-type tables, subchannel extraction, time comparison
// and diagnostic dumps. Results are int (0 success) unless stated; functions
// returning bool return false on success where noted.
//
// Tables come back as new malloc blocks in host order (character fields as
// stored); the caller releases them with free. Every position and length a
// table reader takes from the file is checked against the file length before
// anything is read or allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "daq_format.h"
#include "data_access.h"
#include "event.h"
#include "parse_chan_descr.h"
#include "velk_sprop.h"

// Failure codes of the table readers. The pointer-table readers have codes of
// their own, distinct from every other result of a table-set load (which
// passes them on unchanged).
enum VELK_TABLE_ERROR {
    VELK_TBL_ERR_ARGS = 11,      // null argument or no file
    VELK_TBL_ERR_BOUNDS = 12,    // position or length outside the file
    VELK_TBL_ERR_PATTERN = 13,   // wrong magic
    VELK_TBL_ERR_LENGTH = 14,    // impossible length or inner inconsistency
    VELK_TBL_ERR_READ = 15,      // the read failed or came short
    VELK_TBL_ERR_ALLOC = 16,     // out of memory
    VELK_ECP_ERR_ARGS = 41,      // pointer table: as above, its own codes
    VELK_ECP_ERR_BOUNDS = 42,
    VELK_ECP_ERR_PATTERN = 43,
    VELK_ECP_ERR_LENGTH = 44,
    VELK_ECP_ERR_READ = 45,
    VELK_ECP_ERR_ALLOC = 46,
};

// Page-aligned file position at or below `pos`; *rem = pos - result.
uint64_t velk_get_page_offset(uint64_t file_len, uint64_t pos, uint64_t* rem);

// ------------------------------------------------------- index tables -----
// `tail` is the mapped end of the file (tail_len bytes, ending at file_len).

int get_velk_file_reference_table_m(const void* tail, uint64_t tail_len, uint64_t file_len, int fd,
                                    velk_file_reference_table** out);
int get_velk_file_reference_table_m_2010(const void* tail, uint64_t tail_len, uint64_t file_len, int fd,
                                         velk_file_reference_table_2010** out);
int get_velk_file_reference_table_m_2024(const void* tail, uint64_t tail_len, uint64_t file_len, int fd,
                                         velk_file_reference_table_2024** out);

int velk_get_event_index_table_m(uint64_t file_len, const velk_file_reference_table* ref, int fd,
                                 velk_event_index_table** out);
int velk_get_event_index_table_m_2010(uint64_t file_len, const velk_file_reference_table_2010* ref, int fd,
                                      velk_event_index_table_2010** out);
int velk_get_event_index_table_m_2024(uint64_t file_len, const velk_file_reference_table_2024* ref, int fd,
                                      velk_event_index_table_2024** out);

int velk_get_channel_dictionary_table_m(uint64_t file_len, const velk_file_reference_table* ref, int fd,
                                        velk_chan_dictionary_table** out);
int velk_get_channel_dictionary_table_m_2010(uint64_t file_len, const velk_file_reference_table_2010* ref, int fd,
                                             velk_chan_dictionary_table_2010** out);
int velk_get_channel_dictionary_table_m_2024(uint64_t file_len, const velk_file_reference_table_2024* ref, int fd,
                                             velk_chan_dictionary_table_2024** out);

// Full pointer table: one column per dictionary channel, in dictionary order.
int velk_get_event_chan_pointers_table_m(uint64_t file_len, const velk_file_reference_table* ref, int fd,
                                         velk_event_chan_pointers_table** out);
int velk_get_event_chan_pointers_table_m_2010(uint64_t file_len, const velk_file_reference_table_2010* ref, int fd,
                                              velk_event_chan_pointers_table** out);
int velk_get_event_chan_pointers_table_m_2024(uint64_t file_len, const velk_file_reference_table_2024* ref, int fd,
                                              velk_event_chan_pointers_table_2024** out);

// Pointer table by list: one column per listed name, in list order. A name
// the dictionary does not hold gets an all-zero column (success): a channel
// missing from one file of a run must not stop the load.
int velk_get_event_chan_pointers_table_by_list_m(uint64_t file_len, const velk_file_reference_table* ref, int fd,
                                                 const std::vector<std::string>& names,
                                                 const velk_chan_dictionary_table* cdt,
                                                 velk_event_chan_pointers_table** out);
int velk_get_event_chan_pointers_table_by_list_m_2010(uint64_t file_len, const velk_file_reference_table_2010* ref,
                                                      int fd, const std::vector<std::string>& names,
                                                      const velk_chan_dictionary_table_2010* cdt,
                                                      velk_event_chan_pointers_table** out);
int velk_get_event_chan_pointers_table_by_list_m_2024(uint64_t file_len, const velk_file_reference_table_2024* ref,
                                                      int fd, const std::vector<std::string>& names,
                                                      const velk_chan_dictionary_table_2024* cdt,
                                                      velk_event_chan_pointers_table_2024** out);

int velk_get_env_index_dictionary_table_m(uint64_t file_len, const velk_file_reference_table* ref, int fd,
                                          velk_env_dictionary_table** out);
int velk_get_env_index_dictionary_table_m_2010(uint64_t file_len, const velk_file_reference_table_2010* ref, int fd,
                                               velk_env_dictionary_table_2010** out);
int velk_get_env_index_dictionary_table_m_2024(uint64_t file_len, const velk_file_reference_table_2024* ref, int fd,
                                               velk_env_dictionary_table_2024** out);

int velk_get_chan_descr_table_m(uint64_t file_len, const velk_file_reference_table* ref, int fd,
                                velk_xml_chan_descr_header** out);
int velk_get_chan_descr_table_m_2010(uint64_t file_len, const velk_file_reference_table_2010* ref, int fd,
                                     velk_xml_chan_descr_header_2010** out);
int velk_get_chan_descr_table_m_2024(uint64_t file_len, const velk_file_reference_table_2024* ref, int fd,
                                     velk_xml_chan_descr_header_2024** out);

// Number of entries of a loaded dictionary (from its length).
int velk_chan_dictionary_size(const velk_chan_dictionary_table* cdt);
int velk_chan_dictionary_size_2010(const velk_chan_dictionary_table_2010* cdt);
int velk_chan_dictionary_size_2024(const velk_chan_dictionary_table_2024* cdt);

// Dictionary index of `name` (exact match) and its entry; negative if absent
// or if an argument is null.
int velk_find_channel_by_name(const velk_chan_dictionary_table* cdt, const char* name,
                              velk_chan_dictionary_entry** entry);
int velk_find_channel_by_name_2010(const velk_chan_dictionary_table_2010* cdt, const char* name,
                                   velk_chan_dictionary_entry_2010** entry);
int velk_find_channel_by_name_2024(const velk_chan_dictionary_table_2024* cdt, const char* name,
                                   velk_chan_dictionary_entry_2024** entry);

// The two queries as one name each, overloaded on the dictionary's
// generation, for code templated on it.
inline int velk_dictionary_size(const velk_chan_dictionary_table* cdt) { return velk_chan_dictionary_size(cdt); }
inline int velk_dictionary_size(const velk_chan_dictionary_table_2010* cdt) {
    return velk_chan_dictionary_size_2010(cdt);
}
inline int velk_dictionary_size(const velk_chan_dictionary_table_2024* cdt) {
    return velk_chan_dictionary_size_2024(cdt);
}
inline int velk_find_channel(const velk_chan_dictionary_table* cdt, const char* name,
                             velk_chan_dictionary_entry** entry) {
    return velk_find_channel_by_name(cdt, name, entry);
}
inline int velk_find_channel(const velk_chan_dictionary_table_2010* cdt, const char* name,
                             velk_chan_dictionary_entry_2010** entry) {
    return velk_find_channel_by_name_2010(cdt, name, entry);
}
inline int velk_find_channel(const velk_chan_dictionary_table_2024* cdt, const char* name,
                             velk_chan_dictionary_entry_2024** entry) {
    return velk_find_channel_by_name_2024(cdt, name, entry);
}

// --------------------------------------------------------- byte order -----

// Byte-reverses `count` 32-bit words from src into dst (src may be dst;
// neither need be aligned).
void velk_swap4(const void* src, void* dst, size_t count);
uint64_t swap8bytes(uint64_t v);

// Record format of later conversions of that generation. Process-wide and
// atomic; 1 (big-endian file records, the default) is the only format DAQ
// files have; 0 takes records as already in host order. Each generation's
// conversions read only their own setting.
void set_data_format_2010(int format);
void set_data_format_2024(int format);
int get_data_format_2010();
int get_data_format_2024();

// 2024 header conversions from the file record into host order.
int velk_convert_event_head(const void* file_record, velk_eventheader_2024* dst);
int velk_convert_event_serv_block_head(const void* file_record, velk_serv_block_head_2024* dst);

// Converts `len` bytes of channel data of sub-block type `dtype` (low 16 bits)
// from file order into host order; src may equal dst. 0 on success; nonzero
// for an unknown type or a length the type's layout does not fit. Data blocks
// have one layout in every generation; the 2010 format setting governs them.
int velk_convert_data(const void* src, void* dst, uint32_t dtype, int64_t len);
// The result velk_convert_data would give for these bytes, without writing
// anything: 0 when the type's layout fits the length.
int velk_check_data(const void* src, uint32_t dtype, int64_t len);

// ----------------------------------------------------------- data types -----

enum VELK_DATA_KIND {
    VELK_KIND_UNKNOWN = 0,
    VELK_KIND_SLOW,        // update, BOR, EOR (upd_data_block)
    VELK_KIND_ENV,         // environment block (env_data_block)
    VELK_KIND_ENV_DICT,    // environment dictionary block
    VELK_KIND_SPECTRUM,    // plain samples, member after member
    VELK_KIND_IMAGE,       // velk_image_frame_head + pixel bytes
    VELK_KIND_IMAGE_EXT,   // velk_image_ext_frame_head + pixel bytes
    VELK_KIND_NAME_VALUE,  // velk_name_value_block
    VELK_KIND_EQDATA,      // 32-bit words
    VELK_KIND_ROI,         // velk_roi_head + float32 samples
    VELK_KIND_GENERIC,     // velk_generic_spect_head + groups of samples
};

struct velk_data_type_info {
    int code;
    const char* name;
    int kind;          // VELK_DATA_KIND
    int elem_size;     // bytes per sample (spectra); 0 where not applicable
    int channels;      // members in a block of this type (1 for single channels)
    int single_type;   // device blocks: the type of one member; else the type itself
};

// The table entry of a type code (low 16 bits of dtype), or null if unknown.
const velk_data_type_info* velk_data_type(uint32_t dtype);
// The type code of a name ("SPECT_FLOAT", ...) or a decimal code; -1 if neither.
int velk_data_type_by_name(const char* name);

// Number of channels in a block of type `dtype`. With a channel header whose
// data follow it, a generic spectrum answers its group count; without, the
// type's fixed count. At least 1 for known types, 0 for unknown ones.
int get_channel_number(uint32_t dtype, const velk_serv_block_subhead_2010* header);
int get_channel_number_2009(uint32_t dtype, const velk_serv_block_subhead* header);

// Extracts member `sub` of a host-order channel block (header + data) into a
// new malloc block named "NAME:SUB", with the single channel's type and
// ldata. false on success (*out set; null when there is nothing to extract);
// true when `sub` is out of range or the block does not fit its type.
// `device_to_one_channel` and `_2009` take legacy blocks (44-byte header).
bool device_to_one_channel(const velk_serv_block_subhead* blk, int sub, void* reserved1, void* reserved2,
                           velk_serv_block_subhead** out);
bool device_to_one_channel_2009(const velk_serv_block_subhead* blk, int sub, void* reserved1, void* reserved2,
                                velk_serv_block_subhead** out);
bool device_to_one_channel_2010(const velk_serv_block_subhead_2010* blk, int sub, void* reserved1,
                                void* reserved2, velk_serv_block_subhead_2010** out);
// As the three above (which extract alike), with the new block taken from
// alloc(ctx, size) instead of malloc: a decoder carves it where the entry's
// blocks live instead of copying it there. A null from alloc fails (true).
using velk_member_alloc = void* (*)(void* ctx, size_t size);
bool device_to_one_channel_into(const velk_serv_block_subhead* blk, int sub, velk_member_alloc alloc, void* ctx,
                                velk_serv_block_subhead** out);
bool device_to_one_channel_into(const velk_serv_block_subhead_2010* blk, int sub, velk_member_alloc alloc, void* ctx,
                                velk_serv_block_subhead_2010** out);

// ---------------------------------------------------------- event types -----

const char* event_name_itoa(int event_type);   // never null
int get_event_struct_type(int event_type);     // VELK_EV_STRUCT_TYPE
bool is_slow_event(int event_type);            // update-class event types

// ----------------------------------------------------------------- time -----

bool velk_time_stamp_eq(const time_stamp* a, const time_stamp* b);
// True when a and b are equal within `tolerance_us`; *order < 0 when a lies
// before b beyond the tolerance, 0 within, > 0 after; *dist = |a - b| in µs.
bool velk_time_stamp_eq(const time_stamp* a, const time_stamp* b, double tolerance_us, int* order,
                        double* dist = nullptr);
// Event number that the facility's 10 Hz clock gives to a time.
uint32_t velk_get_event_id(const time_stamp* t);

// ---------------------------------------------------------------- dumps -----
// All print on `out`, or standard output when it is null.

void dump_event_header_(const velk_eventheader* h);
void dump_event_header_2024_(const velk_eventheader_2024* h);
void dump_event_subheader(FILE* out, const velk_serv_block_head* h);
void dump_event_subheader_2010(FILE* out, const velk_serv_block_head_2010* h);
void dump_event_subheader_2024(FILE* out, const velk_serv_block_head_2024* h);
void dump_event_chanhead(const velk_serv_block_subhead* h);
void dump_event_chanhead_2010(const velk_serv_block_subhead_2010* h);
// Prints the data of a host-order channel block; `first`/`count` select
// samples (count 0: a short summary).
void print_data_type_2010(const velk_serv_block_subhead_2010* h, int first, int count);
void print_velk_zip_header(const velk_zip_header* z);

// A loaded channel dictionary: a head line, then one line per entry. The
// legacy dictionary has its own overload; the untyped one takes a 2010
// dictionary.
void print_velk_channel_dictionary_table(const velk_chan_dictionary_table* t);
void print_velk_channel_dictionary_table(const void* t);
void print_velk_channel_dictionary_table_2024(const velk_chan_dictionary_table_2024* t);
// One event-type entry of a loaded event index table (head and event list,
// bounded by the entry's length). The untyped overload takes a 2010 entry.
void print_velk_event_index_table(const velk_event_index_entry* e);
void print_velk_event_index_table(const void* e);
void print_velk_event_index_table_2024(const velk_event_index_entry_2024* e);
