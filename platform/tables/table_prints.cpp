// Readable prints of a loaded channel dictionary and of event index table
// entries (host order, as the table readers return them, lengths checked).
#include <cinttypes>
#include <cstring>

#include "event_util.h"
#include "message_out.h"

namespace {

// Head is the size of the pattern and length fields before the entries: 8 bytes for two 32-bit
// words, 16 for two 64-bit ones. It must match Table, or the entry count comes out wrong.
template <class Table, size_t Head>
void print_dictionary(const Table* t) {
    const uint64_t length = t->length;
    // The length includes the head. One shorter than the head would wrap in the unsigned
    // subtraction, so it counts as no entries.
    const uint64_t n = length >= Head ? (length - Head) / sizeof(t->channel_entry[0]) : 0;
    velk_msg::out(velk_msg::info, "CHANNEL DICTIONARY pattern:0x%" PRIx64 " length:%" PRIu64 " channels:%" PRIu64 "\n",
                  uint64_t(t->pattern), length, n);
    for (uint64_t i = 0; i < n; ++i) {
        const auto& e = t->channel_entry[i];
        // The name may fill its field without a NUL, so strnlen sets the precision and printing
        // stops at the field's end.
        velk_msg::out(velk_msg::info, "[%" PRIu64 "]\tkey:%u\tname:%.*s\tev_mask:0x%08x\tdtype_mask:0x%08x\tcount:%d\n",
                      i, e.key, int(strnlen(e.chan_name, sizeof e.chan_name)), e.chan_name, e.ev_mask, e.dtype_mask,
                      e.count);
    }
}

// One event type's entry: its head, then each event of its list.
template <class Entry>
void print_index_entry(const Entry* e) {
    const auto& h = e->head;
    const uint64_t length = h.length;
    // The length covers this entry's head and its events, so an entry of head size alone prints
    // just the summary line.
    const uint64_t n = length >= sizeof h ? (length - sizeof h) / sizeof(e->event_info[0]) : 0;
    // The low time word is padded to six digits, so 5 and 42 print as 5.000042. Numbers are
    // widened to 64 bits to let one format serve every layout.
    velk_msg::out(velk_msg::info,
                  "EVENT TYPE %d (%s) events:%" PRIu64 " numbers:%" PRIu64 "..%" PRIu64 " time:%u.%06u..%u.%06u\n",
                  int(h.event_type), event_name_itoa(int(h.event_type)), n, uint64_t(h.event_number_first),
                  uint64_t(h.event_number_last), h.event_time_first.timeup, h.event_time_first.timelow,
                  h.event_time_last.timeup, h.event_time_last.timelow);
    for (uint64_t i = 0; i < n; ++i) {
        const auto& ev = e->event_info[i];
        velk_msg::out(velk_msg::info, "  [%" PRIu64 "]\tevent:%" PRIu64 "\ttime:%u.%06u\toffset:%" PRIu64 "\n", i,
                      uint64_t(ev.event_number), ev.time.timeup, ev.time.timelow, uint64_t(ev.offset));
    }
}

}  // namespace

void print_velk_channel_dictionary_table(const velk_chan_dictionary_table* t) {
    if (t != nullptr) print_dictionary<velk_chan_dictionary_table, 8>(t);
}

// A pointer typed as the legacy table picks the overload above; other object pointers convert to
// void and are read in the 2010 layout. A legacy table must therefore not be passed as a void
// pointer.
void print_velk_channel_dictionary_table(const void* t) {
    if (t != nullptr) print_dictionary<velk_chan_dictionary_table_2010, 8>(static_cast<const velk_chan_dictionary_table_2010*>(t));
}

void print_velk_channel_dictionary_table_2024(const velk_chan_dictionary_table_2024* t) {
    if (t != nullptr) print_dictionary<velk_chan_dictionary_table_2024, 16>(t);
}

void print_velk_event_index_table(const velk_event_index_entry* e) {
    if (e != nullptr) print_index_entry(e);
}

// Takes the 2010 entry on the same terms as the dictionary overload for void pointers, with no
// check of the actual type.
void print_velk_event_index_table(const void* e) {
    if (e != nullptr) print_index_entry(static_cast<const velk_event_index_entry_2010*>(e));
}

// Needs no head size, unlike the dictionary print, since print_index_entry takes it from the type
// of the head field.
void print_velk_event_index_table_2024(const velk_event_index_entry_2024* e) {
    if (e != nullptr) print_index_entry(e);
}
