// What a walk passes over, noted where it happens: a file whose tables the
// worker could not load, a channel its file does not list or whose basket
// does not open there, and the events a channel's reader could not decode.
// The slicer goes on past each of them; the reader's account reads them.
#pragma once

#include "event_util.h"
#include "message_out.h"
#include "slicer_core.h"
#include "slicer_texts.h"
#include "velk_daq_slicer_t.h"

// The worker's load code of file f, 0 when its tables loaded or are not
// tried yet.
template <class G>
int velk_slicer_core<G>::load_code_of(int f) const {
    pthread_mutex_lock(&s.tmx);
    const int code = f >= 0 && size_t(f) < marks.load_code.size() ? marks.load_code[size_t(f)] : 0;
    pthread_mutex_unlock(&s.tmx);
    return code;
}

// Whether file f is one the walk passes over because its tables did not
// load (the worker said so when it met the file); noted once per file.
template <class G>
bool velk_slicer_core<G>::passes_over(int f) {
    const int code = load_code_of(f);
    if (code == 0) return false;
    losses.add(velk_loss::kind::file_unreadable, s.files[size_t(f)], -1, code, 0);
    return true;
}

// Channel i's reader could not start on its file with status st: the file
// does not list the channel (NOT_FOUND), or its basket does not open there
// (INTERN_ERROR), which costs the events the dictionary counts. Said once.
template <class G>
void velk_slicer_core<G>::note_start_failed(int i, int st) {
    if (account_start_failed(i, st))
        say_file_start_failed(i, st == VELK_DAQ_READ_CHAN_NOT_FOUND ? slicer_texts<G>::chan_missing
                                                                     : slicer_texts<G>::chan_skipped,
                              st);
}

// Into the account; true when the file and channel are new there.
template <class G>
bool velk_slicer_core<G>::account_start_failed(int i, int st) {
    const table_set_t* cfg = s.read_chans[i] != nullptr ? s.read_chans[i]->get_cfg() : nullptr;
    if (cfg == nullptr) return false;
    const bool missing = st == VELK_DAQ_READ_CHAN_NOT_FOUND;
    uint64_t count = 0;
    typename G::cdt_entry* e = nullptr;
    if (!missing && velk_find_channel(cfg->get_cdt_table(), chan_name(i), &e) >= 0 && e != nullptr && e->count > 0)
        count = uint64_t(e->count);
    const auto what = missing ? velk_loss::kind::channel_missing : velk_loss::kind::channel_unreadable;
    return losses.add(what, cfg->get_file_name(), i, st, count);
}

// Before channel i's reader goes: the entries it could not decode.
template <class G>
void velk_slicer_core<G>::note_undecoded(int i) {
    reader_t* r = s.read_chans[i];
    if (r == nullptr || r->get_cfg() == nullptr) return;
    const int n = undecoded(r);
    if (n > 0) losses.add(velk_loss::kind::events_skipped, r->get_cfg()->get_file_name(), i, 0, uint64_t(n));
}

template <class G>
int velk_slicer_core<G>::undecoded(reader_t* r) const {
    return loss_window ? r->get_undecoded(&loss_first, &loss_last) : r->get_undecoded();
}

template <class G>
template <class F>
void velk_slicer_core<G>::for_each_undecoded(F f) const {
    for (int i = 0; s.read_chans != nullptr && i < s.nchans; ++i) {
        reader_t* r = s.read_chans[i];
        if (r == nullptr || r->get_cfg() == nullptr) continue;
        const int n = undecoded(r);
        if (n > 0) f(i, r->get_cfg()->get_file_name(), uint64_t(n));
    }
}
