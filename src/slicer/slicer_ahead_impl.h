// Readers launched ahead: when a channel moves to the neighbouring file, the
// other channels still on its old file get a reader started on the new file,
// so that they decode side by side instead of one after the other. On a walk
// forwards a channel that moves to the next file at once gets its reader on
// the file after, and the channels still without one get theirs as soon as
// every channel reads the same file: the next file decodes while the caller
// walks this one, and no channel has more than the file after its own
// decoded ahead. A channel adopts its reader when it makes the same move
// onto the same table set; otherwise the reader is dropped. Such readers
// never keep a table set loaded (a set released by the switch rules takes
// them with it), and one is launched only when its start prints nothing;
// their traces are those of the adoption. So a walk delivers and prints
// what it would with every reader started at its switch. Only a reader
// never adopted that meets a damaged block, or the duration traces of a
// negative debug level, can still show in the output.
//
// Channels that read members of one device channel (one name, several
// subchannels) get their readers on a file together, so that the readers
// decode its blocks once (velk_daq_read_chan_t::carry): on a walk forwards
// the last of them to move launches the readers on the file after for all.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "slicer_core.h"
#include "velk_daq_slicer_t.h"

// Channel i has just moved from `from` in direction lop (NEXT or PREV): every
// other channel still reading `from` gets a reader on i's new table set, which
// is the set its own move would find (i is on that file now).
template <class G>
void velk_slicer_core<G>::launch_aheads(int i, const table_set_t* from, int lop) {
    if (!parallel_start || (lop != VELK_DAQ_READ_CHAN_EVENT_NEXT && lop != VELK_DAQ_READ_CHAN_EVENT_PREV)) return;
    std::vector<int> ks;
    for (int k = 0; k < s.nchans; ++k) {
        if (k == i || s.read_chans[k] == nullptr || s.read_chans[k]->get_cfg() != from) continue;
        if (runs[k].ahead.r == nullptr) ks.push_back(k);
    }
    launch_ahead(ks, s.read_chans[i]->get_cfg(), lop);
}

// Made as create_channel makes a reader, but without its traces: they come
// when the channel adopts it. A reader launched ahead may never be adopted,
// and its messages would then be about a file the walk did not reach; such
// a channel is started at its switch instead.
template <class G>
typename velk_slicer_core<G>::reader_t* velk_slicer_core<G>::make_ahead(int k, table_set_t* set) {
    if (!reader_t::starts_quietly(set, chan_name(k))) return nullptr;
    reader_t* r = new reader_t(set, chan_name(k), chan_sub(k), nullptr);
    if constexpr (!G::is_legacy) r->set_by_time_fix(s.by_time_fix);
    if (r->set_time_diff(&s.event_time_diff) != 0 || r->set_step(&s.event_step) != 0) {
        destroy_reader(r);
        return nullptr;
    }
    return r;
}

// Channels ks get readers launched ahead on `set` for a move in direction
// lop; members of one device channel among them share their decoding.
template <class G>
void velk_slicer_core<G>::launch_ahead(const std::vector<int>& ks, table_set_t* set, int lop) {
    std::vector<std::pair<int, reader_t*>> made;
    for (int k : ks) made.push_back({k, make_ahead(k, set)});
    share_decoding(made);
    for (const auto& [k, r] : made) {
        if (r == nullptr) continue;
        // The first half of its file until the channel adopts it; a walk
        // backwards enters a file at its end, so it decodes the whole file.
        if (lop == VELK_DAQ_READ_CHAN_EVENT_NEXT) r->set_decode_ahead(true);
        runs[k].ahead = launch_off_thread(r);
        runs[k].ahead_lop = lop;
    }
}

// The first reader of each channel name among `made` carries the others
// (only readers that start quietly, launched together, come here).
template <class G>
void velk_slicer_core<G>::share_decoding(const std::vector<std::pair<int, reader_t*>>& made) {
    for (size_t a = 0; a < made.size(); ++a) {
        for (size_t b = a + 1; made[a].second != nullptr && b < made.size(); ++b) {
            if (made[b].second == nullptr || strcmp(chan_name(made[a].first), chan_name(made[b].first)) != 0) continue;
            made[a].second->carry(made[b].second);  // refused for a reader that rides already
        }
    }
}

// Channel i's reader launched ahead, when it was launched for this move and
// on the table set the move found, with the settings a new reader would get;
// else an empty launch (the caller's change_config drops the reader).
template <class G>
typename velk_slicer_core<G>::launch_t velk_slicer_core<G>::take_ahead(int i, int lop, const table_set_t* get_tbl) {
    channel_run_t& run = runs[i];
    if (run.ahead.r == nullptr || run.ahead_lop != lop || run.ahead.r->get_cfg() != get_tbl) return launch_t{};
    if constexpr (!G::is_legacy) {
        if (run.ahead.r->is_by_time_fix() != s.by_time_fix) return launch_t{};
    }
    const launch_t a = run.ahead;
    run.ahead = launch_t{};
    return a;
}

template <class G>
void velk_slicer_core<G>::drop_ahead(int i) {
    if (i < 0 || static_cast<size_t>(i) >= runs.size() || runs[i].ahead.r == nullptr) return;
    reader_t* r = runs[i].ahead.r;
    forget(runs[i].ahead);
    destroy_reader(r);
}

// Before `set` is cleaned: no reader may run on it.
template <class G>
void velk_slicer_core<G>::drop_aheads_on(const table_set_t* set) {
    for (size_t k = 0; k < runs.size(); ++k)
        if (runs[k].ahead.r != nullptr && runs[k].ahead.r->get_cfg() == set) drop_ahead(static_cast<int>(k));
}

// The loaded table set of the file after list index f in the slots, or null
// (f the last, or that set not loaded yet), without claiming it: the
// prefetch worker's bound and the switches see the slots as before.
template <class G>
typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::peek_table_after(int f) {
    if (f < 0 || f + 1 >= static_cast<int>(s.files.size())) return nullptr;
    const std::string& file = s.files[static_cast<size_t>(f) + 1];
    pthread_mutex_lock(&s.tmx);
    table_set_t* found = nullptr;
    for (int k = 0; s.get_tables != nullptr && k < s.task.get_tables_num && found == nullptr; ++k) {
        table_set_t* ts = s.get_tables[k];
        if (ts != nullptr && ts->get_file_name() == file) found = ts;
    }
    pthread_mutex_unlock(&s.tmx);
    return found;
}

// The table set every channel reads, or null when they read different ones.
template <class G>
const typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::common_table() const {
    const table_set_t* on = nullptr;
    for (int k = 0; k < s.nchans; ++k) {
        if (s.read_chans[k] == nullptr) continue;
        const table_set_t* cfg = s.read_chans[k]->get_cfg();
        if (on != nullptr && cfg != on) return nullptr;
        on = cfg;
    }
    return on;
}

// After a step forwards, and in start once the first file's readers are
// launched: when every channel reads the same file, each that has no reader
// ahead yet gets one on the next file, if the worker has loaded its table
// set. Tried once per file.
template <class G>
void velk_slicer_core<G>::decode_ahead() {
    if (!parallel_start || s.read_chans == nullptr) return;
    const table_set_t* on = common_table();
    if (on == nullptr) return;
    const int f = file_index(on->get_file_name());
    if (f == ahead_tried) return;
    table_set_t* next = peek_table_after(f);
    if (next == nullptr) return;  // not loaded yet: the next step tries again
    ahead_tried = f;
    std::vector<int> ks;
    for (int k = 0; k < s.nchans; ++k)
        if (s.read_chans[k] != nullptr && runs[k].ahead.r == nullptr) ks.push_back(k);
    launch_ahead(ks, next, VELK_DAQ_READ_CHAN_EVENT_NEXT);
}

// Channel i has just moved forwards: its reader on the file after is
// launched at once, while the other channels may still wait for this file.
// Its decoding takes only threads that this file's decoding leaves free (the
// pool serves earlier files first), and the channel holds no more than its
// file and the next. The other members of its device channel move right
// after it: the last of them launches for all.
template <class G>
void velk_slicer_core<G>::launch_beyond(int i) {
    if (!parallel_start || s.read_chans[i] == nullptr || s.read_chans[i]->get_cfg() == nullptr) return;
    const table_set_t* on = s.read_chans[i]->get_cfg();
    std::vector<int> ks;
    for (int k = 0; k < s.nchans; ++k) {
        if (s.read_chans[k] == nullptr || (k != i && strcmp(chan_name(k), chan_name(i)) != 0)) continue;
        if (s.read_chans[k]->get_cfg() != on) return;  // a member still to move
        if (runs[k].ahead.r == nullptr) ks.push_back(k);
    }
    table_set_t* next = peek_table_after(file_index(on->get_file_name()));
    if (next != nullptr && !ks.empty()) launch_ahead(ks, next, VELK_DAQ_READ_CHAN_EVENT_NEXT);
}

template <class G>
int velk_daq_slicer_t<G>::get_readers_ahead() const {
    int n = 0;
    for (const auto& run : core->runs) n += run.ahead.r != nullptr;
    return n;
}
