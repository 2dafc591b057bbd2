// velk_dump_file: the probe picks the generation, that generation's reader
// answers through its one-file queries and dumps.
#include "dump_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_probe.h"
#include "time_text.h"
#include "velk_daq_reader.h"
#include "velk_daq_reader_2010.h"
#include "velk_daq_reader_2024.h"

namespace {

// Any value other than 2024 and 2010 is called legacy, the same fallback that velk_dump_file uses
// to pick the reader.
const char* generation_name(int g) { return g == 2024 ? "2024" : g == 2010 ? "2010" : "legacy"; }

// The dictionary holds `name` (the file is loaded into the reader).
template <class G>
bool has_channel(velk_daq_reader_t<G>& r, const std::string& path, const std::string& name) {
    // The count call comes first because it loads the dictionary that get_channel_name then reads
    // by index.
    int n = 0;
    if (r.get_number_of_channels(path.c_str(), &n, 0) != 0) return false;
    for (int i = 0; i < n; ++i) {
        // An entry can have no name; it is passed over and the search goes on to the next one.
        const char* c = r.get_channel_name(i, nullptr, nullptr, nullptr);
        if (c != nullptr && name == c) return true;
    }
    return false;
}

// The event seconds come from the probe's facts, not from this reader, so they are printed even
// when the reader cannot load the file. The channel and description counts are then 0.
template <class G>
void print_summary(velk_daq_reader_t<G>& r, const std::string& path, const velk_file_facts& f) {
    int n = 0;
    const int st = r.get_number_of_channels(path.c_str(), &n, 1);
    printf("file: %s\ngeneration: %s\nchannels: %d\n", path.c_str(), generation_name(f.generation), st == 0 ? n : 0);
    printf("descriptions: %zu\nfirst event second: %u (%s)\nlast event second: %u (%s)\n",
           st == 0 ? r.get_descr_list()->size() : size_t(0), f.first_second, velk_tool_utc(f.first_second).c_str(),
           f.last_second, velk_tool_utc(f.last_second).c_str());
}

// Prints one part of one channel's events. For the legacy generation the else branch is discarded
// at compile time, so that reader need not have the print_channel functions. Elsewhere the name is
// looked up first, so an absent channel gives an error and no output.
template <class G>
int dump_channel(velk_daq_reader_t<G>& r, const std::string& path, const velk_dump_options& o, std::string* error) {
    if constexpr (G::is_legacy) {
        *error = path + ": channel dumps need a file of the 2010 or 2024 generation";
        return 1;
    } else {
        if (!has_channel(r, path, o.channel)) {
            *error = path + ": no channel " + o.channel;
            return 1;
        }
        using part = velk_dump_options::part;
        if (o.channel_part == part::event_headers) r.print_channel_event_headers(path.c_str(), o.channel.c_str());
        if (o.channel_part == part::channel_headers) r.print_channel_channel_headers(path.c_str(), o.channel.c_str());
        if (o.channel_part == part::data) r.print_channel_channel(path.c_str(), o.channel.c_str());
        return 0;
    }
}

// One reader serves all the requested sections, so its loss account at the end covers them
// together. A missing index table sets rc to 1, which skips the channel dump and the loss report
// but not the clean-up.
template <class G>
int dump(const std::string& path, const velk_file_facts& f, const velk_dump_options& o, std::string* error) {
    velk_daq_reader_t<G> r;
    r.set_data_dir("");  // the path is used as given
    int rc = 0;
    if (o.tables) print_summary(r, path, f);
    if (o.dictionary) r.print_all_channels(path.c_str());
    // The reader's last error is copied into the message here, before clean_up.
    if (o.index && r.print_event_index_table(path.c_str(), -1) != 0) {
        *error = path + ": no event index table to print (" + r.get_last_error() + ")";
        rc = 1;
    }
    if (rc == 0 && !o.channel.empty()) rc = dump_channel(r, path, o, error);
    // Standard output is buffered and standard error is not, so without the flush the loss text
    // could appear ahead of the dump when both go to one place.
    fflush(stdout);
    // What the reader could not read of the file (a channel basket that does
    // not open, events that fail the decode checks) after what it printed.
    const std::string lost = velk_daq_reader_losses_text(*r.get_losses(), "velk_daq_dump");
    // Losses are reported only when nothing failed before, so they do not replace an earlier
    // reason in *error.
    if (rc == 0 && !lost.empty()) {
        fputs(lost.c_str(), stderr);
        *error = o.file + ": not all of it could be read";
        rc = 1;
    }
    r.clean_up();
    return rc;
}

}  // namespace

// Resolves the path, probes the file once, and passes the facts found to the dump of the matching
// generation. Failures met here are reported under the name the caller gave, while most of those
// in dump use the resolved path.
int velk_dump_file(const velk_dump_options& o, std::string* error) {
    // Absolute: the reader would search a bare name along its data paths.
    char real[PATH_MAX];
    if (realpath(o.file.c_str(), real) == nullptr) {
        *error = o.file + ": " + strerror(errno);
        return 1;
    }
    const std::string path = real;
    velk_file_facts f;
    std::string why;
    if (!velk_probe_daq_file(path, &f, &why)) {
        *error = o.file + ": not a DAQ file: " + why;
        return 1;
    }
    if (f.generation == 2024) return dump<velk_gen_2024>(path, f, o, error);
    if (f.generation == 2010) return dump<velk_gen_2010>(path, f, o, error);
    // Everything the probe accepts that is neither 2024 nor 2010 is read as legacy.
    return dump<velk_gen_legacy>(path, f, o, error);
}
