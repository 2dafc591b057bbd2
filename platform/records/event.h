// Records of the DAQ raw file and of the platform's event utilities, laid out
// bit for bit as the file format fixes them. In the file every numeric field
// is most significant byte first; these records describe the layout and, once
// converted (event_util.h), the host-order copies.
//
// Each record is pinned with static_assert on its size and field offsets, so a
// layout change cannot slip through a compiler or a platform difference.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the byte layout of the DAQ raw file's records for the legacy, 2010 and 2024 generations,
// along with the block heads and type codes found inside channel data. The reference table holds
// the positions of the index tables and baskets; the index tables in turn lead to event,
// server-block and channel headers, and a channel header's `dtype` says which data record comes
// next. Where 2010 kept the legacy layout, its name is an alias, so the types are identical and
// only the stored pattern tells them apart. An array of one element closing a table or basket
// stands for a run of entries whose real extent comes from a length or count field. The one
// computation here is the addition of time stamps.
#define VELK_LAYOUT(T, size) static_assert(sizeof(T) == (size), #T " size")
// Size alone would miss a reordering: swapping `timeup` and `timelow` keeps time_stamp at 8 bytes,
// but the offset check on `timelow` then fails. The stringized arguments name the record and field
// in the compiler's message.
#define VELK_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "." #field " offset")

// ---------------------------------------------------------------- time -----

struct time_stamp {
    uint32_t timeup;   // seconds since the Unix epoch; 0 stands for an absent time
    uint32_t timelow;  // microseconds, 0 to 999999
};
VELK_LAYOUT(time_stamp, 8);
VELK_AT(time_stamp, timelow, 4);

// Adds two time stamps, carrying one second when the microseconds reach 10^6.
inline time_stamp velk_time_stamp_add(const time_stamp& a, const time_stamp& b) {
    time_stamp r;
    // With both inputs in range the sum is at most 1999998, so it cannot overflow 32 bits and a
    // single carry is enough. Example: {10, 700000} + {1, 400000} gives us = 1100000, hence {12,
    // 100000}. An input of 1000000 or more could leave `timelow` out of range.
    uint32_t us = a.timelow + b.timelow;
    // The seconds are unsigned and wrap modulo 2^32. A zero stamp gets no special treatment as an
    // absent time; it simply adds nothing.
    r.timeup = a.timeup + b.timeup + (us >= 1000000u ? 1u : 0u);
    r.timelow = us >= 1000000u ? us - 1000000u : us;
    return r;
}
inline time_stamp operator+(const time_stamp& a, const time_stamp& b) { return velk_time_stamp_add(a, b); }

// Event identifiers: legacy and 2010 carry 32-bit event numbers, 2024 64-bit.
struct velk_time_id {
    uint32_t event_number;
    time_stamp time;
};
VELK_LAYOUT(velk_time_id, 12);
VELK_AT(velk_time_id, time, 4);

// The wider number moves `time` from byte 4 to byte 8, so a legacy identifier cannot be
// reinterpreted as this one; it has to be copied field by field.
struct velk_time_id_2024 {
    uint64_t event_number;
    time_stamp time;
};
VELK_LAYOUT(velk_time_id_2024, 16);
VELK_AT(velk_time_id_2024, time, 8);

// ------------------------------------------------------- event records -----

struct velk_eventheader {  // legacy and 2010
    // Legacy and 2010 headers are identical in layout, so this value is the only thing in the
    // record that tells the two apart.
    uint32_t pattern;
    uint32_t event_length;
    uint32_t event_number;
    int32_t event_type;
    time_stamp event_time;
    uint32_t tmask;
    uint32_t status;
    uint32_t num_svr_block;
};
VELK_LAYOUT(velk_eventheader, 36);
VELK_AT(velk_eventheader, event_length, 4);
VELK_AT(velk_eventheader, event_number, 8);
VELK_AT(velk_eventheader, event_type, 12);
VELK_AT(velk_eventheader, event_time, 16);
VELK_AT(velk_eventheader, tmask, 24);
VELK_AT(velk_eventheader, status, 28);
VELK_AT(velk_eventheader, num_svr_block, 32);

// `event_type` comes before `event_length` here, which puts the 64-bit fields on 8-byte boundaries
// without a gap. The fields end at byte 44 and alignment rounds the record to 48, so consecutive
// headers are 48 bytes apart.
struct velk_eventheader_2024 {
    uint32_t pattern;
    int32_t event_type;
    // Signed, unlike the older header's length. A negative value compared with an unsigned byte
    // count turns into a huge one, so the sign has to be tested first.
    int64_t event_length;
    // The generation traits give `unfinished_event` as 0 for this header but as 0xffffffff for the
    // older ones, so a test for it must go through the traits and not a shared constant.
    uint64_t event_number;
    time_stamp event_time;
    uint32_t tmask;
    uint32_t status;
    uint32_t num_svr_block;
};
VELK_LAYOUT(velk_eventheader_2024, 48);
VELK_AT(velk_eventheader_2024, event_type, 4);
VELK_AT(velk_eventheader_2024, event_length, 8);
VELK_AT(velk_eventheader_2024, event_number, 16);
VELK_AT(velk_eventheader_2024, event_time, 24);
VELK_AT(velk_eventheader_2024, tmask, 32);
VELK_AT(velk_eventheader_2024, status, 36);
VELK_AT(velk_eventheader_2024, num_svr_block, 40);

struct velk_serv_block_head {  // legacy
    time_stamp time;
    int32_t ltotal;
    int32_t mpulse;
    // The name's width is what separates the legacy head from the 2010 one: 48 characters put
    // `tmask` at byte 64, 256 put it at 272. Code that reads the fields after the name must know
    // the generation first.
    char server[48];
    uint32_t tmask;
    uint32_t status;
    uint32_t nchan;
};
VELK_LAYOUT(velk_serv_block_head, 76);
VELK_AT(velk_serv_block_head, ltotal, 8);
VELK_AT(velk_serv_block_head, mpulse, 12);
VELK_AT(velk_serv_block_head, server, 16);
VELK_AT(velk_serv_block_head, tmask, 64);
VELK_AT(velk_serv_block_head, status, 68);
VELK_AT(velk_serv_block_head, nchan, 72);

// Same field order as the legacy head, with only the name widened; 16 + 256 + 12 gives 284 bytes.
struct velk_serv_block_head_2010 {
    time_stamp time;
    int32_t ltotal;
    int32_t mpulse;
    char server[256];
    uint32_t tmask;
    uint32_t status;
    uint32_t nchan;
};
VELK_LAYOUT(velk_serv_block_head_2010, 284);
VELK_AT(velk_serv_block_head_2010, server, 16);
VELK_AT(velk_serv_block_head_2010, tmask, 272);
VELK_AT(velk_serv_block_head_2010, status, 276);
VELK_AT(velk_serv_block_head_2010, nchan, 280);

// This head opens with a pattern of its own, and the time stamp moves behind the 64-bit fields.
// The last field ends at byte 300 and alignment rounds the size to 304, which is the step from one
// head to the next in an array.
struct velk_serv_block_head_2024 {
    uint64_t pattern;
    int64_t ltotal;
    int64_t mpulse;
    time_stamp time;
    char server[256];
    uint32_t tmask;
    uint32_t status;
    uint32_t nchan;
};
VELK_LAYOUT(velk_serv_block_head_2024, 304);
VELK_AT(velk_serv_block_head_2024, ltotal, 8);
VELK_AT(velk_serv_block_head_2024, mpulse, 16);
VELK_AT(velk_serv_block_head_2024, time, 24);
VELK_AT(velk_serv_block_head_2024, server, 32);
VELK_AT(velk_serv_block_head_2024, tmask, 288);
VELK_AT(velk_serv_block_head_2024, status, 292);
VELK_AT(velk_serv_block_head_2024, nchan, 296);

// Channel headers. `ldata` counts the header plus its data.
struct velk_serv_block_subhead {  // legacy
    char chname[32];
    uint32_t dtype;
    uint32_t error;
    // Data bytes are `ldata` minus the header size: with 100 here, 56 bytes follow the 44-byte
    // header. The field is unsigned, so a value below 44 must be caught before the subtraction or
    // the result wraps to nearly 4 GiB.
    uint32_t ldata;
};
VELK_LAYOUT(velk_serv_block_subhead, 44);
VELK_AT(velk_serv_block_subhead, dtype, 32);
VELK_AT(velk_serv_block_subhead, error, 36);
VELK_AT(velk_serv_block_subhead, ldata, 40);

// At 268 bytes the header is a multiple of 4 but not of 8. If it starts on an 8-byte boundary, the
// data behind it do not, so 64-bit samples may need an unaligned read.
struct velk_serv_block_subhead_2010 {  // 2010 and 2024
    char chname[256];
    uint32_t dtype;
    uint32_t error;
    uint32_t ldata;
};
VELK_LAYOUT(velk_serv_block_subhead_2010, 268);
VELK_AT(velk_serv_block_subhead_2010, dtype, 256);
VELK_AT(velk_serv_block_subhead_2010, error, 260);
VELK_AT(velk_serv_block_subhead_2010, ldata, 264);

// Bit 30 of a channel header's `error`: the data are compressed and preceded
// by a velk_zip_header.
constexpr uint32_t VELK_CHAN_ZIP_FLAG = 0x40000000u;

// Sits between the channel header and the compressed bytes. `orig_length` sizes the output buffer
// and `zipp_length` bounds the input; neither includes these 12 bytes.
struct velk_zip_header {
    uint32_t zip_flags;    // bit 0: zlib, else bit 1: LZO1X
    uint32_t orig_length;  // bytes after decompression
    uint32_t zipp_length;  // compressed bytes that follow
};
VELK_LAYOUT(velk_zip_header, 12);
VELK_AT(velk_zip_header, orig_length, 4);
VELK_AT(velk_zip_header, zipp_length, 8);

// Test this bit before the LZO one: it takes precedence, so flags of 3 mean zlib.
constexpr uint32_t VELK_ZIP_FLAG_ZLIB = 1u;
constexpr uint32_t VELK_ZIP_FLAG_LZO = 2u;

// -------------------------------------------------------------- baskets -----
// A basket head's `length` counts the whole basket, head included.

struct velk_event_header_basket {
    uint32_t pattern;
    uint32_t length;
    // First of a packed run of headers. The basket head is the 8 bytes before it, so three headers
    // give a `length` of 8 + 3 * 36 = 116 and the count is (length - 8) / 36. sizeof the basket
    // already includes one header and must not be used as the head size.
    velk_eventheader evhead_entry[1];
};
VELK_LAYOUT(velk_event_header_basket, 44);
VELK_AT(velk_event_header_basket, evhead_entry, 8);
using velk_event_header_basket_2010 = velk_event_header_basket;

// Pattern and length widen to 64 bits, so the head takes 16 bytes: three headers give 16 + 3 * 48
// = 160.
struct velk_event_header_basket_2024 {
    uint64_t pattern;
    uint64_t length;
    velk_eventheader_2024 evhead_entry[1];
};
VELK_LAYOUT(velk_event_header_basket_2024, 64);
VELK_AT(velk_event_header_basket_2024, evhead_entry, 16);

struct velk_server_block_basket {
    uint32_t pattern;
    uint32_t length;
    // Two legacy blocks give a `length` of 8 + 2 * 76 = 160; the 2010 basket needs 8 + 2 * 284 =
    // 576 for the same two.
    velk_serv_block_head sbhead_entry[1];
};
VELK_LAYOUT(velk_server_block_basket, 84);
VELK_AT(velk_server_block_basket, sbhead_entry, 8);

struct velk_server_block_basket_2010 {
    uint32_t pattern;
    uint32_t length;
    velk_serv_block_head_2010 sbhead_entry[1];
};
VELK_LAYOUT(velk_server_block_basket_2010, 292);
VELK_AT(velk_server_block_basket_2010, sbhead_entry, 8);

struct velk_server_block_basket_2024 {
    uint64_t pattern;
    uint64_t length;
    velk_serv_block_head_2024 sbhead_entry[1];
};
VELK_LAYOUT(velk_server_block_basket_2024, 320);
VELK_AT(velk_server_block_basket_2024, sbhead_entry, 16);

struct velk_channel_basket {
    uint32_t pattern;
    uint32_t length;
    // Only element 0 may be reached by index. A channel header's `ldata` covers its data as well,
    // so sbhead_entry[1] would be just 44 bytes on, wherever the data end.
    velk_serv_block_subhead sbhead_entry[1];
};
VELK_LAYOUT(velk_channel_basket, 52);
VELK_AT(velk_channel_basket, sbhead_entry, 8);

struct velk_channel_basket_2010 {
    uint32_t pattern;
    uint32_t length;
    velk_serv_block_subhead_2010 sbhead_entry[1];
};
VELK_LAYOUT(velk_channel_basket_2010, 276);
VELK_AT(velk_channel_basket_2010, sbhead_entry, 8);

// 16 + 268 is 284, rounded up to 288 by the 64-bit head. Subtracting the entry size from sizeof
// would therefore give 20, not the true head size of 16; use the offset of `sbhead_entry`.
struct velk_channel_basket_2024 {
    uint64_t pattern;
    uint64_t length;
    velk_serv_block_subhead_2010 sbhead_entry[1];
};
VELK_LAYOUT(velk_channel_basket_2024, 288);
VELK_AT(velk_channel_basket_2024, sbhead_entry, 16);

// ------------------------------------------------ event-channel pointers -----

struct velk_event_chan_ptr_entry {  // legacy and 2010: file offsets
    // The four offsets are 32 bits wide, which limits positions in legacy and 2010 files to
    // 0xffffffff, the `max_pos` of their traits.
    uint32_t evhd;
    uint32_t sbhd;
    uint32_t chhd;
    uint32_t data;
};
VELK_LAYOUT(velk_event_chan_ptr_entry, 16);
VELK_AT(velk_event_chan_ptr_entry, sbhd, 4);
VELK_AT(velk_event_chan_ptr_entry, chhd, 8);
VELK_AT(velk_event_chan_ptr_entry, data, 12);

// chptr holds `maxev` entries per column, column after column.
struct velk_event_chan_pointers_table {
    uint32_t pattern;
    uint32_t length;
    // The stride between columns, not the number of entries in the table. It makes this head 12
    // bytes, where the other tables have an 8-byte one.
    uint32_t maxev;
    // The entry of row r in column c is chptr[c * maxev + r]. With maxev = 100, row 5 of column 2
    // is index 205, at byte 12 + 205 * 16 = 3292 of the table. Compute the product in 64 bits,
    // since both factors come from 32-bit values.
    velk_event_chan_ptr_entry chptr[1];
};
VELK_LAYOUT(velk_event_chan_pointers_table, 28);
VELK_AT(velk_event_chan_pointers_table, maxev, 8);
VELK_AT(velk_event_chan_pointers_table, chptr, 12);

// Offsets are signed here, in line with the 2024 `max_pos` of 0x7fffffffffffffff; a negative one
// is no valid file position.
struct velk_event_chan_ptr_entry_2024 {
    int64_t evhd;
    int64_t sbhd;
    int64_t chhd;
    int64_t data;
};
VELK_LAYOUT(velk_event_chan_ptr_entry_2024, 32);
VELK_AT(velk_event_chan_ptr_entry_2024, data, 24);

// Three 64-bit words come before the entries, so row r of column c lies at byte 24 + (c * maxev +
// r) * 32.
struct velk_event_chan_pointers_table_2024 {
    uint64_t pattern;
    uint64_t length;
    uint64_t maxev;
    velk_event_chan_ptr_entry_2024 chptr[1];
};
VELK_LAYOUT(velk_event_chan_pointers_table_2024, 56);
VELK_AT(velk_event_chan_pointers_table_2024, maxev, 16);
VELK_AT(velk_event_chan_pointers_table_2024, chptr, 24);

// In memory: a decoded entry's four addresses (see velk_channel_entry_long).
struct velk_event_chan_ptr_long_entry {
    // These have the same size as the 2024 file entry but are addresses, not file offsets, so one
    // must not be copied over the other. They hold only while the memory they point into stays
    // allocated and in place.
    uint64_t evhd;
    uint64_t sbhd;
    uint64_t chhd;
    uint64_t data;
};
VELK_LAYOUT(velk_event_chan_ptr_long_entry, 32);

// ------------------------------------------------------- index tables -----

struct velk_file_reference_table {  // legacy and 2010
    uint32_t pattern;
    uint32_t length;
    uint32_t eit_pos_ref;
    // All 32 slots are stored however many are in use, so the fields behind them keep fixed
    // places: 12 + 32 * 4 puts `cdt_ref` at byte 140.
    uint32_t eite_pos_ref[32];
    uint32_t cdt_ref;
    uint32_t ecp_ref;
    uint32_t eidt_ref;
    uint32_t xcd_ref;
    uint32_t evhdb_ref;
    uint32_t srvbb_ref;
    uint32_t chanb_ref;
};
VELK_LAYOUT(velk_file_reference_table, 168);
VELK_AT(velk_file_reference_table, eit_pos_ref, 8);
VELK_AT(velk_file_reference_table, eite_pos_ref, 12);
VELK_AT(velk_file_reference_table, cdt_ref, 140);
VELK_AT(velk_file_reference_table, ecp_ref, 144);
VELK_AT(velk_file_reference_table, eidt_ref, 148);
VELK_AT(velk_file_reference_table, xcd_ref, 152);
VELK_AT(velk_file_reference_table, evhdb_ref, 156);
VELK_AT(velk_file_reference_table, srvbb_ref, 160);
VELK_AT(velk_file_reference_table, chanb_ref, 164);
using velk_file_reference_table_2010 = velk_file_reference_table;

// Same field order as the older table with every field widened to 64 bits: 42 fields make 336
// bytes. The positions are signed, while pattern and length stay unsigned.
struct velk_file_reference_table_2024 {
    uint64_t pattern;
    uint64_t length;
    int64_t eit_pos_ref;
    int64_t eite_pos_ref[32];
    int64_t cdt_ref;
    int64_t ecp_ref;
    int64_t eidt_ref;
    int64_t xcd_ref;
    int64_t evhdb_ref;
    int64_t srvbb_ref;
    int64_t chanb_ref;
};
VELK_LAYOUT(velk_file_reference_table_2024, 336);
VELK_AT(velk_file_reference_table_2024, eit_pos_ref, 16);
VELK_AT(velk_file_reference_table_2024, eite_pos_ref, 24);
VELK_AT(velk_file_reference_table_2024, cdt_ref, 280);
VELK_AT(velk_file_reference_table_2024, ecp_ref, 288);
VELK_AT(velk_file_reference_table_2024, eidt_ref, 296);
VELK_AT(velk_file_reference_table_2024, xcd_ref, 304);
VELK_AT(velk_file_reference_table_2024, evhdb_ref, 312);
VELK_AT(velk_file_reference_table_2024, srvbb_ref, 320);
VELK_AT(velk_file_reference_table_2024, chanb_ref, 328);

// Event index table: one entry per event type present; an entry is `length`
// bytes long (head included), so the next one starts `length` bytes further.
struct velk_event_index_entry_head {
    int32_t event_type;
    time_stamp event_time_first;
    time_stamp event_time_last;
    uint32_t event_number_first;
    uint32_t event_number_last;
    // With n events the entry takes 32 + 16 * n bytes, so 80 means three events. Check that it is
    // at least 32 before using it as a step: a zero would keep a walk over the entries on the same
    // spot for good.
    uint32_t length;
};
VELK_LAYOUT(velk_event_index_entry_head, 32);
VELK_AT(velk_event_index_entry_head, event_time_first, 4);
VELK_AT(velk_event_index_entry_head, event_time_last, 12);
VELK_AT(velk_event_index_entry_head, event_number_first, 20);
VELK_AT(velk_event_index_entry_head, event_number_last, 24);
VELK_AT(velk_event_index_entry_head, length, 28);
using velk_event_index_entry_head_2010 = velk_event_index_entry_head;

struct velk_event_info_entry {
    time_stamp time;
    uint32_t event_number;
    uint32_t offset;  // file position of the event header
};
VELK_LAYOUT(velk_event_info_entry, 16);
VELK_AT(velk_event_info_entry, event_number, 8);
VELK_AT(velk_event_info_entry, offset, 12);
using velk_event_info_entry_2010 = velk_event_info_entry;

struct velk_event_index_entry {
    velk_event_index_entry_head head;
    // One element per event of the entry's type, up to the entry's `length`. Only the first is
    // declared, which is why sizeof gives 48, the size of an entry with a single event.
    velk_event_info_entry event_info[1];
};
VELK_LAYOUT(velk_event_index_entry, 48);
VELK_AT(velk_event_index_entry, event_info, 32);
using velk_event_index_entry_2010 = velk_event_index_entry;

struct velk_event_index_table {
    uint32_t pattern;
    // A count of entries, where most other tables store a byte length. The table's size is known
    // only after walking them: two types with three events and one event take 8 + 80 + 48 = 136
    // bytes.
    uint32_t nevent_types;
    // Entries vary in length, so the second one is found by adding the first one's `length` to its
    // address; indexing [1] would always step 48 bytes.
    velk_event_index_entry event_index_entry[1];
};
VELK_LAYOUT(velk_event_index_table, 56);
VELK_AT(velk_event_index_table, event_index_entry, 8);
using velk_event_index_table_2010 = velk_event_index_table;

// The type widens to 64 bits along with the numbers and the length, which leaves no padding: 8 +
// 16 + 24 = 48. The two time stamps are still pairs of 32-bit values, so byte order has to be
// converted in runs of 8, 4 and 8 bytes, as `eit_head_runs` lists them.
struct velk_event_index_entry_head_2024 {
    int64_t event_type;
    time_stamp event_time_first;
    time_stamp event_time_last;
    uint64_t event_number_first;
    uint64_t event_number_last;
    uint64_t length;
};
VELK_LAYOUT(velk_event_index_entry_head_2024, 48);
VELK_AT(velk_event_index_entry_head_2024, event_time_first, 8);
VELK_AT(velk_event_index_entry_head_2024, event_time_last, 16);
VELK_AT(velk_event_index_entry_head_2024, event_number_first, 24);
VELK_AT(velk_event_index_entry_head_2024, event_number_last, 32);
VELK_AT(velk_event_index_entry_head_2024, length, 40);

struct velk_event_info_entry_2024 {
    time_stamp time;
    uint64_t event_number;
    uint64_t offset;
};
VELK_LAYOUT(velk_event_info_entry_2024, 24);
VELK_AT(velk_event_info_entry_2024, event_number, 8);
VELK_AT(velk_event_info_entry_2024, offset, 16);

// Both parts grow, so the length follows a different rule from the older entry: three events take
// 48 + 3 * 24 = 120 bytes.
struct velk_event_index_entry_2024 {
    velk_event_index_entry_head_2024 head;
    velk_event_info_entry_2024 event_info[1];
};
VELK_LAYOUT(velk_event_index_entry_2024, 72);

struct velk_event_index_table_2024 {
    uint64_t pattern;
    uint64_t nevent_types;
    velk_event_index_entry_2024 event_index_entry[1];
};
VELK_LAYOUT(velk_event_index_table_2024, 88);
VELK_AT(velk_event_index_table_2024, event_index_entry, 16);

// Channel dictionary.
struct velk_chan_dictionary_entry {
    uint32_t key;
    // Wider than the 32-character `chname` of the legacy channel header. Comparisons and copies
    // between the two have to be bounded by each field's own size.
    char chan_name[80];
    // Event types 1 and 4 give 0x12. The mask has room for types 0 to 31 only; shifting by a
    // larger type would be undefined.
    uint32_t ev_mask;     // bit t: the channel occurs in events of type t
    // Masking with 31 folds the 2010 block types onto their legacy counterparts: 33 & 31 is 1, so
    // VELK_UPD_BLOCK_2010 and VELK_UPD_BLOCK share bit 1. A set bit alone does not tell which of
    // the two occurred.
    uint32_t dtype_mask;  // bit (type & 31) for each sub-block type it carries
    int32_t count;        // number of events holding the channel
};
VELK_LAYOUT(velk_chan_dictionary_entry, 96);
VELK_AT(velk_chan_dictionary_entry, chan_name, 4);
VELK_AT(velk_chan_dictionary_entry, ev_mask, 84);
VELK_AT(velk_chan_dictionary_entry, dtype_mask, 88);
VELK_AT(velk_chan_dictionary_entry, count, 92);

struct velk_chan_dictionary_table {
    uint32_t pattern;
    // A length of 200 gives two entries. The field is unsigned, so anything below 8 must be ruled
    // out before the head is subtracted.
    uint32_t length;  // bytes, head included: (length - 8) / 96 entries
    velk_chan_dictionary_entry channel_entry[1];
};
VELK_LAYOUT(velk_chan_dictionary_table, 104);
VELK_AT(velk_chan_dictionary_table, channel_entry, 8);

// Only the name grows, from 80 to 256 characters. The 2024 table uses this same entry, so a change
// here affects two generations.
struct velk_chan_dictionary_entry_2010 {
    uint32_t key;
    char chan_name[256];
    uint32_t ev_mask;
    uint32_t dtype_mask;
    int32_t count;
};
VELK_LAYOUT(velk_chan_dictionary_entry_2010, 272);
VELK_AT(velk_chan_dictionary_entry_2010, chan_name, 4);
VELK_AT(velk_chan_dictionary_entry_2010, ev_mask, 260);
VELK_AT(velk_chan_dictionary_entry_2010, dtype_mask, 264);
VELK_AT(velk_chan_dictionary_entry_2010, count, 268);
using velk_chan_dictionary_entry_2024 = velk_chan_dictionary_entry_2010;

struct velk_chan_dictionary_table_2010 {
    uint32_t pattern;
    uint32_t length;  // (length - 8) / 272 entries
    velk_chan_dictionary_entry_2010 channel_entry[1];
};
VELK_LAYOUT(velk_chan_dictionary_table_2010, 280);
VELK_AT(velk_chan_dictionary_table_2010, channel_entry, 8);

// The entries keep their 32-bit fields; just the head is wider. Two entries make a length of 16 +
// 2 * 272 = 560, and the older formula with 8 would be wrong for it.
struct velk_chan_dictionary_table_2024 {
    uint64_t pattern;
    uint64_t length;  // (length - 16) / 272 entries
    velk_chan_dictionary_entry_2024 channel_entry[1];
};
VELK_LAYOUT(velk_chan_dictionary_table_2024, 288);
VELK_AT(velk_chan_dictionary_table_2024, channel_entry, 16);

// Environment index dictionary.
struct velk_env_dictionary_entry {
    // The entry is the same 8 bytes in every generation; only the table head in front of it
    // changes size.
    uint32_t key;
    int32_t index;
};
VELK_LAYOUT(velk_env_dictionary_entry, 8);

struct velk_env_dictionary_table {
    uint32_t pattern;
    uint32_t length;
    velk_env_dictionary_entry dictionary_entry[1];
};
VELK_LAYOUT(velk_env_dictionary_table, 16);
VELK_AT(velk_env_dictionary_table, dictionary_entry, 8);
using velk_env_dictionary_table_2010 = velk_env_dictionary_table;

// The first entry moves to byte 16 because of the wider head, so entry i is at byte 16 + 8 * i
// instead of 8 + 8 * i.
struct velk_env_dictionary_table_2024 {
    uint64_t pattern;
    uint64_t length;
    velk_env_dictionary_entry dictionary_entry[1];
};
VELK_LAYOUT(velk_env_dictionary_table_2024, 24);
VELK_AT(velk_env_dictionary_table_2024, dictionary_entry, 16);

// XML channel description.
struct velk_xml_chan_descr_header {
    uint32_t pattern;
    uint32_t length;  // head plus the NUL-terminated text
    // Text starts right behind the 8-byte head. "abc" with its NUL gives a length of 8 + 4 = 12.
    // sizeof the record is also 12, but that is one character plus padding and says nothing about
    // the text.
    char xml[1];
};
VELK_LAYOUT(velk_xml_chan_descr_header, 12);
VELK_AT(velk_xml_chan_descr_header, xml, 8);
using velk_xml_chan_descr_header_2010 = velk_xml_chan_descr_header;

// Here the text starts at byte 16 while sizeof is 24, so the head size has to come from the offset
// of `xml`. "abc" with its NUL gives a length of 20.
struct velk_xml_chan_descr_header_2024 {
    uint64_t pattern;
    uint64_t length;
    char xml[1];
};
VELK_LAYOUT(velk_xml_chan_descr_header_2024, 24);
VELK_AT(velk_xml_chan_descr_header_2024, xml, 16);

// ------------------------------------------------ slow-data records -----

struct velk_upd_data_block {  // legacy update, BOR and EOR data
    char upd_prop[80];
    int32_t upd_ch_status;
    time_stamp upd_ch_time;
    // A float is stored most significant byte first like the integers, so its four bytes need the
    // same reversal before the value can be used.
    float upd_ch_data;
};
VELK_LAYOUT(velk_upd_data_block, 96);
VELK_AT(velk_upd_data_block, upd_ch_status, 80);
VELK_AT(velk_upd_data_block, upd_ch_time, 84);
VELK_AT(velk_upd_data_block, upd_ch_data, 92);

// The 2024 traits name this block too. Its 272 bytes against the legacy 96 are the step between
// blocks, so the block type must be known before the data are divided into records.
struct velk_upd_data_block_2010 {
    char upd_prop[256];
    int32_t upd_ch_status;
    time_stamp upd_ch_time;
    float upd_ch_data;
};
VELK_LAYOUT(velk_upd_data_block_2010, 272);
VELK_AT(velk_upd_data_block_2010, upd_ch_status, 256);
VELK_AT(velk_upd_data_block_2010, upd_ch_time, 260);
VELK_AT(velk_upd_data_block_2010, upd_ch_data, 268);

// Identifies its channel by a 32-bit index where an update block spells out the whole property
// name, which is why it needs 20 bytes and not 96 or 272.
struct velk_env_data_block {
    int32_t env_ch_idx;
    int32_t env_ch_status;
    time_stamp env_ch_time;
    float env_ch_data;
};
VELK_LAYOUT(velk_env_data_block, 20);
VELK_AT(velk_env_data_block, env_ch_status, 4);
VELK_AT(velk_env_data_block, env_ch_time, 8);
VELK_AT(velk_env_data_block, env_ch_data, 16);
using velk_env_data_block_2010 = velk_env_data_block;

// ------------------------------------------------ fast-data records -----

struct velk_name_value_channel {
    char name[80];
    float value;
};
VELK_LAYOUT(velk_name_value_channel, 84);
VELK_AT(velk_name_value_channel, value, 80);

struct velk_name_value_block {
    int32_t id;
    char comment[80];
    // The block takes 88 + 84 * ndata bytes, so three values need 340. The count is signed; rule
    // out a negative one, and check the product against the channel's data size, before reading
    // `data`.
    int32_t ndata;
    velk_name_value_channel data[1];
};
VELK_LAYOUT(velk_name_value_block, 172);
VELK_AT(velk_name_value_block, comment, 4);
VELK_AT(velk_name_value_block, ndata, 84);
VELK_AT(velk_name_value_block, data, 88);

struct velk_image_frame_head {
    // 0x00640200 means x start 100 and width 512. Split it as an unsigned value: from a start of
    // 32768 on, the top bit is set, and a signed right shift would bring in the sign.
    int32_t w;    // x start << 16 | width
    int32_t h;    // y start << 16 | height
    // Two bytes per pixel with both steps 1 is 2 | 1 << 4 | 1 << 18 = 0x40012. The x step reaches
    // bit 31, so this too must be unsigned before it is shifted down, and a low nibble of 0 has to
    // be read as 1 before it is used as a size.
    int32_t bpp;  // bits 0-3 bytes per pixel (0 = 1), 4-17 y step, 18-31 x step
    int32_t compr;
    uint32_t frame;
    // Fills bytes 20 to 23 so that the 64-bit `event_nm` starts at 24. `pad1` does the same for
    // the end, rounding 36 to 40. Naming both keeps the gaps visible in the layout.
    uint32_t pad0;
    uint64_t event_nm;
    int32_t length;  // pixel bytes
    uint32_t pad1;
};
VELK_LAYOUT(velk_image_frame_head, 40);
VELK_AT(velk_image_frame_head, frame, 16);
VELK_AT(velk_image_frame_head, event_nm, 24);
VELK_AT(velk_image_frame_head, length, 32);

// Width, start and pixel format have fields of their own here instead of being packed as in
// velk_image_frame_head, so the decoding of `w`, `h` and `bpp` there does not apply. All 25 fields
// are 4 bytes wide, which makes 100 bytes without padding.
struct velk_image_ext_frame_head {
    int32_t width, height, aoi_width, aoi_height, x_start, y_start;
    int32_t bpp, ebitpp, hbin, vbin, source_format, image_format;
    uint32_t frame, event;
    float scale_x, scale_y, image_rotation, fspare2, fspare3, fspare4;
    int32_t image_flags, ispare2, ispare3, ispare4;
    int32_t length;
};
VELK_LAYOUT(velk_image_ext_frame_head, 100);
VELK_AT(velk_image_ext_frame_head, bpp, 24);
VELK_AT(velk_image_ext_frame_head, hbin, 32);
VELK_AT(velk_image_ext_frame_head, frame, 48);
VELK_AT(velk_image_ext_frame_head, event, 52);
VELK_AT(velk_image_ext_frame_head, scale_x, 56);
VELK_AT(velk_image_ext_frame_head, image_flags, 80);
VELK_AT(velk_image_ext_frame_head, length, 96);

// Region of interest (types 24 to 26): this head, then float32 samples.
struct velk_roi_head {
    // The order is start then extent for each axis, unlike the extended image head, which lists
    // sizes before starts. Copying between the two has to go field by field.
    int32_t roi_x;
    int32_t roi_width;
    int32_t roi_y;
    int32_t roi_height;
};
VELK_LAYOUT(velk_roi_head, 16);

// Generic spectrum (type 28): this head, then `groups` groups of `ndata`
// elements of the sub-block type `elem_type` (a single-channel spectrum type).
struct velk_generic_spect_head {
    float start;
    float inc;
    int32_t ndata;
    // Total elements are groups * ndata: 2 groups of 512 with element type 9 (double) fill 1024 *
    // 8 = 8192 bytes behind the 24-byte head. Both factors are signed 32-bit values from the file,
    // so check the signs and multiply in 64 bits.
    int32_t groups;
    int32_t groups_inc;
    int32_t elem_type;
};
VELK_LAYOUT(velk_generic_spect_head, 24);
VELK_AT(velk_generic_spect_head, ndata, 8);
VELK_AT(velk_generic_spect_head, elem_type, 20);

// Always 132 bytes: room for all 32 values is present whatever `mask` contains.
struct velk_spect_statistics_2010 {
    uint32_t mask;
    float val[32];
};
VELK_LAYOUT(velk_spect_statistics_2010, 132);

// ------------------------------------------------------- code tables -----

// Sub-block type codes (a channel header's `dtype`, low 16 bits).
enum VELK_SUBBLOCK_TYPE {
    // These numbers are stored in files, so an existing code must keep its value. Mask `dtype` to
    // its low 16 bits before comparing, or anything in the upper half would hide a match.
    VELK_UPD_BLOCK = 1,
    VELK_ENV_DICT_BLOCK = 2,
    VELK_ENV_BLOCK = 3,
    VELK_BOR_BLOCK = 4,
    VELK_EOR_BLOCK = 5,
    // Codes 6 to 12 are the single-channel spectra, one per sample type, and so the values to
    // expect in a generic spectrum's `elem_type`. The code fixes the bytes per sample: 4 for
    // float, 8 for double.
    VELK_BLOCK_SPECT_FLOAT = 6,
    VELK_BLOCK_SPECT_INT16 = 7,
    VELK_BLOCK_SPECT_INT32 = 8,
    VELK_BLOCK_SPECT_DOUBLE = 9,
    VELK_BLOCK_SPECT_UINT8 = 10,
    VELK_BLOCK_SPECT_UINT16 = 11,
    VELK_BLOCK_SPECT_INT64 = 12,
    VELK_BLOCK_IMAGE = 13,
    VELK_BLOCK_DEV_FLOAT_2 = 14,
    VELK_BLOCK_DEV_FLOAT_4 = 15,
    VELK_BLOCK_DEV_FLOAT_8 = 16,
    VELK_BLOCK_DEV_INT16_2 = 17,
    VELK_BLOCK_DEV_INT16_4 = 18,
    VELK_BLOCK_DEV_INT16_8 = 19,
    VELK_BLOCK_DEV_INT32_4 = 20,
    VELK_BLOCK_DEV_INT32_8 = 21,
    VELK_BLOCK_NAME_VALUE = 22,
    VELK_BLOCK_EQDATA = 23,
    // Three codes share one layout, velk_roi_head followed by float32 samples, so a decoder can
    // treat 24 to 26 as one case.
    VELK_BLOCK_IMG_ROI1 = 24,
    VELK_BLOCK_IMG_ROI2 = 25,
    VELK_BLOCK_IMG_ROI3 = 26,
    VELK_BLOCK_IMAGE_EXT = 27,
    VELK_BLOCK_GENERIC_SPECT = 28,
    // The 2010 variants are the legacy codes 1 to 5 plus 32, which is what makes them fall on the
    // same `dtype_mask` bits. The 2010 and 2024 traits both use the update, begin-of-run and
    // end-of-run codes from this group.
    VELK_UPD_BLOCK_2010 = 33,
    VELK_ENV_DICT_BLOCK_2010 = 34,
    VELK_ENV_BLOCK_2010 = 35,
    VELK_BOR_BLOCK_2010 = 36,
    VELK_EOR_BLOCK_2010 = 37,
};

// Event structure kinds (get_event_struct_type).
enum VELK_EV_STRUCT_TYPE {
    // Zero, so a zero-initialized kind reads as unknown. It is a different value from
    // VELK_EV_STRUCT_UNDEF, and a test for one does not cover the other.
    VELK_EV_STRUCT_UNKNOWN = 0,
    VELK_EV_STRUCT_LOCAL = 1,
    VELK_EV_STRUCT_GLOBAL = 2,
    VELK_EV_STRUCT_ML = 3,
    VELK_EV_STRUCT_UNDEF = 4,
};
