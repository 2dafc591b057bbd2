// Which files a request names, apart from the reader: the run catalogue's
// answer for the request's experiment and stream, or a scan of the data
// directory; for a run range, a scan also for the runs the catalogue does
// not cover; each name placed as add_file places it. A window scan's list
// gets the file being written when the window began and the neighbouring
// files of its first and last file; a run request's window is corrected to
// the runs' span. The result is the file list, the final window and where
// the names came from; the reader adopts it. Also the first-file check that
// ends init.
//
// Messages and traces are the reader's own (its class name, its debug
// level). Runs on the caller's thread; uses the table set it is given for
// the scans' looks into files and leaves it cleaned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_set.h"
#include "run_catalogue.h"
#include "scan_listing.h"
#include "velk_daq_reader_t.h"
#include "velk_file_get_tables_t.h"
#include "velk_generation.h"

namespace velk_reader_detail {

// Where the names of a file list came from.
enum class name_source { caller_list, run_catalogue, local_scan };

// A file the resolution found but left out of the list, for the reader's
// account: a name add_file could not place (none of that name where it
// looks), or a file whose tables do not load though it may hold events of
// the window. Files still being written are in resolved_files::not_closed.
struct passed_over {
    enum reason { not_found, tables_not_loaded };
    std::string name;  // the base name, or the caller's name
    reason why = not_found;
};

template <class G>
struct resolved_files {
    using time_id = typename G::time_id;
    // Full paths in reading order: the files held before, and those found.
    std::vector<std::string> files;
    // The request's window; a run request's is corrected to the runs' span.
    time_id start{};
    time_id stop{};
    name_source source = name_source::caller_list;
    // start is to keep this list as it is, without the filter by name times
    // (the reader's found_from_run_catalogue): set by every resolution of a
    // request, in every generation; false leaves that flag as it was.
    bool from_run_catalogue = false;
    std::vector<passed_over> left_out;
    // Each path refused as still being written (add_file says so itself).
    std::vector<std::string> not_closed;
};

// While alive, the placement adds each path it refuses as still being
// written to *into.
template <class G>
class noting_not_closed {
public:
    noting_not_closed(const file_placement<G>& p, std::vector<std::string>* into) : p_(p) {
        p_.note_not_closed_in(into);
    }
    ~noting_not_closed() { p_.note_not_closed_in(nullptr); }
    noting_not_closed(const noting_not_closed&) = delete;
    noting_not_closed& operator=(const noting_not_closed&) = delete;

private:
    const file_placement<G>& p_;
};

template <class G>
class request_resolution {
public:
    using request_t = typename G::request;
    using tables_t = velk_file_get_tables_t<G>;
    using result_t = resolved_files<G>;

    // The request and the tables must outlive the object; the request is
    // not changed.
    request_resolution(const request_t& req, const file_placement<G>& place, tables_t* tables, int debug)
        : req_(req), place_(place), tables_(tables), debug_(debug) {}

    // The request's files added to `held`, sorted, each name once. 0; or
    // FILES_NOT_FOUND (nothing found, the data directory cannot be read),
    // INV_PARAM (more runs than the reader's max_request_runs, a stream name
    // filling its field), INTERN_ERROR (no memory for a run number). *out is filled whatever the result: on failure the list
    // is what was held, and the flags say what the search had found.
    int resolve(std::vector<std::string> held, result_t* out);
    // The caller's names (null and empty ones left out) placed into `held`
    // and sorted; a name that cannot be placed is left out. Always 0.
    int resolve_list(const std::vector<const char*>& names, std::vector<std::string> held, result_t* out) const;

    // Loads the first file's tables with the channel names as a check: 0,
    // BAD_FILE_FORMAT when they do not load or, with `each_channel`,
    // NOT_FOUND when the dictionary lacks a channel. The tables are cleaned.
    int check_first_file(const std::string& file, const std::vector<std::string>& chans, bool each_channel) const;

private:
    // The run numbers of a run request, each in its own allocation (the
    // catalogue's interface).
    struct run_list {
        std::vector<int*> runs;
        run_list() = default;
        run_list(const run_list&) = delete;
        run_list& operator=(const run_list&) = delete;
        ~run_list();
    };
    // Work state of one resolve.
    struct search {
        std::vector<std::string> names;  // found, in the order found
        run_list runs;
        // What the catalogue answered: its record of each run of a run
        // request, and the base names it gave (sorted for a window
        // request), which the scans for what it lacks pass over and whose
        // tables the window correction does not read.
        std::vector<velk_catalogue_run> per_run;
        std::vector<std::string> catalogue_names;
        int64_t min_diff = -1;  // run scan: how long before the start min_diff_file began
        std::string min_diff_file;
        scan_listing listing;             // the data directory, listed once
        bool catalogue_reported = false;  // the line about an unusable catalogue is printed once
        std::vector<passed_over> left_out;  // by the scans
    };

    uint32_t start_second() const { return req_.start_time.time.timeup; }
    uint32_t stop_second() const { return req_.stop_time.time.timeup; }
    // The request's stream for the catalogue and the scans; empty admits
    // every stream.
    const char* stream() const { return req_.stream_name; }

    int find_period_files(search* w, result_t* out);
    int find_run_files(search* w, result_t* out);
    int make_runs(run_list* runs) const;
    void report_unusable_catalogue(search* w, int status, const std::string& description) const;
    void cross_check_runs(search* w) const;
    void admit_names(const std::vector<std::string>& names, result_t* out) const;
    void report_unplaced(const std::vector<passed_over>& left_out) const;
    int list_directory(search* w) const;
    int scan_all_runs(search* w);
    int period_scan(search* w, bool traced);
    void add_uncatalogued_files(search* w);
    void note_catalogue_names(search* w, const std::vector<std::string>& others = {}) const;
    bool catalogued(const search& w, const std::string& name) const;
    void add_file_before_window(search* w);
    int run_scan(search* w, const std::vector<int>& wanted, std::vector<char>* held);
    bool take_for_run_window(search* w, const listed_entry& e);
    void pass_over_unloaded(search* w, const std::string& name, const char* what) const;
    std::vector<std::string> other_mode_run_files(search* w) const;
    void add_uncatalogued_run_files(search* w);
    void report_missing_runs(const std::vector<int>& runs, const std::string& why) const;
    const typename G::eit_table* load_index(const std::string& path);
    enum class reach { in, out, not_loaded };
    reach tables_reach_window(const std::string& entry);
    bool tables_span(const std::string& path, uint32_t* first, uint32_t* last);
    void add_neighbours(search* w, std::vector<std::string>* files) const;
    void add_neighbour(search* w, bool first, std::vector<std::string>* files) const;
    void correct_window(search* w, result_t* out);
    bool catalogue_span(const search& w, uint32_t* t1, uint32_t* t2) const;
    void files_span(const search& w, const std::vector<std::string>& files, uint32_t* t1, uint32_t* t2);
    std::string data_path(const std::string& entry) const;

    const request_t& req_;
    const file_placement<G> place_;
    tables_t* tables_;
    int debug_;
};

}  // namespace velk_reader_detail

#include "resolution_catalogue_impl.h"
#include "resolution_neighbours_impl.h"
#include "resolution_runs_impl.h"
#include "resolution_scan_impl.h"
#include "resolution_window_impl.h"
