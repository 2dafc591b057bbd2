// The reader: the class through which a program reads DAQ data. It holds the
// request and settings, the requested channels (one result entry each), the
// ordered list of files and, from start until clean_up, the slicer that
// delivers aligned events; get_data hands each delivered channel out in the
// channel's own result entry.
//
// One implementation for the three generations; each generation has its own
// name (velk_daq_reader, _2010, _2024) in its own header.
//
// Use: construct, change settings, name channels (add_channel or init), name
// files (add_file or init), start, get_data until it answers -3, clean_up.
// While started, operations that would change the request, the channels or
// the files answer VELK_DAQ_READER_NOT_ALLOWED: the slicer's threads read
// them. A reader is used by one thread at a time and takes no locks.
//
// Lifetimes of what the reader hands out:
// - get_data's `out` pointers (each a result entry's `res`) and the headers
//   and data they point to: until that channel's next delivery, rem_channel
//   of that channel, clean_up or destruction.
// - get_channel_name(ch, sub), get_nickname, get_channel_params,
//   get_file_name, get_experiment, get_stream, get_catalog_dir,
//   get_data_dir, get_data_path_list, get_last_error, get_period,
//   get_start_point, get_stop_point, get_time_diff: until the next call that
//   changes that item (a setter, rem_channel, remove_file, sort_my_files,
//   init, clean_up) or destruction.
// - get_channel_name(ch, num, evtype, dtype): a NUL-terminated copy, valid
//   until the next such query, clean_up or destruction.
// - get_request_indices: until the next get_data, clean_up or destruction.
// - get_losses: the list and its records until the next get_losses,
//   get_data, start, init, clean_up or destruction.
// - get_descr_list, get_reader_tables: the reader's own table set, valid for
//   the reader's life; its contents change with every table load.
// Nothing handed out is to be freed by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "velk_daq_reader_losses.h"
#include "velk_daq_reader_records.h"
#include "velk_file_get_tables_t.h"
#include "velk_generation.h"

namespace velk_reader_detail {
template <class G>
class reader_impl;
}  // namespace velk_reader_detail

// The slicer and the channel reader stay the library's business: the reader
// holds the one by pointer and names the other's type only.
template <class G>
class velk_daq_slicer_t;
template <class G>
class velk_daq_read_chan_t;

template <class G>
struct velk_reader_result_of;
template <>
struct velk_reader_result_of<velk_gen_legacy> {
    using type = velk_daq_reader_result_entry;
};
template <>
struct velk_reader_result_of<velk_gen_2010> {
    using type = velk_daq_reader_result_entry_2010;
};
template <>
struct velk_reader_result_of<velk_gen_2024> {
    using type = velk_daq_reader_result_entry_2024;
};

// Byte-wise ordering of the 2024 name map's keys.
struct str_cmp {
    bool operator()(const std::string& a, const std::string& b) const { return a.compare(b) < 0; }
};

// Removes every element of c equal to n, keeping the order of the others;
// returns how many were removed.
template <class C, class V>
size_t remove_from_container(C& c, const V& n) {
    const size_t before = c.size();
    size_t k = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (!(c[i] == n)) c[k++] = c[i];
    c.resize(k);
    return before - k;
}

template <class G>
class velk_daq_reader_t {
public:
    using time_id = typename G::time_id;
    using request_t = typename G::request;
    using entry_t = typename G::channel_entry;
    using result_t = typename velk_reader_result_of<G>::type;
    using chan_param_t = typename G::chan_param;
    using chan_header_t = typename G::chan_header;
    using slicer_t = velk_daq_slicer_t<G>;
    using tables_t = velk_file_get_tables_t<G>;
    using read_chan_t = velk_daq_read_chan_t<G>;

    // Takes the defaults, the environment (DAQ_MAX_TIME_STEP_SEC and _USEC in
    // 2010 and 2024, VELK_DAQ_DATA_PATH_LIST) and selects the generation's
    // data format in the platform conversions (process-wide).
    velk_daq_reader_t();
    // Releases everything still held: slicer, channels, files, table set.
    ~velk_daq_reader_t();
    velk_daq_reader_t(const velk_daq_reader_t&) = delete;
    velk_daq_reader_t& operator=(const velk_daq_reader_t&) = delete;

    // ---- settings (status results are recorded in get_last_error)
    void set_debug(int db);
    int get_debug() const { return debug; }
    int set_synch_mode(int synch);
    int get_synch_mode() const { return request.synch_mode; }
    int set_period(const time_id* id);
    int set_start_point(const time_id* start);
    int set_stop_point(const time_id* stop);
    const time_id* get_period() const { return &request.period; }
    const time_id* get_start_point() const { return &request.start_time; }
    const time_id* get_stop_point() const { return &request.stop_time; }
    // 1 for a null ts, else 0; records no status; allowed while started.
    // The value is stored as given (microseconds of a second or more
    // included); the slicer takes it at the next start.
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    int set_time_diff(const time_stamp* ts);
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    const time_stamp* get_time_diff() const { return &request.time_diff; }
    // At most 31 characters; longer names answer INV_PARAM.
    int set_experiment(const char* exp);
    int set_stream(const char* stream);
    const char* get_experiment() const { return request.exp_name; }
    const char* get_stream() const { return request.stream_name; }
    int set_catalog_dir(const char* cdir);
    const char* get_catalog_dir() const { return request.cdir.c_str(); }
    // Empty or null clears it; otherwise stored with a trailing "/".
    int set_data_dir(const char* ddir);
    const char* get_data_dir() const { return request.ddir.c_str(); }
    // Allowed while started; null is taken as empty.
    void set_data_path_list(const char* path) { data_path_list = path != nullptr ? path : ""; }
    const char* get_data_path_list() const { return data_path_list.c_str(); }
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    void set_by_time_fix(bool fix);
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    bool is_by_time_fix() const { return by_time_fix; }
    // add_file refuses files changed within the last 30 s (still being
    // written) unless this is false or VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME
    // is set; for this reader only, kept over clean_up. Legacy readers have
    // no such rule.
    void set_close_time_rule(bool on) { close_time_rule = on; }
    bool get_close_time_rule() const { return close_time_rule; }
    static const char* error_i2a(int code) { return velk_daq_reader_status_text(code); }
    const char* get_last_error() const { return last_error.c_str(); }

    // ---- channels ("NAME[:SUB][;NICK]"; texts over 255 characters, names
    // over 255 (legacy 79) and subchannels below -1 answer INV_PARAM)
    int add_channel(const daq_channel_entry* chan);
    int rem_channel(const char* chan);
    int get_number_of_channels() const { return nchans; }
    const char* get_channel_name(int ch, int* subchan = nullptr) const;
    const char* get_nickname(const char* name) const;
    velk_chan_prms* get_channel_params(const char* name);

    // ---- files
    // how true: append, false: put in front.
    int add_file(const char* fl, bool how = true);
    int remove_file(const char* f);
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    int remove_file(const std::string& f);
    // Sorts by file-name time and drops repeated names; does nothing while
    // started.
    void sort_my_files();
    const char* get_file_name(int n) const;
    int get_number_of_files() const { return static_cast<int>(files.size()); }
    int get_number_of_events() const { return evs; }
    int get_number_of_empty_events() const { return evs_empty; }

    // ---- set-up by a request (cleans up a started reader first): the time
    // window (start and stop second; 0 leaves that side open) or the runs
    // run_first .. run_last (run_last 0 or not above run_first: run_first
    // alone; at most max_request_runs runs, else INV_PARAM), the experiment
    // and the catalogue and data directories. The files come from the run
    // catalogue in cdir, or from a scan of the data directory when it has
    // none; a locally found list gets the neighbouring files of its first
    // and last file, and a run request's window becomes the runs' span when
    // it misses them. Then the first file's tables are loaded as a check:
    // NOT_FOUND when it lacks a channel asked for, BAD_FILE_FORMAT when they
    // do not load; FILES_NOT_FOUND when no file was found. The request is
    // copied; chansl (optional) is added as by add_channel.
    static constexpr int64_t max_request_runs = 10000;
    int init(const request_t* req, const std::vector<daq_channel_entry*>* chansl);

    // ---- set-up by a list of file names (cleans up a started reader first)
    int init(const std::vector<const char*>* fls, const std::vector<daq_channel_entry*>* chansl);
    int init(const std::vector<std::string>* fls, const std::vector<daq_channel_entry*>* chansl);

    // ---- delivery
    int start();
    // out receives one pointer per delivered channel (and per slow channel
    // delivered before), in the order the channels were requested.
    int get_data(time_id* id, std::vector<entry_t*>* out, int op);
    // The request index of each pointer the last get_data put into `out`,
    // in the same order: that channel's position in the channel list (as
    // get_channel_name(ch) counts it), so that a caller needs no name to
    // know which of its channels an entry is. Empty when get_data failed.
    const std::vector<int32_t>* get_request_indices() const;
    // Whether the last get_data delivered channel `ch` itself (false: a slow
    // channel listed with its last value, or a channel not listed).
    bool is_updated(int ch) const { return ch >= 0 && ch < nchans && results[ch]->updated != 0; }
    // The account of what this run could not hand out, as it stands now
    // (velk_daq_reader_losses.h): files refused or not read, channels a file
    // does not list or whose basket does not open there, events that failed
    // the decode checks, blocks naming no channel asked for. Kept from init
    // or the first add_file until clean_up, which clears it; the one-file
    // queries add what they could not read of their file.
    const std::vector<velk_daq_reader_loss>* get_losses();

    // ---- the reader's own table set
    const char* get_channel_name(int ch, int* num, uint32_t* evtype, uint32_t* dtype);
    std::vector<chan_descr_2010*>* get_descr_list() { return get_tables.get_descr_list(); }
    template <class H = G, std::enable_if_t<H::is_2024, int> = 0>
    tables_t* get_reader_tables() { return &get_tables; }

    // ---- diagnostics, on standard output
    void print_files() const;
    void print_channels() const;
    // The one-file queries find `fl` as add_file would (with its messages
    // and codes) and load its tables into the reader's own table set; the
    // file list is not touched. The tables stay loaded, so
    // get_channel_name(ch, num, evtype, dtype) answers for that file.
    // Results: 0; -7 an argument absent or empty; -6 no dictionary or index
    // table of this generation; -1 tables not loaded or without entries;
    // otherwise add_file's code.
    // *num: the file's dictionary channels; d_mode nonzero loads the
    // channel descriptions too. `num` is untouched on failure.
    int get_number_of_channels(const char* fl, int* num, int d_mode);
    void print_all_channels(const char* fl);
    // Appends the descriptions of the file's dictionary channels, each with
    // its dictionary count. They belong to the reader's table set: valid
    // until its next table load or clean_up; never freed by the caller.
    int fill_chan_descr(const char* fl, std::vector<chan_descr_2010*>* vc);
    // The index-table entries of event type tp (tp < 0: every type).
    int print_event_index_table(const char* fl, int tp);
    // 2010 and 2024: decodes channel `name` of `fl` and prints the event
    // headers, server-block headers, channel headers or data of each of its
    // events. The channel list is left as it was. Not while started.
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    void print_channel_event_headers(const char* fl, const char* name);
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    void print_channel_server_block_headers(const char* fl, const char* name);
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    void print_channel_channel_headers(const char* fl, const char* name);
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    void print_channel_channel(const char* fl, const char* name);

    // Duration of the request or of the file set in microseconds, or a
    // negative code (-1 no files, -2 tables not loaded, -3 no events, -4 no
    // span known).
    double get_time_period_us();
    // Stops and releases the slicer, the channels and the files; back to the
    // defaults (debug, data path list and the request's window stay).
    void clean_up();

private:
    // The reader's own bookkeeping and every helper live in the internal
    // velk_reader_detail::reader_impl<G> behind `impl`, a pimpl rather than
    // an internal base: the specified members below must stay members of
    // this class, and a base would have to be declared in this header too.
    friend struct velk_reader_test_access;  // the test suite's view of the internals
    friend class velk_reader_detail::reader_impl<G>;

    int check_request();
    int set_channels(const std::vector<daq_channel_entry*>* chansl);
    int set_error(int code);

    std::vector<std::string> files;
    std::vector<result_t*> results;
    std::vector<std::string> chans;
    std::map<std::string, int32_t, str_cmp> chan_name_map;  // used by 2024 only
    int32_t nchans;
    request_t request;
    double time_start;
    double time_stop;
    slicer_t* slicer;
    time_id current_event_id;
    std::vector<entry_t*> cur_res;
    int32_t debug;
    int32_t evs_empty;
    int32_t evs;
    tables_t get_tables;
    std::string last_error;
    std::string data_path_list;
    bool by_time_fix;               // not used by the legacy reader
    bool found_from_run_catalogue;  // init resolved the list: start keeps it as it is
    bool close_time_rule = true;    // not used by the legacy reader
    std::unique_ptr<velk_reader_detail::reader_impl<G>> impl;
};

extern template class velk_daq_reader_t<velk_gen_legacy>;
extern template class velk_daq_reader_t<velk_gen_2010>;
extern template class velk_daq_reader_t<velk_gen_2024>;
