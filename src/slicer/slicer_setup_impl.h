// Slicer set-up: construction, init, the settings, the channel operations
// and clean_up. Instantiated once per generation in velk_daq_slicer*.cpp.
#pragma once

#include <condition_variable>
#include <mutex>

#include "decode_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message_out.h"
#include "slicer_clock.h"
#include "slicer_core.h"
#include "slicer_texts.h"
#include "velk_daq_slicer_t.h"
#include "velk_alloc.h"
#include "velk_us.h"

template <class G>
velk_daq_slicer_t<G>::velk_daq_slicer_t()
    : cur_file(-1), prev_file(-1), get_tables_num(0), get_tables(nullptr), read_chans(nullptr), nchans(0), mode(0),
      current_event_id{}, first_event(1), debug(0), synch_mode(VELK_DAQ_SLICER_SYNCH_MODE_EVID),
      event_time_diff(slicer_texts<G>::default_diff), time_diff(0), event_step{}, tid(0), task{},
      by_time_fix(true), core(new core_t(*this)) {
    time_diff = velk_us(event_time_diff).as_double();
    event_step.event_number = 1;
    event_step.time.timeup = 0;
    event_step.time.timelow = slicer_texts<G>::default_step_us;
    pthread_mutex_init(&tmx, nullptr);
    pthread_cond_init(&tcond, nullptr);
}

// A worker still running would use tmx and tcond after they are gone, so it
// is stopped here even though the owner should have called clean_up.
template <class G>
velk_daq_slicer_t<G>::~velk_daq_slicer_t() {
    core->stop_worker();
    delete core;
    pthread_cond_destroy(&tcond);
    pthread_mutex_destroy(&tmx);
}

template <class G>
int velk_daq_slicer_t<G>::init(files_arg fls, const std::vector<chan_param_t*>* chs, int md) {
    if constexpr (G::is_legacy) {  // legacy: the list is a reference; empty paths are skipped
        if (chs == nullptr) return VELK_DAQ_SLICER_INV_PARAM;
        clean_up();
        for (const std::string& f : fls)
            if (!f.empty()) files.push_back(f);
    } else {
        if (fls == nullptr || chs == nullptr) return VELK_DAQ_SLICER_INV_PARAM;
        clean_up();
        files.assign(fls->begin(), fls->end());
    }
    const int r = core->copy_channels(*chs);
    if (r != 0) return r;
    return core->finish_init(md, false);
}

template <class G>
int velk_daq_slicer_t<G>::init(const std::vector<const char*>* fls, const std::vector<chan_param_t*>* chs, int md) {
    if (fls == nullptr || chs == nullptr) return VELK_DAQ_SLICER_INV_PARAM;
    if constexpr (G::is_legacy) {  // legacy does its own work and skips null or empty paths
        clean_up();
        for (const char* f : *fls)
            if (f != nullptr && *f != '\0') files.emplace_back(f);
        const int r = core->copy_channels(*chs);
        if (r != 0) return r;
        return core->finish_init(md, true);
    } else {
        // A null element throws the standard logic error of string construction.
        const std::vector<std::string> names(fls->begin(), fls->end());
        return init(&names, chs, md);
    }
}

// Heap copies of the caller's channel records; their names are the channel
// list of every table-set load.
template <class G>
int velk_slicer_core<G>::copy_channels(const std::vector<chan_param_t*>& chs) {
    for (const chan_param_t* c : chs) {
        if (c == nullptr) continue;
        auto* copy = static_cast<chan_param_t*>(velk_malloc(sizeof(chan_param_t)));
        if (copy == nullptr) {
            const std::string name(c->name, strnlen(c->name, sizeof(c->name)));
            velk_msg::out(velk_msg::error, slicer_texts<G>::init_malloc, name.c_str());
            s.clean_up();
            return VELK_DAQ_SLICER_INTERN_ERROR;
        }
        memcpy(copy, c, sizeof(chan_param_t));
        // The names are printed and compared as C strings.
        copy->name[sizeof(copy->name) - 1] = '\0';
        copy->nname[sizeof(copy->nname) - 1] = '\0';
        s.chans.push_back(copy);
        s.chansp.emplace_back(copy->name);
    }
    return 0;
}

template <class G>
int velk_slicer_core<G>::finish_init(int md, bool int_counts) {
    s.mode = md;
    if constexpr (G::is_legacy) {
        if (s.files.empty() || s.chans.empty()) {
            if (int_counts)
                velk_msg::out(velk_msg::error, slicer_texts<G>::init_empty_c, static_cast<int>(s.files.size()),
                              static_cast<int>(s.chans.size()));
            else
                velk_msg::out(velk_msg::error, slicer_texts<G>::init_empty, s.files.size(), s.chans.size());
            return VELK_DAQ_SLICER_NO_DATA;
        }
    } else {
        (void)int_counts;
        if (s.files.empty() || s.chans.empty()) {
            if (s.files.empty()) velk_msg::out(velk_msg::error, "SLICER:  no files found\n");
            if (s.chans.empty()) velk_msg::out(velk_msg::error, "SLICER:  no channels in request, Pleas, add some\n");
            return VELK_DAQ_SLICER_NO_DATA;
        }
    }
    s.get_tables_num = static_cast<int>(s.files.size());
    s.nchans = static_cast<int>(s.chans.size());
    return 0;
}

// The worker reads debug under tmx when it makes a table set.
template <class G>
void velk_daq_slicer_t<G>::set_debug(int db) {
    pthread_mutex_lock(&tmx);
    debug = db;
    pthread_mutex_unlock(&tmx);
}

template <class G>
int velk_daq_slicer_t<G>::set_synch_mode(int synch) {
    if (core->started()) return VELK_DAQ_SLICER_NOT_ALLOWED;
    if (synch == VELK_DAQ_SLICER_SYNCH_MODE_EVID || synch == VELK_DAQ_SLICER_SYNCH_MODE_TIME) synch_mode = synch;
    return 0;
}

template <class G>
int velk_daq_slicer_t<G>::set_time_diff(const time_stamp* diff) {
    if (core->started()) return VELK_DAQ_SLICER_NOT_ALLOWED;
    if (diff == nullptr) return VELK_DAQ_SLICER_INV_PARAM;
    event_time_diff = *diff;
    time_diff = velk_us(*diff).as_double();
    return 0;
}

template <class G>
int velk_daq_slicer_t<G>::set_event_step(const time_id* step) {
    if (core->started()) return VELK_DAQ_SLICER_NOT_ALLOWED;
    if (step == nullptr) return VELK_DAQ_SLICER_INV_PARAM;
    if constexpr (G::is_legacy) {  // legacy keeps its own microseconds
        event_step.event_number = step->event_number;
        event_step.time.timeup = step->time.timeup;
    } else {
        event_step = *step;
    }
    return 0;
}

template <class G>
void velk_daq_slicer_t<G>::set_release_hook(release_hook hook, void* user) {
    core->release_hook = hook;
    core->release_user = user;
}

template <class G>
void velk_daq_slicer_t<G>::set_parallel_start(bool on) {
    core->parallel_start = on;
}

template <class G>
bool velk_daq_slicer_t<G>::is_parallel_start() const {
    return core->parallel_start;
}

template <class G>
int velk_daq_slicer_t<G>::set_num_of_get_tables(int num) {
    if (num <= 0) return VELK_DAQ_SLICER_INV_PARAM;
    get_tables_num = num;
    return 0;
}

// Makes (but does not start) channel i's reader on get_tab.
template <class G>
int velk_daq_slicer_t<G>::create_channel(int i, table_set_t* get_tab) {
    return core->install_reader(i, get_tab, typename core_t::launch_t{});
}

// Channel i's reader on get_tab: a new one, or `ahead`, made and launched
// earlier on get_tab with the same settings, which only has to be waited for.
template <class G>
int velk_slicer_core<G>::install_reader(int i, table_set_t* get_tab, const launch_t& ahead) {
    const double t0 = slicer_now_us();
    if (i < 0 || i >= s.nchans) return VELK_DAQ_SLICER_INV_PARAM;
    if (s.read_chans == nullptr) return VELK_DAQ_SLICER_NOT_INIT;
    if (s.debug > 0)
        velk_msg::out(velk_msg::trace, slicer_texts<G>::create_trace, chan_name(i), chan_sub(i),
                      get_tab != nullptr ? get_tab->get_file_name().c_str() : "");
    remove_reader(i);
    if (ahead.r != nullptr) {
        s.read_chans[i] = ahead.r;
        runs[i].cur = ahead;
        ahead.r->set_decode_ahead(false);  // the walk is here: decode on
    } else {
        reader_t* r = new reader_t(get_tab, chan_name(i), chan_sub(i), nullptr);
        s.read_chans[i] = r;
        if constexpr (!G::is_legacy) r->set_by_time_fix(s.by_time_fix);
        if (r->set_time_diff(&s.event_time_diff) != 0) {
            velk_msg::out(velk_msg::error, "Failed to set time difference read_chans[%d] for %s:%d\n", i, chan_name(i),
                          chan_sub(i));
            remove_reader(i);
            return VELK_DAQ_SLICER_INTERN_ERROR;
        }
        if (r->set_step(&s.event_step) != 0) {
            velk_msg::out(velk_msg::error, "Failed to set event step read_chans[%d] for %s:%d\n", i, chan_name(i),
                          chan_sub(i));
            remove_reader(i);
            return VELK_DAQ_SLICER_INTERN_ERROR;
        }
    }
    if constexpr (!G::is_legacy) {
        const double us = slicer_now_us() - t0;
        if (s.debug < 0 && us > 1000) velk_msg::out(velk_msg::trace, "CREATE CHANNEl %f msec\n", us / 1000);
    }
    return 0;
}

// Starts channel i's reader unless it was launched already (by start, or
// ahead), waits until it has decoded its file and places it on its first
// event (last event when moving backwards or to the last).
template <class G>
int velk_daq_slicer_t<G>::start_channel(int i, int lop) {
    if (i < 0 || i >= nchans || lop < VELK_DAQ_READ_CHAN_EVENT_FIRST || lop > VELK_DAQ_READ_CHAN_EVENT_LAST)
        return VELK_DAQ_SLICER_INV_PARAM;
    if (read_chans == nullptr) return VELK_DAQ_SLICER_NOT_INIT;
    reader_t* r = read_chans[i];
    if (r == nullptr) return VELK_DAQ_SLICER_NO_DATA;
    const double t0 = slicer_now_us();
    auto& run = core->runs[i];
    core_t::settle(run.cur);
    const typename core_t::launch_t l = run.cur.r == r ? run.cur : core_t::launch(r);
    run.cur = typename core_t::launch_t{};
    if (l.rc != 0) {
        velk_msg::out(velk_msg::error, "Start failed for read_chans[%d] for %s:%d  erro: %d\n", i, core->chan_name(i),
                      core->chan_sub(i),
               l.rc);
        return l.rc;
    }
    // The walk's lookups wait for the entries they need (wait_answerable);
    // at a negative debug level, whose timing traces and window prints
    // describe whole decoded files, the slicer waits for the file as before.
    if (debug < 0) core_t::wait_master(l);
    if (r->out_total == 0) return VELK_DAQ_SLICER_NO_DATA;
    return core->position_channel(r, lop, t0);
}

template <class G>
typename velk_slicer_core<G>::launch_t velk_slicer_core<G>::launch(reader_t* r) {
    launch_t l;
    l.r = r;
    l.rc = r->start(&l.mx, &l.cond, &l.cnt);
    return l;
}

// A reader's start handed to the decode pool, so that the caller's thread
// does not spend its time on the start of readers it waits for later.
template <class G>
struct velk_slicer_core<G>::start_job {
    reader_t* r = nullptr;
    launch_t result;
    std::mutex mx;
    std::condition_variable cv;
    bool done = false;
};

template <class G>
void* velk_slicer_core<G>::run_start_job(void* arg) {
    start_job* j = static_cast<start_job*>(arg);
    const launch_t l = launch(j->r);
    std::lock_guard<std::mutex> g(j->mx);
    j->result = l;
    j->done = true;
    j->cv.notify_all();
    return nullptr;
}

// Only for a start that prints nothing (starts_quietly): its traces would
// otherwise come from another thread at another moment.
template <class G>
typename velk_slicer_core<G>::launch_t velk_slicer_core<G>::launch_off_thread(reader_t* r) {
    start_job* j = new start_job;
    j->r = r;
    // First in its file's batch: the walk follows every channel's settled
    // prefix, so a file's readers all start before any decodes on, and they
    // never wait behind a later file's.
    const velk_decode_pool::order o{r->get_cfg()->get_decode_batch(), UINT64_MAX};
    if (!velk_decode_pool::shared().submit(&velk_slicer_core::run_start_job, j, o)) {
        delete j;
        return launch(r);
    }
    launch_t l;
    l.r = r;
    l.job = j;
    return l;
}

// Waits for the start of l's reader, when it runs in the pool (or runs it
// here when no pool thread has begun it yet); l then holds its results.
template <class G>
void velk_slicer_core<G>::settle(launch_t& l) {
    start_job* j = l.job;
    if (j == nullptr) return;
    if (velk_decode_pool::shared().withdraw(j) > 0) {
        j->result = launch(j->r);
    } else {
        std::unique_lock<std::mutex> g(j->mx);
        j->cv.wait(g, [j] { return j->done; });
    }
    l = j->result;
    delete j;
}

// Before the launch is dropped: no start may still run on its reader.
template <class G>
void velk_slicer_core<G>::forget(launch_t& l) {
    settle(l);
    l = launch_t{};
}

// The reader's master signal: all its entries are decoded (or it has none,
// or it failed). The signal may have come long before.
template <class G>
void velk_slicer_core<G>::wait_master(const launch_t& l) {
    pthread_mutex_lock(l.mx);
    while (*l.cnt == 0) pthread_cond_wait(l.cond, l.mx);
    *l.cnt = 0;
    pthread_mutex_unlock(l.mx);
}

template <class G>
int velk_slicer_core<G>::position_channel(reader_t* r, int lop, double t0) {
    const bool up = lop == VELK_DAQ_READ_CHAN_EVENT_PREV || lop == VELK_DAQ_READ_CHAN_EVENT_LAST;
    if (s.debug > 1) {
        if (!up)
            velk_msg::out(velk_msg::trace, "Calling get_chan_data() start channel (low)\n");
        else if constexpr (G::is_legacy)
            velk_msg::out(velk_msg::trace, "%s", slicer_texts<G>::start_up);
        else
            velk_msg::out(velk_msg::trace, slicer_texts<G>::start_up, 0);
    }
    entry_t* e = nullptr;
    const int op = up ? VELK_DAQ_READ_CHAN_EVENT_LAST : VELK_DAQ_READ_CHAN_EVENT_FIRST;
    r->wait_answerable(nullptr, op);
    const int st = r->get_chan_data(nullptr, &e, op);
    if constexpr (!G::is_legacy) {
        if (s.debug < 0)
            velk_msg::out(velk_msg::trace, "slicer_2010->start() for channel took: %f msec\n",
                          (slicer_now_us() - t0) / 1000);
    } else {
        (void)t0;
    }
    return st;
}

// Stops and destroys channel i's reader and the one launched ahead for it;
// their table sets are not touched.
template <class G>
void velk_daq_slicer_t<G>::remove_channel(int i) {
    if (i < 0 || i >= nchans || read_chans == nullptr) return;
    core->remove_reader(i);
    core->drop_ahead(i);
}

template <class G>
void velk_slicer_core<G>::remove_reader(int i) {
    if (i < 0 || i >= s.nchans || s.read_chans == nullptr || s.read_chans[i] == nullptr) return;
    reader_t* r = s.read_chans[i];
    if (s.debug > 0) velk_msg::out(velk_msg::trace, "DELETING read_chans[%d] %u\n", i, slicer_reader_id(r));
    forget(runs[i].cur);
    note_undecoded(i);
    if (release_hook != nullptr) release_hook(release_user, r);
    destroy_reader(r);
    s.read_chans[i] = nullptr;
}

// Stops the reader's decode threads and frees its entries, then the reader.
template <class G>
void velk_slicer_core<G>::destroy_reader(reader_t* r) {
    if (r == nullptr) return;
    r->clean_descr();
    r->clean();
    delete r;
}

template <class G>
const char* velk_daq_slicer_t<G>::get_name_of_empty_channel() const {
    if (nchans == 0 || read_chans == nullptr) return "No channels created";
    for (int i = 0; i < nchans; ++i)
        if (read_chans[i] == nullptr || read_chans[i]->out_total == 0) return core->chan_name(i);
    return "No channels known without events";
}

template <class G>
std::vector<std::string> velk_daq_slicer_t<G>::get_loaded_files() {
    std::vector<std::string> names;
    pthread_mutex_lock(&tmx);
    if (get_tables != nullptr)
        for (int k = 0; k < task.get_tables_num; ++k)
            if (get_tables[k] != nullptr) names.push_back(get_tables[k]->get_file_name());
    pthread_mutex_unlock(&tmx);
    return names;
}

// The worker goes first: it reads files, chansp and the slots. Then the
// readers (those launched ahead too), which must be stopped before the table
// sets they read are cleaned.
template <class G>
void velk_daq_slicer_t<G>::clean_up() {
    core->stop_worker();
    core->release_readers();
    core->release_tables();
    files.clear();
    for (chan_param_t* c : chans) free(c);
    chans.clear();
    chansp.clear();
    current_event_id = time_id{};
    nchans = 0;
    cur_file = prev_file = -1;
    not_found_channels.clear();
    core->losses.clear();
}

template <class G>
void velk_slicer_core<G>::stop_worker() {
    if (s.tid == 0) return;
    pthread_mutex_lock(&s.tmx);
    s.task.stop = 1;
    s.task.go = 1;
    pthread_cond_signal(&s.tcond);
    pthread_mutex_unlock(&s.tmx);
    if (pthread_join(s.tid, nullptr) == 0) {
        s.tid = 0;
        if constexpr (!G::is_legacy) {
            if (s.debug > 0) {
                velk_msg::out(velk_msg::trace, "THREAD joined table_thread: ");
                velk_msg::flush_out();
            }
        }
    } else if (s.debug > 0) {
        velk_msg::out(velk_msg::trace, "Failed to join table_thread: %lu\n", static_cast<unsigned long>(s.tid));
    }
}

// The readers launched ahead go with the channels' own readers.
template <class G>
void velk_slicer_core<G>::release_readers() {
    if (s.read_chans == nullptr) return;
    for (int i = 0; i < s.nchans; ++i) {
        drop_ahead(i);
        if (s.read_chans[i] == nullptr) continue;
        if (static_cast<size_t>(i) < runs.size()) forget(runs[i].cur);
        destroy_reader(s.read_chans[i]);  // the account goes with the clean-up: nothing to note
        s.read_chans[i] = nullptr;
        if constexpr (!G::is_legacy) {
            if (s.debug > 0) {
                velk_msg::out(velk_msg::trace, "slicer clean_up read_chans[%d]\n", i);
                velk_msg::flush_out();
            }
        }
    }
    free(s.read_chans);
    s.read_chans = nullptr;
    runs.clear();
}

// Only after the worker has ended: the slot count is the one it was given.
template <class G>
void velk_slicer_core<G>::release_tables() {
    if (s.get_tables == nullptr) return;
    for (int k = 0; k < s.task.get_tables_num; ++k) {
        if (s.get_tables[k] == nullptr) continue;
        s.get_tables[k]->clean_up();
        delete s.get_tables[k];
        s.get_tables[k] = nullptr;
    }
    free(s.get_tables);
    s.get_tables = nullptr;
    s.task = task_t{};
    marks = velk_prefetch_marks{};
}
