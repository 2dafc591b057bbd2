// Slicer start: the prefetch worker, the first file's table set, every
// channel on the first file that holds it, and the starting event.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "message_out.h"
#include "slicer_core.h"
#include "slicer_texts.h"
#include "event_util.h"
#include "velk_daq_slicer_t.h"
#include "velk_alloc.h"

// A second start would overwrite the task record under a running worker and
// lose the slots and readers, so it is refused until clean_up.
template <class G>
int velk_daq_slicer_t<G>::start() {
    if (core->started()) return VELK_DAQ_SLICER_NOT_ALLOWED;
    if (files.empty() || nchans == 0) return VELK_DAQ_SLICER_NO_DATA;
    // The first get_data of every run returns the start event, also on a
    // slicer used before.
    first_event = 1;
    get_tables = static_cast<table_set_t**>(velk_calloc(get_tables_num, sizeof(table_set_t*)));
    if (get_tables == nullptr) {
        velk_msg::perror(velk_msg::error, "malloc");
        velk_msg::out(velk_msg::error, "Failed to allocate get_tables pointers\n");
        return VELK_DAQ_SLICER_INTERN_ERROR;
    }
    task = task_t{this, &files, &chansp, get_tables, get_tables_num, &tmx, &tcond, 0, get_tables_num, mode, 0, 0};
    core->marks = velk_prefetch_marks{};
    core->marks.load_code.assign(files.size(), 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    const int rc = pthread_create(&tid, &attr, slicer_texts<G>::worker, &task);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        tid = 0;
        velk_msg::out(velk_msg::error, "failed to start table_thread thread\n");
        return VELK_DAQ_SLICER_INTERN_ERROR;
    }
    table_set_t* get_tbl = core->first_table();
    if (get_tbl == nullptr) return VELK_DAQ_SLICER_INTERN_ERROR;
    read_chans = static_cast<reader_t**>(velk_calloc(nchans, sizeof(reader_t*)));
    if (read_chans == nullptr) {
        velk_msg::perror(velk_msg::error, "malloc");
        velk_msg::out(velk_msg::error, "Failed to allocate read_chans pointers\n");
        return VELK_DAQ_SLICER_INTERN_ERROR;
    }
    core->runs.assign(static_cast<size_t>(nchans), typename core_t::channel_run_t{});
    core->ahead_tried = -1;
    const int r = core->start_channels(get_tbl);
    if (r != 0) return r;
    if constexpr (G::is_legacy) {  // legacy refuses a start with a channel it could not start
        if (!not_found_channels.empty()) return VELK_DAQ_SLICER_NO_DATA;
    }
    core->choose_start_event();
    core->decode_ahead();
    return 0;
}

// The table set of the first file whose tables load; null when none does
// (or the worker cannot bring them).
template <class G>
typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::first_table() {
    for (size_t f = 0; f < s.files.size(); ++f) {
        table_set_t* t = s.find_ready_table(s.files[f].c_str());
        if (t != nullptr || !passes_over(int(f))) return t;
    }
    return nullptr;
}

// Makes every channel's reader on the first file and launches it, then waits
// for each in turn: the channels decode side by side. A reader that cannot be
// made ends start; the channels made before it are started first, so they
// stand where a start one channel at a time would have left them.
template <class G>
int velk_slicer_core<G>::start_channels(table_set_t* get_tbl) {
    int made = 0, r = 0;
    for (; made < s.nchans; ++made) {
        r = s.create_channel(made, get_tbl);
        if (r != 0) break;
        if (!parallel_start) start_one_channel(made);
    }
    if (parallel_start) {
        // Members of a device channel that start quietly share one decoding.
        std::vector<std::pair<int, reader_t*>> quiet;
        for (int i = 0; i < made; ++i)
            quiet.push_back({i, reader_t::starts_quietly(get_tbl, chan_name(i)) ? s.read_chans[i] : nullptr});
        share_decoding(quiet);
        for (int i = 0; i < made; ++i)
            runs[i].cur = quiet[size_t(i)].second != nullptr ? launch_off_thread(s.read_chans[i]) : launch(s.read_chans[i]);
        // The next file's readers take the threads this file's tail leaves
        // idle (the pool serves this file's batch first).
        if (r == 0) decode_ahead();
        for (int i = 0; i < made; ++i) start_one_channel(i);
    }
    if (r != 0) {
        if constexpr (!G::is_legacy) {
            if (s.debug != 0) velk_msg::out(velk_msg::trace, "CREATE_CHANNEL[%d] failed\n", made);
        }
    }
    return r;
}

// Starts channel i on the first file that has events for it, passing over
// files that do not list it or whose basket of it does not open; a channel
// that cannot be started is named in not_found_channels and dropped.
template <class G>
void velk_slicer_core<G>::start_one_channel(int i) {
    constexpr bool loud = G::is_legacy;  // legacy prints these whatever the level
    for (;;) {
        const int st = s.start_channel(i, VELK_DAQ_READ_CHAN_EVENT_FIRST);
        if (st == 0) return;
        if (skips_file(st)) note_start_failed(i, st);
        // out of window, or no data in this file, or a file skipped
        const bool no_cfgs = (st & ~2) == -3 || skips_file(st);
        if (no_cfgs) {
            if (s.change_config(i, VELK_DAQ_READ_CHAN_EVENT_NEXT, 0) == 0) continue;
            if (loud || s.debug != 0)
                velk_msg::out(velk_msg::warning, "ERROR with channel (no cfgs) %s:%d\n", chan_name(i), chan_sub(i));
        } else if (loud || s.debug != 0) {
            velk_msg::out(velk_msg::warning, "ERROR with channel (start) %s:%d error: %d\n", chan_name(i), chan_sub(i),
                          st);
        }
        if (!s.not_found_channels.empty()) s.not_found_channels += ";";
        s.not_found_channels += chan_name(i);
        if constexpr (!G::is_legacy) {  // legacy leaves the failed reader in place
            if (no_cfgs && s.debug != 0) velk_msg::out(velk_msg::trace, "Calling clean_descr()\n");
            forget(runs[i].cur);
            destroy_reader(s.read_chans[i]);
            s.read_chans[i] = nullptr;
        }
        drop_ahead(i);
        return;
    }
}

// current_event_id = the earliest current event over all channels.
template <class G>
void velk_slicer_core<G>::choose_start_event() {
    s.current_event_id = time_id{};
    for (int i = 0; i < s.nchans; ++i) {
        reader_t* r = s.read_chans[i];
        if (r == nullptr) continue;
        if (s.debug > 1) velk_msg::out(velk_msg::trace, "Calling get_chan_data() start\n");
        entry_t* e = nullptr;
        r->wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_CUR);
        const int st = r->get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_CUR);
        if (st != 0 || e == nullptr) {
            if (s.debug == -1) velk_msg::out(velk_msg::trace, "FIRST -> %d\n", st);
            continue;
        }
        if (s.debug == -1) {
            velk_msg::out(velk_msg::trace, "FIRST OK\n");
            r->print_time_limits();
        }
        bool take = true;
        if (s.current_event_id.event_number != 0) {
            take = e->event_id.event_number < s.current_event_id.event_number;
        } else if (s.current_event_id.time.timeup != 0) {
            int res = 0;
            velk_time_stamp_eq(&s.current_event_id.time, &e->event_id.time, s.time_diff, &res, nullptr);
            take = res > 0;
        }
        if (!take) continue;
        s.current_event_id = e->event_id;
        if (s.synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_TIME) s.current_event_id.event_number = 0;
    }
}
