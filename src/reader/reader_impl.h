// The reader's internal side, behind its `impl`: the bookkeeping of a walk
// and of the dictionary query, and the steps that several public
// operations share. It works on the reader that owns it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "delivery.h"
#include "file_set.h"
#include "loss_log.h"
#include "request_resolution.h"
#include "velk_daq_reader_losses.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_slicer_t.h"

namespace velk_reader_detail {

// A result entry and its data buffer.
template <class R>
void release_entry(R* r) {
    if (r == nullptr) return;
    free(r->data);
    delete r;
}

template <class G>
class reader_impl {
public:
    using reader_t = velk_daq_reader_t<G>;
    using read_chan_t = typename reader_t::read_chan_t;

    explicit reader_impl(reader_t& r) : r_(r) {}
    reader_impl(const reader_impl&) = delete;
    reader_impl& operator=(const reader_impl&) = delete;

    delivery<G> walk;       // routes and request indices of get_data
    std::string dict_name;  // the last dictionary name handed out
    // What this run could not hand out, apart from what the slicer passed
    // over (its own log): files refused, blocks naming no channel asked for,
    // and what the one-file queries could not read. Cleared by clean_up.
    velk_loss::log losses;

    // For the request's resolution: a file it did not take into the list.
    void refuse_file(const std::string& file, velk_loss::refusal why) {
        losses.add(velk_loss::kind::file_refused, file, -1, int(why), 0);
    }
    void refuse_not_closed(const std::vector<std::string>& paths) {
        for (const std::string& p : paths) refuse_file(p, velk_loss::refusal::not_closed);
    }
    // The account as records (reader_losses_impl.h), valid until the next
    // call or clean_up.
    const std::vector<velk_daq_reader_loss>& account();
    void set_loss_window();

    // add_file's way with the reader's current settings.
    file_placement<G> placement() const {
        return file_placement<G>(r_.request.ddir, r_.request.exp_name, r_.data_path_list, r_.debug,
                                 r_.close_time_rule);
    }
    request_resolution<G> resolution() {
        return request_resolution<G>(r_.request, placement(), &r_.get_tables, r_.debug);
    }
    // Takes the resolution's list and window, and its word on the filter.
    void adopt(resolved_files<G>&& res);
    void release_channels();

    // The reader's side of a walk: its result entries and settings.
    typename delivery<G>::targets targets() {
        return {r_.results, r_.chan_name_map, r_.nchans, r_.debug, r_.slicer, &losses};
    }
    int fetch(typename reader_t::time_id* id, int op);
    int setup_slicer();
    // The slicer's release hook: the result entries still lent r's blocks
    // keep them.
    static void on_release(void* self, read_chan_t* r) {
        auto* me = static_cast<reader_impl*>(self);
        me->walk.keep_out(me->targets(), r);
    }

    // Loads fl, placed as add_file would place it, into the reader's own
    // table set; the file list stays as it is. 0, or the recorded code of
    // the placement, or -1 (recorded) when the load failed.
    int load_one_file(const char* fl, int d_mode, const std::vector<std::string>* filter);
    int loaded_dictionary_size(int* num);
    void dump_channel(const char* fl, const char* name, void (read_chan_t::*print)());
    void note_dump_losses(read_chan_t* rc, const char* name, int st, const typename G::cdt_entry* entry);

private:
    std::string channel_name(int ch) const;
    void take_into_account(const velk_loss::entry& e);

    reader_t& r_;
    std::vector<velk_daq_reader_loss> account_;
};

template <class G>
void reader_impl<G>::adopt(resolved_files<G>&& res) {
    r_.files = std::move(res.files);
    r_.request.start_time = res.start;
    r_.request.stop_time = res.stop;
    if (res.from_run_catalogue) r_.found_from_run_catalogue = true;
    // What the resolution found but left out: the account's files refused.
    const bool one_dir = !r_.request.ddir.empty() && r_.request.ddir.find(':') == std::string::npos;
    for (const passed_over& p : res.left_out) {
        const velk_loss::refusal why = p.why == passed_over::tables_not_loaded ? velk_loss::refusal::tables_not_loaded
                                                                              : velk_loss::refusal::unreadable;
        const bool bare = p.name.find('/') == std::string::npos;
        refuse_file(one_dir && bare ? r_.request.ddir + p.name : p.name, why);
    }
    refuse_not_closed(res.not_closed);
}

template <class G>
void reader_impl<G>::release_channels() {
    for (auto* r : r_.results) release_entry(r);
    r_.results.clear();
    r_.chans.clear();
    r_.chan_name_map.clear();
    r_.nchans = 0;
}

}  // namespace velk_reader_detail
