// The reader's internal side, behind its `impl`: the bookkeeping of a walk
// and of the dictionary query, and the steps that several public
// operations share. It works on the reader that owns it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "delivery.h"
#include "file_set.h"
#include "request_resolution.h"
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
    // The names the last init by request found but could not place (not
    // closed, or not where add_file looks), for the account of what the
    // reader did not deliver.
    std::vector<unplaced_name> unplaced;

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
    typename delivery<G>::targets targets() const {
        return {r_.results, r_.chan_name_map, r_.nchans, r_.debug, r_.slicer};
    }
    int fetch(typename reader_t::time_id* id, int op);
    int setup_slicer();

    // Loads fl, placed as add_file would place it, into the reader's own
    // table set; the file list stays as it is. 0, or the recorded code of
    // the placement, or -1 (recorded) when the load failed.
    int load_one_file(const char* fl, int d_mode, const std::vector<std::string>* filter);
    int loaded_dictionary_size(int* num);
    void dump_channel(const char* fl, const char* name, void (read_chan_t::*print)());

private:
    reader_t& r_;
};

template <class G>
void reader_impl<G>::adopt(resolved_files<G>&& res) {
    r_.files = std::move(res.files);
    r_.request.start_time = res.start;
    r_.request.stop_time = res.stop;
    if (res.from_run_catalogue) r_.found_from_run_catalogue = true;
    unplaced = std::move(res.unplaced);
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
