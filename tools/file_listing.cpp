/*
 * Lists the channels of raw files as tab-separated records and reports on a second stream what
 * could not be read. Arguments are all parsed first; then each file is resolved to an absolute
 * path and opened through velk_daq_browser, whose remaining reader tells the generation. That
 * reader supplies the descriptions and the loss account, while the time spans come from a separate
 * table object for the same generation. The close-time rule must reach the readers before the
 * channel count is asked for, since that call loads the file.
 */
#include "file_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "eit_walk.h"
#include "event_util.h"
#include "time_text.h"
#include "tool_info.h"
#include "velk_daq_browser.h"

const char* const velk_ls_help =
    "Usage: velk_daq_ls [--long] [--ignore-close-time] FILE...\n"
    "\n"
    "Lists the channels of DAQ raw files of any format generation, one record\n"
    "a line, the fields separated by tabs:\n"
    "  file  PATH  GENERATION  ENTRIES   the generation (legacy, 2010, 2024) and\n"
    "                                    the channel dictionary's entry count\n"
    "  chan  NAME  TYPES  EVENTS  DESCRIPTION\n"
    "                                    each channel with events: its data\n"
    "                                    types, event count and description (-\n"
    "                                    when the file describes none)\n"
    "  span  EVENT_TYPE  FIRST  LAST  FIRST_TIME  LAST_TIME  FIRST_SECONDS  LAST_SECONDS\n"
    "                                    with --long, per event type: the first\n"
    "                                    and last event number, and their times\n"
    "                                    in ISO 8601 UTC and in seconds since\n"
    "                                    the epoch\n"
    "\n"
    "Options:\n"
    "  -l, --long            add the time spans per event type\n"
    "  --ignore-close-time   also read files changed within the last 30 s (as does\n"
    "                        a set VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "The 2010 and 2024 readers skip a file changed within the last 30 seconds,\n"
    "which may still be written, unless --ignore-close-time is given or\n"
    "VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME is set. What could not be read of a\n"
    "file is said on standard error.\n"
    "\n"
    "Exit status: 0 when every file was listed in full; 1 when a file could not\n"
    "be read, or not all of it (the others are still listed); 2 for a bad\n"
    "argument.\n";

namespace {

// Printed after the reason for a bad argument. The tests compare this text in full.
const char* const usage_line = "Usage: velk_daq_ls [--long] [--ignore-close-time] FILE...\n";

struct ls_options {
    bool long_form = false;
    // True leaves the refusal of recently changed files in force; --ignore-close-time clears it.
    // It is passed both to the browser's readers and to the probe in say_unread.
    bool close_time_rule = true;
};

// The type names of a dictionary's data-type mask (bit (type & 31) per type).
std::string type_names(uint32_t mask) {
    // Joins the names of all set bits with "+", lowest bit first. A bit without a known type is
    // written as its number, so it still shows in the record, and an empty mask gives "-" to keep
    // the column filled.
    std::string s;
    for (int k = 0; k < 32; ++k) {
        if ((mask & (1u << k)) == 0) continue;
        const velk_data_type_info* t = velk_data_type(uint32_t(k));
        if (!s.empty()) s += "+";
        s += t != nullptr ? t->name : std::to_string(k);
    }
    return s.empty() ? "-" : s;
}

// One line of text: tabs and line ends become blanks; empty becomes "-".
std::string one_field(const char* text, size_t room) {
    // The length is bounded by room because a fixed-size field may be filled to its end without a
    // terminator.
    std::string s(text, strnlen(text, room));
    // A tab or line end inside the text would otherwise split the record into extra columns or
    // lines.
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s.empty() ? "-" : s;
}

// The comparison stops at the size of daq_name, so a name that fills the field without a
// terminator still matches. The first match wins.
std::string description_of(const std::vector<chan_descr_2010*>& descr, const char* name) {
    for (const chan_descr_2010* d : descr)
        if (strncmp(d->daq_name, name, sizeof d->daq_name) == 0) return one_field(d->prop_desc, sizeof d->prop_desc);
    return "-";
}


// The times in UTC keep the columns they always had; the seconds follow them.
std::string utc(const time_stamp& t) { return velk_tool_utc(t.timeup, t.timelow); }
std::string seconds(const time_stamp& t) { return velk_tool_seconds(t.timeup, t.timelow); }

// Reads the file's tables a second time through an object of its own. When they do not load, or
// there is no event index table, no span is printed and no error is raised here.
template <class G>
void print_spans(const std::string& path, std::ostream& out) {
    velk_file_get_tables_t<G> t;
    if (t.get_all_tables(path, 0) == 0 && t.get_eit_table() != nullptr) {
        velk_for_each_eit_entry(t.get_eit_table(), [&](const auto& h) {
            out << "span\t" << event_name_itoa(int(h.event_type)) << '\t' << h.event_number_first << '\t'
                << h.event_number_last << '\t' << utc(h.event_time_first) << '\t' << utc(h.event_time_last)
                << '\t' << seconds(h.event_time_first) << '\t' << seconds(h.event_time_last) << '\n';
        });
    }
    t.clean_up();
}

// Says on `err` what the reader could not read of the file; true when that
// is nothing.
template <class R>
bool read_in_full(R& r, std::ostream& err) {
    // The loss text serves as the test as well as the message: an empty text means that nothing
    // was lost.
    const std::string lost = velk_daq_reader_losses_text(*r.get_losses(), "velk_daq_ls");
    err << lost;
    return lost.empty();
}

// A file no generation reads: refused as still being written (the reader
// says so), or not a file of any generation.
bool say_unread(const std::string& arg, const std::string& path, const ls_options& o, std::ostream& err) {
    // Asks a fresh 2024 reader to load the file just to see its loss account. The answer is false
    // on both paths, so list_file can return it directly.
    velk_daq_reader_2024 probe;
    // The probe must follow the same rule as the browser's readers, or it could report a refusal
    // that the user had lifted.
    probe.set_close_time_rule(o.close_time_rule);
    int n = 0;
    probe.get_number_of_channels(path.c_str(), &n, 0);
    for (const velk_daq_reader_loss& l : *probe.get_losses())
        if (l.kind == VELK_DAQ_LOSS_FILE_REFUSED) {
            // The account printed here already holds the reason, so the general message below is
            // left out.
            read_in_full(probe, err);
            return false;
        }
    err << "velk_daq_ls: " << arg << ": no format generation reads it\n";
    return false;
}

// The descriptions of the file's channels from the answering reader, with
// the dictionary loaded again when the descriptions do not load.
template <class R>
std::vector<chan_descr_2010*> descriptions(R& r, velk_daq_browser& b) {
    // A failed load may leave part of a list behind, so it is cleared and every channel then shows
    // "-". Nothing in this code frees the pointers; list_file finishes with them before b.Clean().
    std::vector<chan_descr_2010*> d;
    if (r.fill_chan_descr(b.GetFileName(), &d) == 0) return d;
    d.clear();
    b.GetNchan();
    return d;
}

// n counts dictionary entries, including those without events, so the number on the file line can
// be higher than the number of chan lines.
void print_channels(velk_daq_browser& b, int n, const std::vector<chan_descr_2010*>& descr, std::ostream& out) {
    for (int i = 0; i < n; ++i) {
        int num = 0, evtype = 0, dtype = 0;
        const char* name = b.GetChanName(i, &num, &evtype, &dtype);
        if (name == nullptr) continue;  // an entry without events
        out << "chan\t" << one_field(name, PATH_MAX) << '\t' << type_names(uint32_t(dtype)) << '\t' << num << '\t'
            << description_of(descr, name) << '\n';
    }
}

// A readable file's absolute path, or false with the reason on `err`.
bool locate(const std::string& arg, std::string* path, std::ostream& err) {
    // stat follows symbolic links, so a link to a regular file is accepted, while a directory is
    // refused below.
    struct stat st;
    if (stat(arg.c_str(), &st) != 0) {
        err << "velk_daq_ls: " << arg << ": " << strerror(errno) << '\n';
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        err << "velk_daq_ls: " << arg << ": not a regular file\n";
        return false;
    }
    char real[PATH_MAX];
    if (realpath(arg.c_str(), real) == nullptr) {
        err << "velk_daq_ls: " << arg << ": " << strerror(errno) << '\n';
        return false;
    }
    *path = real;  // absolute: every reader takes it as it is, none searches
    return true;
}

bool list_file(const std::string& arg, const ls_options& o, std::ostream& out, std::ostream& err) {
    std::string path;
    if (!locate(arg, &path, err)) return false;
    velk_daq_browser b;
    b.Init(path.c_str());
    // Both readers are still present at this point. The rule has to be set between Init and
    // GetNchan.
    b.GetReader_2010()->set_close_time_rule(o.close_time_rule);
    b.GetReader_2024()->set_close_time_rule(o.close_time_rule);
    const int n = b.GetNchan();
    if (n < 0) return say_unread(arg, path, o, err);
    // After the count, the getters show which reader answered. The same order of tests, legacy,
    // 2010, then 2024, is repeated for descriptions, spans and losses, and all of them must agree.
    const char* gen = b.GetReader() != nullptr ? "legacy" : b.GetReader_2010() != nullptr ? "2010" : "2024";
    // Fetched before anything is printed because a failed fetch loads the dictionary again, and
    // print_channels reads its names from there.
    const std::vector<chan_descr_2010*> descr = b.GetReader() != nullptr        ? descriptions(*b.GetReader(), b)
                                                : b.GetReader_2010() != nullptr ? descriptions(*b.GetReader_2010(), b)
                                                                                : descriptions(*b.GetReader_2024(), b);
    // Shows the name as the user typed it, not the resolved path.
    out << "file\t" << arg << '\t' << gen << '\t' << n << '\n';
    print_channels(b, n, descr, out);
    if (o.long_form) {
        if (b.GetReader() != nullptr)
            print_spans<velk_gen_legacy>(path, out);
        else if (b.GetReader_2010() != nullptr)
            print_spans<velk_gen_2010>(path, out);
        else
            print_spans<velk_gen_2024>(path, out);
    }
    // Comes after the listing so that the account includes losses met while descriptions and
    // channels were read. Records already written stay, and only the status tells that they are
    // incomplete.
    const bool full = b.GetReader() != nullptr        ? read_in_full(*b.GetReader(), err)
                      : b.GetReader_2010() != nullptr ? read_in_full(*b.GetReader_2010(), err)
                                                      : read_in_full(*b.GetReader_2024(), err);
    b.Clean();
    return full;
}

}  // namespace

// Options apply to every file, even those named before them, because no file is opened until the
// loop over the arguments ends.
int velk_ls_run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    ls_options o;
    bool options = true;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--long" || a == "-l")) {
            o.long_form = true;
        } else if (options && a == "--ignore-close-time") {
            o.close_time_rule = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // Returning here, before any listing, keeps out empty for a bad option. A lone "-" is
            // too short to match and is taken as a file name.
            err << "velk_daq_ls: unknown option " << a << '\n' << usage_line;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        err << "velk_daq_ls: no file given\n" << usage_line;
        return 2;
    }
    int status = 0;
    for (const std::string& f : files) {
        // The records collect in a string while quiet is alive and go to out only after the inner
        // block has destroyed it.
        std::ostringstream records;
        bool ok;
        {
            velk_library_output_to_stderr quiet;
            ok = list_file(f, o, records, err);
        }
        out << records.str() << std::flush;
        // One failure fixes the status at 1 for the whole run; later files are still listed and do
        // not reset it.
        if (!ok) status = 1;
    }
    return status;
}
