// The table-prefetch worker and find_ready_table: a bounded producer of
// loaded table sets and its consumer, meeting in the task record and the
// slots under tmx, with every waited-for change signalled on tcond.
// No other lock is taken while tmx is held; files are loaded outside it.
#pragma once

#include <cstdio>
#include <cstring>

#include "message_out.h"
#include "slicer_core.h"
#include "slicer_texts.h"
#include "velk_table_load_text.h"
#include "velk_daq_slicer_t.h"

namespace velk_slicer_detail {

template <class G>
int first_free_slot(const get_tables_task_t<G>* t) {
    for (int k = 0; k < t->get_tables_num; ++k)
        if (t->get_tables[k] == nullptr) return k;
    return -1;
}

// Takes a load permit and a free slot, waiting while there is neither. Such
// a wait can only end by the slicer's thread releasing a table set, so it is
// marked as blocked for find_ready_table. Returns the slot, or -1 on stop.
template <class G>
int take_permit(get_tables_task_t<G>* t, velk_prefetch_marks* m) {
    pthread_mutex_lock(t->tmx);
    while (t->stop == 0 && (t->go == 0 || first_free_slot(t) < 0)) {
        if (m->blocked == 0) {
            m->blocked = 1;
            pthread_cond_signal(t->tcond);
        }
        pthread_cond_wait(t->tcond, t->tmx);
    }
    m->blocked = 0;
    int indx = -1;
    if (t->stop == 0) {
        if (t->go > 0) --t->go;
        indx = first_free_slot(t);
    }
    pthread_mutex_unlock(t->tmx);
    return indx;
}

template <class G>
bool stop_requested(get_tables_task_t<G>* t) {
    pthread_mutex_lock(t->tmx);
    const bool s = t->stop != 0;
    pthread_mutex_unlock(t->tmx);
    return s;
}

// True when three loaded table sets wait to be claimed and nobody waits for
// a file further on; the permit goes back, and the worker waits until the
// slicer claims a set, asks for a file further on or stops it (each of which
// signals tcond), so that a reader that needs the next file never waits for
// a timer.
template <class G>
bool back_off(get_tables_task_t<G>* t, const velk_prefetch_marks* m) {
    pthread_mutex_lock(t->tmx);
    const auto full = [&] { return t->ready > 2 && m->wanted < m->current; };
    const bool backed_off = full();
    if (backed_off) {
        ++t->go;
        pthread_cond_signal(t->tcond);
        while (t->stop == 0 && full()) pthread_cond_wait(t->tcond, t->tmx);
    }
    pthread_mutex_unlock(t->tmx);
    return backed_off;
}

// Loads file `current` of the list; null (after the message, with *rc the
// load code) on failure.
template <class G>
velk_file_get_tables_t<G>* load_table_set(get_tables_task_t<G>* t, int current, int* rc) {
    auto* ts = new velk_file_get_tables_t<G>(t->mode);
    pthread_mutex_lock(t->tmx);
    ts->debug = t->slicer != nullptr ? t->slicer->get_debug() : 0;
    pthread_mutex_unlock(t->tmx);
    const std::string& file = (*t->files)[current];
    *rc = ts->get_all_tables(file, 0, t->chans);
    if (*rc == 0) return ts;
    // The walk passes over this file; say so whatever the debug level.
    velk_msg::err(velk_msg::warning, slicer_texts<G>::load_failed, file.c_str(), *rc, velk_table_load_text(*rc));
    delete ts;
    return nullptr;
}

// A file whose tables did not load: its code is marked for the channels
// that come to it, which pass over it, and its permit is given back (it
// takes no slot); the worker goes on with the next file.
template <class G>
void mark_failed(get_tables_task_t<G>* t, velk_prefetch_marks* m, int current, int rc) {
    pthread_mutex_lock(t->tmx);
    t->status = 1;
    if (size_t(current) < m->load_code.size()) m->load_code[size_t(current)] = rc != 0 ? rc : -1;
    m->current = current + 1;
    ++t->go;
    pthread_cond_signal(t->tcond);
    pthread_mutex_unlock(t->tmx);
}

// The worker's rounds, up to the end of the list or the stop request.
template <class G>
void load_rounds(get_tables_task_t<G>* t, velk_prefetch_marks* m) {
    const int max = static_cast<int>(t->files->size());
    for (int current = 0; current < max;) {
        const int indx = take_permit(t, m);
        if (indx < 0) break;
        if constexpr (!G::is_legacy) {  // legacy loads without a bound
            if (back_off(t, m)) continue;
        }
        int rc = 0;
        velk_file_get_tables_t<G>* ts = load_table_set(t, current, &rc);
        if (ts == nullptr) {
            mark_failed(t, m, current++, rc);
            continue;
        }
        if constexpr (!G::is_legacy) {  // not yet published: nobody else knows it
            if (stop_requested(t)) {
                ts->clean_up();
                delete ts;
                break;
            }
        }
        pthread_mutex_lock(t->tmx);
        t->get_tables[indx] = ts;
        ++t->ready;
        m->current = ++current;
        pthread_cond_signal(t->tcond);
        pthread_mutex_unlock(t->tmx);
        if (stop_requested(t)) break;
    }
}

}  // namespace velk_slicer_detail

// The prefetch worker: loads the table sets of the files in list order into
// free slots, at most three unclaimed ones ahead, passing over a file that
// does not load, and after the list waits for the stop request (legacy:
// ends at once). status is 1 from a failed load until the end of the list.
template <class G>
void* velk_slicer_core<G>::table_worker(void* prm) {
    using namespace velk_slicer_detail;
    auto* t = static_cast<task_t*>(prm);
    velk_prefetch_marks* m = &t->slicer->core->marks;
    if (!stop_requested(t)) load_rounds(t, m);
    pthread_mutex_lock(t->tmx);
    t->status = 0;
    m->list_done = 1;
    pthread_cond_signal(t->tcond);
    if constexpr (!G::is_legacy) {
        while (t->stop == 0) pthread_cond_wait(t->tcond, t->tmx);
    }
    pthread_mutex_unlock(t->tmx);
    return nullptr;
}

// Called with tmx held.
template <class G>
typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::find_in_slots(const char* file) {
    if (s.get_tables == nullptr) return nullptr;
    for (int k = 0; k < s.task.get_tables_num; ++k) {
        table_set_t* ts = s.get_tables[k];
        if (ts != nullptr && strcmp(ts->get_file_name().c_str(), file) == 0) {
            if (s.task.ready > 0) --s.task.ready;
            pthread_cond_signal(&s.tcond);  // a worker backing off may load again
            return ts;
        }
    }
    return nullptr;
}

// The first list index at or after the worker's position that names `file`,
// or -1: a file the worker has passed is in a slot or gone for good.
// Called with tmx held.
template <class G>
int velk_slicer_core<G>::index_ahead(const char* file) const {
    for (size_t k = static_cast<size_t>(marks.current); k < s.files.size(); ++k)
        if (strcmp(s.files[k].c_str(), file) == 0) return static_cast<int>(k);
    return -1;
}

template <class G>
typename velk_daq_slicer_t<G>::table_set_t* velk_daq_slicer_t<G>::find_ready_table(const char* file) {
    return file != nullptr ? core->find_table(file) : nullptr;
}

// Waits while the worker can still bring the file: it is further on in the
// list, the worker has not finished and does not itself wait for the
// slicer's thread to free a slot. A file further on than a waiting one is
// waited for too (a jump over files), the worker then loading past its
// prefetch bound. A file the worker could not load gives null once the
// worker has passed it (load_code_of tells it from the others).
template <class G>
typename velk_slicer_core<G>::table_set_t* velk_slicer_core<G>::find_table(const char* file) {
    pthread_mutex_lock(&s.tmx);
    table_set_t* ts = find_in_slots(file);
    const int idx = ts == nullptr && s.get_tables != nullptr ? index_ahead(file) : -1;
    if (idx >= 0) {
        marks.wanted = idx;
        pthread_cond_signal(&s.tcond);
        while ((ts = find_in_slots(file)) == nullptr && marks.current <= idx && marks.list_done == 0 &&
               marks.blocked == 0 && s.tid != 0)
            pthread_cond_wait(&s.tcond, &s.tmx);
        marks.wanted = -1;
    }
    pthread_mutex_unlock(&s.tmx);
    return ts;
}
