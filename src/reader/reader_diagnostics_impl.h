// The reader's diagnostics: its files and channels, and the one-file
// queries and prints, which load a file into the reader's own table set.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "eit_walk.h"
#include "event_util.h"
#include "message_out.h"
#include "path_search.h"
#include "reader_impl.h"
#include "reader_seams.h"
#include "reader_table_facts.h"
#include "reader_texts.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_slicer_t.h"

// Prints the reader's file and channel lists, and answers questions about one named file without
// changing the file list. Each one-file operation goes through load_one_file, which clears the
// reader's own table set, places the path and loads the tables; the callers then read the
// dictionary or the event index from that set. After a successful query the tables stay loaded, so
// get_channel_name can read them afterwards. The channel dumps add a channel reader of their own,
// which dump_channel starts, waits for, prints from and deletes. While a slicer exists, these
// loads are refused with VELK_DAQ_READER_NOT_ALLOWED.
template <class G>
void velk_daq_reader_t<G>::print_files() const {
    velk_msg::out(velk_msg::info, "========== READER files ==============\n");
    // Numbers are printed from 1, while get_file_name counts from 0: the file shown as [1] is
    // get_file_name(0).
    for (size_t n = 0; n < files.size(); ++n) {
        if constexpr (G::is_legacy)
            velk_msg::out(velk_msg::info, "[%zu] %s\n", n + 1, files[n].c_str());
        else
            velk_msg::out(velk_msg::info, "[%d] %s\n", int(n + 1), files[n].c_str());
    }
    velk_msg::out(velk_msg::info, "========== READER files END ==========\n");
}

template <class G>
void velk_daq_reader_t<G>::print_channels() const {
    velk_msg::out(velk_msg::info, "========== READER channels ==============\n");
    for (size_t n = 0; n < results.size(); ++n) {
        const auto& c = results[n]->chan;
        // Both forms end in a tab, not a newline: the params call below completes the same output
        // line.
        if (c.nname[0] != '\0')
            velk_msg::out(velk_msg::info, "[%d] %s:%d -> %s\t", int(n + 1), c.name, c.subchan, c.nname);
        else
            velk_msg::out(velk_msg::info, "[%d] %s:%d\t", int(n + 1), c.name, c.subchan);
        const velk_chan_prms& p = c.prms;
        if constexpr (G::is_legacy)
            velk_msg::out(velk_msg::info, "params:\tstart:%d\tsamples:%d\tinc:%d\tfunc:0x%x\n", p.start, p.length,
                          p.inc, p.func);
        else
            velk_msg::out(velk_msg::info, 
                          "params:\tstart:%d\tsamples:%d\tinc:%d\ttstart:%f\ttsamples:%f\ttinc:%f\tfunc:0x%x\n",
                          p.start, p.length, p.inc, p.tstart, p.tlength, p.tinc, p.func);
    }
    velk_msg::out(velk_msg::info, "========== READER channels END ==========\n");
}

// What the file could not give goes into the account: a path refused as
// not closed yet, tables that do not load.
template <class G>
int velk_reader_detail::reader_impl<G>::load_one_file(const char* fl, int d_mode,
                                                      const std::vector<std::string>* filter) {
    // The previous query's tables are cleaned up before the slicer check, so even a refused call
    // drops them.
    r_.get_tables.clean_up();
    if (r_.slicer != nullptr) return r_.set_error(VELK_DAQ_READER_NOT_ALLOWED);
    std::string path;
    auto place = placement();
    std::vector<std::string> recent;
    // The placement notes in recent the paths it turned away as not closed yet. They become
    // refused files in the account only when the placement as a whole fails; when it returns 0 the
    // list is dropped.
    place.note_not_closed_in(&recent);
    const int placed = r_.set_error(place.place(fl, &path));
    if (placed != 0) {
        refuse_not_closed(recent);
        return placed;
    }
    const int rc = r_.get_tables.get_all_tables(path, d_mode, filter);
    if (rc != 0) {
        // The loader's own code survives only in the account, where reason_text puts it into
        // words; the caller gets VELK_DAQ_READER_NO_DATA whatever the load failed on. The -1
        // stands for no request index.
        losses.add(velk_loss::kind::file_unreadable, path, -1, rc, 0);
        return r_.set_error(VELK_DAQ_READER_NO_DATA);
    }
    return 0;
}

// The loaded dictionary's entries into *num, with the query's codes.
template <class G>
int velk_reader_detail::reader_impl<G>::loaded_dictionary_size(int* num) {
    // A result of -1 is kept apart from an empty dictionary: -1 gives INTERN_ERROR, 0 gives
    // NO_DATA, and in both cases *num stays as it was. With 12 entries, *num becomes 12 and the
    // code is OK.
    const int64_t n = reader_table_facts<G>::entries(r_.get_tables.get_cdt_table());
    if (n == -1) return r_.set_error(VELK_DAQ_READER_INTERN_ERROR);
    if (n <= 0) return r_.set_error(VELK_DAQ_READER_NO_DATA);
    *num = int(n);
    return r_.set_error(VELK_DAQ_READER_OK);
}

// The reader's own channel list goes to the loader as the filter, so the count is that of the
// dictionary as loaded under that list. The tables stay loaded for the callers below, which read
// them right after this returns 0.
template <class G>
int velk_daq_reader_t<G>::get_number_of_channels(const char* fl, int* num, int d_mode) {
    if (fl == nullptr || *fl == '\0' || num == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    const int r = impl->load_one_file(fl, d_mode, &chans);
    return r != 0 ? r : impl->loaded_dictionary_size(num);
}

template <class G>
void velk_daq_reader_t<G>::print_all_channels(const char* fl) {
    int n = 0;
    // Nothing is printed on failure; the failed query has already recorded its code through
    // set_error.
    if (get_number_of_channels(fl, &n, 0) != 0) return;
    const auto* cdt = get_tables.get_cdt_table();
    // The discarded branches are not instantiated, so each generation's table pointer meets only
    // its own print function.
    if constexpr (G::is_2024)
        print_velk_channel_dictionary_table_2024(cdt);
    else if constexpr (G::is_2010)
        print_velk_channel_dictionary_table(static_cast<const void*>(cdt));
    else
        print_velk_channel_dictionary_table(cdt);
}

// Joins the descriptor list with the dictionary by channel name and appends the matches to vc,
// which is not cleared first. The pointers are those held in the table set's list, not copies. A
// descriptor without a dictionary entry is left out, and the call still returns OK.
template <class G>
int velk_daq_reader_t<G>::fill_chan_descr(const char* fl, std::vector<chan_descr_2010*>* vc) {
    if (fl == nullptr || *fl == '\0' || vc == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    int n = 0;
    const int r = get_number_of_channels(fl, &n, 1);
    if (r != 0) return r;
    const std::vector<chan_descr_2010*>* list = get_tables.get_descr_list();
    if (list->empty()) return set_error(VELK_DAQ_READER_NO_DATA);
    // n was counted on this same load, so the index below stays inside channel_entry.
    const auto* cdt = get_tables.get_cdt_table();
    for (chan_descr_2010* d : *list) {
        for (int i = 0; i < n; ++i) {
            const auto& e = cdt->channel_entry[i];
            // Both names may fill their fields.
            if (strncmp(e.chan_name, d->daq_name, std::min(sizeof e.chan_name, sizeof d->daq_name)) != 0) continue;
            // The first dictionary entry of that name decides the count; going on after it could
            // push the same descriptor twice.
            d->count = e.count;
            vc->push_back(d);
            break;
        }
    }
    return set_error(VELK_DAQ_READER_OK);
}

// A negative tp prints the whole index; otherwise only entries of that event type are printed.
// With tp 1, entries of type 2 are skipped, and if no entry matches, nothing is printed and the
// result is still OK.
template <class G>
int velk_daq_reader_t<G>::print_event_index_table(const char* fl, int tp) {
    if (fl == nullptr || *fl == '\0') return set_error(VELK_DAQ_READER_INV_PARAM);
    const int r = impl->load_one_file(fl, 0, nullptr);
    if (r != 0) return r;
    const auto* eit = get_tables.get_eit_table();
    if (eit == nullptr) {
        velk_msg::out(velk_msg::error, "No event index table\n");
        return set_error(VELK_DAQ_READER_INTERN_ERROR);
    }
    // The pattern is checked before any count in the table is used, since the counts and entries
    // mean nothing under another pattern.
    if (uint64_t(eit->pattern) != reader_table_facts<G>::eit_pattern) {
        velk_msg::out(velk_msg::error, "Wrong pattern for index table\n");
        return set_error(VELK_DAQ_READER_INTERN_ERROR);
    }
    if (eit->nevent_types == 0) {
        velk_msg::out(velk_msg::error, "No events in event index table\n");
        return set_error(VELK_DAQ_READER_NO_DATA);
    }
    velk_for_each_eit_entry(eit, [&](const auto& head) {
        if (tp >= 0 && int64_t(head.event_type) != tp) return;
        // The head starts its entry.
        const auto* e = reinterpret_cast<const std::remove_reference_t<decltype(eit->event_index_entry[0])>*>(&head);
        if constexpr (G::is_2024)
            print_velk_event_index_table_2024(e);
        else if constexpr (G::is_2010)
            print_velk_event_index_table(static_cast<const void*>(e));
        else
            print_velk_event_index_table(e);
    });
    return set_error(VELK_DAQ_READER_OK);
}

namespace velk_reader_detail {

// Starts the dump's channel reader and waits until it has decoded; its
// start status when it did not start (it is cleaned and deleted by the
// caller either way).
template <class R>
int start_dump_reader(R* rc, const char* cls, const char* name) {
    pthread_mutex_t* mx = nullptr;
    pthread_cond_t* cond = nullptr;
    int* cnt = nullptr;
    // The three pointers are filled by start and used only after it has returned 0.
    if (const int st = rc->start(&mx, &cond, &cnt); st != 0) {
        velk_msg::out(velk_msg::error, "%s::print_channel_event_headers() failed to initialize channel: %s\n", cls,
                      name);
        return st;
    }
    // The count is tested under the mutex, so a decode that ends before the wait begins is not
    // missed, and the loop absorbs spurious wake-ups. Setting it back to 0 consumes the signal.
    pthread_mutex_lock(mx);
    while (*cnt == 0) pthread_cond_wait(cond, mx);
    *cnt = 0;
    pthread_mutex_unlock(mx);
    return 0;
}

}  // namespace velk_reader_detail

// Loads fl with a one-name channel list of its own (the reader's `chans`
// stays as it is: it runs parallel to the result entries), decodes the
// channel with a channel reader of its own and prints through `print`.
template <class G>
void velk_reader_detail::reader_impl<G>::dump_channel(const char* fl, const char* name, void (read_chan_t::*print)()) {
    const std::string cls = std::string(reader_texts<G>::cls) + "::print_channel_event_headers()";
    if (fl == nullptr || *fl == '\0' || name == nullptr) {
        velk_msg::out(velk_msg::error, "%s check input parameters\n", cls.c_str());
        return;
    }
    const std::vector<std::string> one{name};
    const int r = load_one_file(fl, 0, &one);
    // VELK_DAQ_READER_NO_DATA, which load_one_file gives when the tables do not load, goes on to
    // the channel message below; the codes caught here come from the placement or the slicer
    // check.
    if (r != 0 && r != VELK_DAQ_READER_NO_DATA) {
        velk_msg::out(velk_msg::error, "%s check if file: %s accesible\n", cls.c_str(), fl);
        return;
    }
    // The list load takes a name the dictionary lacks: look it up.
    typename G::cdt_entry* entry = nullptr;
    // Testing r first means the dictionary is searched only after a good load. The entry found
    // here later supplies the event count if the channel does not open.
    if (r != 0 || velk_find_channel(r_.get_tables.get_cdt_table(), name, &entry) < 0) {
        velk_msg::out(velk_msg::error, "%s channel: %s not found in file: %s\n", cls.c_str(), name, fl);
        return;
    }
    // The channel reader works on the reader's own table set by address, so that set must stay
    // loaded until rc is deleted.
    read_chan_t* rc = new read_chan_t(&r_.get_tables, name, -1, nullptr);
    const int st = start_dump_reader(rc, reader_texts<G>::cls, name);
    if (st == 0) (rc->*print)();
    // The losses are read from rc, so this comes before clean and delete. A reader that did not
    // start takes the same path; only the print is skipped.
    note_dump_losses(rc, name, st, entry);
    rc->clean();
    delete rc;
}

// The dumped channel's events that could not be read: its basket did not
// open (the dictionary's count), or events failed the decode checks.
template <class G>
void velk_reader_detail::reader_impl<G>::note_dump_losses(read_chan_t* rc, const char* name, int st,
                                                          const typename G::cdt_entry* entry) {
    const std::string& file = r_.get_tables.get_file_name();
    if (st != 0) {
        // A dictionary count of 250 is recorded as 250 lost events. A missing entry or a count of
        // zero or less gives 0, which keeps a negative count from becoming a huge unsigned one.
        const uint64_t count = entry != nullptr && entry->count > 0 ? uint64_t(entry->count) : 0;
        losses.add(velk_loss::kind::channel_unreadable, file, -1, st, count, name);
        return;
    }
    const int n = rc->get_undecoded();
    if (n > 0) losses.add(velk_loss::kind::events_skipped, file, -1, 0, uint64_t(n), name);
}

// This dump and the three after it exist only outside the legacy generation and differ just in the
// channel reader's print method they pass on. They return nothing: failures show as messages, and
// in the account once a load or decode was tried.
template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
void velk_daq_reader_t<G>::print_channel_event_headers(const char* fl, const char* name) {
    impl->dump_channel(fl, name, &read_chan_t::print_event_headers);
}

template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
void velk_daq_reader_t<G>::print_channel_server_block_headers(const char* fl, const char* name) {
    impl->dump_channel(fl, name, &read_chan_t::print_server_block_headers);
}

template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
void velk_daq_reader_t<G>::print_channel_channel_headers(const char* fl, const char* name) {
    impl->dump_channel(fl, name, &read_chan_t::print_channel_headers);
}

template <class G>
template <class H, std::enable_if_t<!H::is_legacy, int>>
void velk_daq_reader_t<G>::print_channel_channel(const char* fl, const char* name) {
    impl->dump_channel(fl, name, &read_chan_t::print_channel);
}
