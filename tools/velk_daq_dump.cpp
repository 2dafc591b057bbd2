// Prints the tables, dictionary, index and channel contents of one DAQ file
// of any generation. Exit status: 0 printed, 1 the file could not be read or
// lacks what was asked for, 2 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump_file.h"
#include "tool_info.h"

namespace {

const char* const usage =
    "usage: velk_daq_dump FILE [--tables] [--index] [--dictionary] [--channel NAME [--headers|--data]]\n"
    "  Prints what is inside the DAQ raw file FILE (legacy, 2010 or 2024 generation,\n"
    "  found by loading its tables). Without an option: --tables.\n"
    "  --tables        generation, number of channels and descriptions, first and last event second\n"
    "  --dictionary    the channel dictionary, one channel a line\n"
    "  --index         the event index table: each event type and its events\n"
    "  --channel NAME  the event headers of every event holding channel NAME (2010, 2024)\n"
    "    --headers     its channel headers instead\n"
    "    --data        its data instead\n"
    "  The file is read as it is, also when it changed within the last 30 s.\n";

int usage_error(const std::string& what) {
    std::fprintf(stderr, "velk_daq_dump: %s\n%s", what.c_str(), usage);
    return 2;
}

// Fills `o` from the arguments; 0, or the exit status of a usage error.
int parse(int argc, char** argv, velk_dump_options* o) {
    bool headers = false, data = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tables") {
            o->tables = true;
        } else if (a == "--index") {
            o->index = true;
        } else if (a == "--dictionary") {
            o->dictionary = true;
        } else if (a == "--channel") {
            if (i + 1 == argc || argv[i + 1][0] == '\0') return usage_error("missing value of --channel");
            o->channel = argv[++i];
        } else if (a == "--headers") {
            headers = true;
        } else if (a == "--data") {
            data = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else if (o->file.empty()) {
            o->file = a;
        } else {
            return usage_error("more than one FILE: " + a);
        }
    }
    if (o->file.empty()) return usage_error("no FILE given");
    if ((headers || data) && o->channel.empty()) return usage_error("--headers and --data need --channel");
    if (headers && data) return usage_error("--headers and --data exclude each other");
    if (headers) o->channel_part = velk_dump_options::part::channel_headers;
    if (data) o->channel_part = velk_dump_options::part::data;
    if (!o->index && !o->dictionary && o->channel.empty()) o->tables = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (velk_tool_info_option(argc, argv, VELK_TOOL_NAME, usage)) return 0;
    velk_dump_options o;
    if (const int r = parse(argc, argv, &o)) return r;
    // One file named by the user: the rule for runs being written does not apply.
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    std::string error;
    if (velk_dump_file(o, &error) != 0) {
        std::fprintf(stderr, "velk_daq_dump: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
