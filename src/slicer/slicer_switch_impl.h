// File switching: moving one channel to a neighbouring file of the list,
// sharing or claiming that file's table set, and releasing the old file's
// table set once every channel has left it.
#pragma once

#include <cstdio>
#include <cstring>

#include "message_out.h"
#include "slicer_core.h"
#include "slicer_texts.h"
#include "velk_daq_slicer_t.h"

// Called with tmx held.
template <class G>
int velk_slicer_core<G>::slot_of(const table_set_t* cfg) const {
    if (s.get_tables == nullptr) return -1;
    for (int k = 0; k < s.task.get_tables_num; ++k)
        if (s.get_tables[k] == cfg) return k;
    return -1;
}

template <class G>
int velk_slicer_core<G>::file_index(const std::string& name) const {
    for (size_t k = 0; k < s.files.size(); ++k)
        if (strcmp(s.files[k].c_str(), name.c_str()) == 0) return static_cast<int>(k);
    return -1;
}

template <class G>
bool velk_slicer_core<G>::shared_by_other(const table_set_t* cfg, int i) const {
    for (int k = 0; k < s.nchans; ++k)
        if (k != i && s.read_chans[k] != nullptr && s.read_chans[k]->get_cfg() == cfg) return true;
    return false;
}

// The table set of another channel already on `file`, or null.
template <class G>
typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::table_of_other(const std::string& file,
                                                                                   int i) const {
    for (int k = 0; k < s.nchans; ++k) {
        if (k == i || s.read_chans[k] == nullptr) continue;
        table_set_t* cfg = s.read_chans[k]->get_cfg();
        if (cfg != nullptr && strcmp(cfg->get_file_name().c_str(), file.c_str()) == 0) return cfg;
    }
    return nullptr;
}

// The last channel has left slot m's file: its reader and those launched
// ahead on the set go first (a table set is never cleaned under a running
// reader), then the set, outside tmx (the set takes its own lock), once the
// slot is empty and the worker has a permit for it.
template <class G>
void velk_slicer_core<G>::release_table(int i, int m, table_set_t* cfg) {
    remove_reader(i);  // its reader launched ahead may be adopted by this switch
    drop_aheads_on(cfg);
    pthread_mutex_lock(&s.tmx);
    s.get_tables[m] = nullptr;
    ++s.task.go;
    marks.blocked = 0;
    pthread_cond_signal(&s.tcond);
    pthread_mutex_unlock(&s.tmx);
    cfg->clean_up();
    delete cfg;
}

template <class G>
int velk_slicer_core<G>::switch_target(int lop, int fentry) const {
    switch (lop) {
    case VELK_DAQ_READ_CHAN_EVENT_NEXT: return fentry + 1;
    case VELK_DAQ_READ_CHAN_EVENT_PREV: return fentry - 1;
    case VELK_DAQ_READ_CHAN_EVENT_FIRST: return 0;
    case VELK_DAQ_READ_CHAN_EVENT_LAST: return static_cast<int>(s.files.size()) - 1;
    default: return fentry;
    }
}

template <class G>
void velk_slicer_core<G>::trace_fentry(int i, int fentry) const {
    if (s.debug <= 0) return;
    if constexpr (G::is_legacy)  // legacy names the channel
        velk_msg::out(velk_msg::trace, slicer_texts<G>::fentry_before, chan_name(i), fentry);
    else
        velk_msg::out(velk_msg::trace, slicer_texts<G>::fentry_before, i, fentry);
    velk_msg::flush_out();
}

// Gives channel i a new (not started) reader on the neighbouring file in
// direction lop. A new reader on the same file (lop CUR) is no switch away:
// it neither counts for the old table set nor releases it. A reader launched
// ahead for the channel and not adopted by a move is of no further use; a
// move forwards launches the channel's reader on the file after.
template <class G>
int velk_daq_slicer_t<G>::change_config(int i, int lop, int) {
    if (i < 0 || i >= nchans || lop < VELK_DAQ_READ_CHAN_EVENT_FIRST || lop > VELK_DAQ_READ_CHAN_EVENT_LAST)
        return VELK_DAQ_SLICER_INV_PARAM;
    if (read_chans == nullptr) return VELK_DAQ_SLICER_NOT_INIT;
    if (read_chans[i] == nullptr) return VELK_DAQ_SLICER_NO_DATA;
    const int r = core->switch_channel(i, lop);
    if (lop != VELK_DAQ_READ_CHAN_EVENT_CUR) core->drop_ahead(i);
    if (r == 0 && lop == VELK_DAQ_READ_CHAN_EVENT_NEXT) core->launch_beyond(i);
    return r;
}

template <class G>
int velk_slicer_core<G>::switch_channel(int i, int lop) {
    table_set_t* cfg = s.read_chans[i]->get_cfg();
    if (s.debug > 0)
        velk_msg::out(velk_msg::trace, "Channel %s switching to the next file %s\n", chan_name(i),
                      cfg != nullptr ? cfg->get_file_name().c_str() : "");
    const bool moves = lop != VELK_DAQ_READ_CHAN_EVENT_CUR;
    const bool shared = shared_by_other(cfg, i);

    pthread_mutex_lock(&s.tmx);
    if (moves && cfg != nullptr) cfg->inc_client_counter();
    const int m = cfg != nullptr ? slot_of(cfg) : -1;
    int fentry = m >= 0 ? file_index(s.get_tables[m]->get_file_name()) : -1;
    const bool release = m >= 0 && moves && !shared && cfg->get_client_counter() >= s.nchans;
    pthread_mutex_unlock(&s.tmx);

    if (m < 0) {
        velk_msg::out(velk_msg::warning, "STRANGE velk_file_get_tables not found in the table... removing it anyway\n");
        s.remove_channel(i);
        if (!shared && cfg != nullptr) {
            drop_aheads_on(cfg);
            cfg->clean_up();
            delete cfg;
        }
        trace_fentry(i, -1);
        velk_msg::out(velk_msg::warning, "STRANGE no files found we'll lose the channel[%d] %s\n", i, chan_name(i));
        return VELK_DAQ_SLICER_NO_DATA;
    }
    if (release) release_table(i, m, cfg);
    trace_fentry(i, fentry);
    if (fentry < 0) {
        velk_msg::out(velk_msg::warning, "STRANGE no files found we'll lose the channel[%d] %s\n", i, chan_name(i));
        s.remove_channel(i);
        return VELK_DAQ_SLICER_NO_DATA;
    }
    fentry = switch_target(lop, fentry);
    if (s.debug > 0)
        velk_msg::out(velk_msg::trace, "Channel[%d] switching to the next file fentry after: %d\n", i, fentry);
    if (fentry < 0 || fentry >= static_cast<int>(s.files.size())) return no_file_left(i, fentry);
    const int r = move_to(i, lop, fentry, cfg);
    // The other channels on the old file will make the same move: their
    // readers on the new file can decode meanwhile.
    if (r == 0 && !release) launch_aheads(i, cfg, lop);
    return r;
}

// No file is left in the direction of the move (fentry beyond the list):
// the channel is lost.
template <class G>
int velk_slicer_core<G>::no_file_left(int i, int fentry) {
    if (s.debug > 0)
        velk_msg::out(velk_msg::trace, "NO FILES can be found [%d] we'll lose the channel[%d] %s\n", fentry, i,
                      chan_name(i));
    s.remove_channel(i);
    return VELK_DAQ_SLICER_NO_DATA;
}

// The table set of file fentry for channel i: that of another channel
// already there, or the one the worker loaded; null when there is none.
template <class G>
typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::table_for(int i, int fentry) {
    const std::string& file = s.files[size_t(fentry)];
    pthread_mutex_lock(&s.tmx);
    table_set_t* get_tbl = table_of_other(file, i);
    pthread_mutex_unlock(&s.tmx);
    return get_tbl != nullptr ? get_tbl : s.find_ready_table(file.c_str());
}

// The new reader for channel i on file fentry, or on the first file beyond
// it in the direction of the move when the walk passes over fentry (its
// tables did not load); the reader launched ahead for this move when it is
// on that table set. With lop CUR the channel stays on its own table set.
template <class G>
int velk_slicer_core<G>::move_to(int i, int lop, int fentry, table_set_t* cfg) {
    const int dir = lop == VELK_DAQ_READ_CHAN_EVENT_PREV || lop == VELK_DAQ_READ_CHAN_EVENT_LAST ? -1 : 1;
    table_set_t* get_tbl = lop == VELK_DAQ_READ_CHAN_EVENT_CUR ? cfg : table_for(i, fentry);
    while (get_tbl == nullptr && lop != VELK_DAQ_READ_CHAN_EVENT_CUR && passes_over(fentry)) {
        fentry += dir;
        if (fentry < 0 || fentry >= static_cast<int>(s.files.size())) return no_file_left(i, fentry);
        get_tbl = table_for(i, fentry);
    }
    if (get_tbl == nullptr) {
        if constexpr (!G::is_legacy) {
            if (s.debug > 0)
                velk_msg::out(velk_msg::trace, "%s failed to find get_tbl for  %s\n", chan_name(i),
                              s.files[size_t(fentry)].c_str());
        }
        return VELK_DAQ_SLICER_NO_DATA;
    }
    const int r = install_reader(i, get_tbl, take_ahead(i, lop, get_tbl));
    if (r == 0 && s.debug > 0)
        velk_msg::out(velk_msg::trace, "change_config is OK fentry:%d  %s\n", fentry,
                      s.read_chans[i]->get_cfg()->get_file_name().c_str());
    return r;
}
