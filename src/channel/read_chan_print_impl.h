// Channel reader diagnostics, all on standard output.
#pragma once

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

#include "event_util.h"
#include "message_out.h"
#include "read_chan_impl.h"
#include "read_chan_texts.h"

// Prints what a reader knows about its channel, with wording and number formats taken from
// read_chan_texts<G>. The channel table entry, the description and the pointer columns come
// straight from the reader's own fields, without its mutex. The four block prints share
// print_entries, which walks the output entries under that mutex and hands the first block
// pointers of an entry to a small lambda that picks the dump. Nothing in print_entries waits for
// decoding to end, so a print made meanwhile shows a bare line for the entries still to come.
template <class G>
void velk_daq_read_chan_t<G>::print_cdt_entry() {
    if (cdt == nullptr) {
        velk_msg::out(velk_msg::error, "print_cdt_entry(): CDT is not initialized\n");
        return;
    }
    std::string names;
    // Bit b of the mask stands for event type b, so a mask of 5 (bits 0 and 2) lists two names
    // joined by one colon. A mask of 0 leaves the list empty.
    for (int b = 0; b < 32; ++b) {
        if ((cdt->ev_mask & (1u << b)) == 0) continue;
        if (!names.empty()) names += ':';
        names += event_name_itoa(b);
    }
    // Caps the list at 255 characters; the cut may fall inside a name.
    if (names.size() > 255) names.resize(255);
    // The length is bounded by the array's size because a name that fills chan_name has no
    // terminator, and reading it as a C string would run on into the next fields.
    const std::string name(cdt->chan_name, strnlen(cdt->chan_name, sizeof cdt->chan_name));
    velk_msg::out(velk_msg::info, "[%d]\tKey:%u\tChan:%s\tCount:%d\tEvents:%s\n", cdtl, cdt->key, name.c_str(),
                  cdt->count, names.c_str());
}

template <class G>
void velk_daq_read_chan_t<G>::print_time_limits() {
    time_id limit[2];
    // Fetches both ends in one call before anything is printed; limit[0] is the first event and
    // limit[1] the last.
    get_time_limits(&limit[0], &limit[1]);
    const char* label[2] = {"First", "Last "};
    for (int i = 0; i < 2; ++i) {
        // A subchan of -1 means the reader was not narrowed to a subchannel, so the number is left
        // out. Neither prefix ends its line; the text printed below does.
        if (subchan != -1) {
            velk_msg::out(velk_msg::info, "%s:%d %s: ", chan.c_str(), subchan, label[i]);
        } else {
            velk_msg::out(velk_msg::info, "%s %s: ", chan.c_str(), label[i]);
        }
        // A zero second count is taken as no time at all. recompute_window_locked leaves such a
        // zeroed window when no entry was decoded.
        if (limit[i].time.timeup == 0) {
            velk_msg::out(velk_msg::info, " Unknown\n");
            continue;
        }
        char when[64] = "";
        const time_t t = limit[i].time.timeup;
        // ctime_r ends its text with a newline, which would split the line before the
        // microseconds. Cutting at strcspn also works without one, as it then lands on the
        // existing terminator. The time shown is in the local zone.
        if (ctime_r(&t, when) != nullptr) when[strcspn(when, "\n")] = '\0';
        // The event number is passed unconverted, so the conversion in limit_line has to match the
        // width of event_number_t in this generation.
        velk_msg::out(velk_msg::info, read_chan_texts<G>::limit_line, limit[i].event_number, when,
                      limit[i].time.timelow);
    }
}

template <class G>
void velk_daq_read_chan_t<G>::print_chan_descr() {
    // An empty property name marks a description that was never filled in.
    if (descr.prop_name[0] == '\0') {
        velk_msg::out(velk_msg::info, "%s NO DESCRIPTION SET\n", chan.c_str());
        return;
    }
    // The printing function takes a list, so the reader's own descriptor is wrapped in a list of
    // one; the list holds a pointer, not a copy.
    std::vector<chan_descr_2010*> one{&descr};
    print_velk_chan_descr(&one);
}

template <class G>
void velk_daq_read_chan_t<G>::print_event_chan_pointers_entry() {
    using texts = read_chan_texts<G>;
    using word = typename texts::ecp_word;
    if (ecp_tab == nullptr || cdt == nullptr) return;
    // The base records are found from: legacy's mapping, the others' copy.
    const void* base = G::is_legacy ? static_cast<const void*>(chn_base) : static_cast<const void*>(chnb);
    // The base is cut to its low 32 bits to fit the %u in all three heads: 0x7f1200345000 prints
    // as 3428352. It serves to compare runs of output, not to find the address.
    velk_msg::out(velk_msg::info, texts::ecp_head, cdtl, static_cast<unsigned>(reinterpret_cast<uintptr_t>(base)));
    for (int n = 0; n < cdt->count; ++n) {
        const ecp_entry* p = get_data_table_pointer(n);
        // The first missing pointer ends the list, but the tail is still printed.
        if (p == nullptr) break;
        // The fields are shown as stored, whereas drop_pages_read passes chhd through
        // velk_file_pos before using it as a position. The cast to word makes the arguments agree
        // with ecp_item.
        velk_msg::out(velk_msg::info, texts::ecp_item, word(p->evhd), word(p->sbhd), word(p->chhd), word(p->data));
    }
    velk_msg::out(velk_msg::info, "\n%s\n", texts::ecp_tail);
}

// One line per entry (number and time) followed by the dump of one of its
// decoded blocks; entries not decoded get the line only.
template <class G>
template <class F>
void velk_read_chan_core<G>::print_entries(const char* head, const char* tail, F dump) {
    // In the legacy generation the whole body is discarded, so the null texts passed as head and
    // tail are never printed.
    if constexpr (!G::is_legacy) {
        if (r.ecp_tab == nullptr || r.cdt == nullptr || r.out == nullptr) return;
        velk_msg::out(velk_msg::info, "%s\n", head);
        {
            // publish writes entries under the same mutex, so no entry changes between its line
            // and its dump. The price is that workers with entries to publish wait until the whole
            // list is out.
            velk_read_chan_detail::locked l(&r.mx);
            for (int n = 0; n < r.out_total; ++n) {
                const channel_entry& e = r.out[n];
                // The signed cast matches the %d or %ld of entry_line; a 32-bit number 4294967295
                // therefore prints as -1 here, while limit_line prints it unsigned.
                velk_msg::out(velk_msg::info, read_chan_texts<G>::entry_line,
                              std::make_signed_t<event_number_t>(e.event_id.event_number), int(e.event_id.time.timeup),
                              int(e.event_id.time.timelow));
                dump(e.sbchdata[0]);
            }
        }
        velk_msg::out(velk_msg::info, "%s\n", tail);
    }
}

template <class G>
void velk_daq_read_chan_t<G>::print_event_headers() {
    using texts = read_chan_texts<G>;
    core->print_entries(texts::evh_head, texts::evh_tail, [](const velk_event_chan_ptr_long_entry& p) {
        // A zero pointer means there is no block to show, which leaves the entry with its number
        // line alone.
        if (p.evhd == 0) return;
        if constexpr (G::is_2024) {
            dump_event_header_2024_(reinterpret_cast<const velk_eventheader_2024*>(uintptr_t(p.evhd)));
        } else {
            dump_event_header_(reinterpret_cast<const velk_eventheader*>(uintptr_t(p.evhd)));
        }
    });
}

template <class G>
void velk_daq_read_chan_t<G>::print_server_block_headers() {
    using texts = read_chan_texts<G>;
    // The block header layout differs between 2010 and 2024, so the cast and the dump must change
    // together. The legacy instantiation gets neither branch.
    core->print_entries(texts::sbh_head, texts::sbh_tail, [](const velk_event_chan_ptr_long_entry& p) {
        if (p.sbhd == 0) return;
        if constexpr (G::is_2024) {
            dump_event_subheader_2024(nullptr, reinterpret_cast<const velk_serv_block_head_2024*>(uintptr_t(p.sbhd)));
        } else if constexpr (G::is_2010) {
            dump_event_subheader_2010(nullptr, reinterpret_cast<const velk_serv_block_head_2010*>(uintptr_t(p.sbhd)));
        }
    });
}

template <class G>
void velk_daq_read_chan_t<G>::print_channel_headers() {
    using texts = read_chan_texts<G>;
    // Both newer generations read chhd with the 2010 layout, so there is no split by generation as
    // there is for the block headers.
    core->print_entries(texts::chh_head, texts::chh_tail, [](const velk_event_chan_ptr_long_entry& p) {
        if (p.chhd != 0) dump_event_chanhead_2010(reinterpret_cast<const velk_serv_block_subhead_2010*>(uintptr_t(p.chhd)));
    });
}

template <class G>
void velk_daq_read_chan_t<G>::print_channel() {
    using texts = read_chan_texts<G>;
    // Starts from the channel header rather than from the data pointer, so an entry without chhd
    // shows no data.
    core->print_entries(texts::chan_head, texts::chan_tail, [](const velk_event_chan_ptr_long_entry& p) {
        if (p.chhd != 0) print_data_type_2010(reinterpret_cast<const velk_serv_block_subhead_2010*>(uintptr_t(p.chhd)), 0, 0);
    });
}
