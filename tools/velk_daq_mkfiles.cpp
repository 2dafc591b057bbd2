// Writes DAQ raw test files of any generation; prints each path it wrote,
// one per line, in file order. Exit status: 0 written, 2 bad arguments,
// 1 the files could not be written. docs/writer.md describes the options.
#include <cstdio>
#include <string>

#include "tool_info.h"
#include "velk_writer.h"

namespace {

// Two of these rules with numbers: with --first-event 10, a channel given every=3 and offset=1 is
// in events 11, 14, 17 and so on, since (11 - 10) mod 3 = 1. With the default period of 100000
// microseconds, the tenth event after the first lies one second later.
const char* const details =
    "Writes a run of valid DAQ raw files of the chosen format generation into DIR\n"
    "and prints the path of each file, one a line, in file order.\n"
    "\n"
    "Options (also written --opt=value):\n"
    "  --generation G       legacy, 2010 or 2024 (required)\n"
    "  --dir DIR            output directory, created when missing (required)\n"
    "  --exp NAME           experiment, first part of the file names (linac)\n"
    "  --stream NAME        stream, second part of the file names (main)\n"
    "  --run N              run number in the file names (1)\n"
    "  --files N            files of the run (1)\n"
    "  --events-per-file N  event numbers per file (10)\n"
    "  --first-event N      first event number; numbers run on across files (1)\n"
    "  --start-time S       time of the first event, seconds since 1970 (1704067200)\n"
    "  --period-us N        time between consecutive event numbers, microseconds (100000)\n"
    "  --descriptions       XML description of every channel\n"
    "  --channel SPEC       one channel, NAME,TYPE[,field]...; repeat for more\n"
    "  -h, --help           print this help and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "TYPE is a data-type code or name (SPECT_FLOAT, DEV_INT16_4, UPD, ...). Fields:\n"
    "plain, zlib or lzo (compression); every=K and offset=O (the channel is in the\n"
    "events e with (e - first) mod K = O); members=M; samples=S; width=W, height=H\n"
    "and bpp=B (images); evtype=T (event type, a number or a name such as TRIGGER).\n"
    "\n"
    "Exit status: 0 when written; 2 for a bad argument (nothing is written);\n"
    "1 when the files could not be written.\n";

}  // namespace

int main(int argc, char** argv) {
    // The full help is the writer's own usage text followed by the details above; a bad argument
    // prints only the usage part. The named string keeps the characters behind c_str() alive
    // during the call.
    const std::string help = std::string(velk_test::mkfiles_usage) + "\n" + details;
    if (velk_tool_info_option(argc, argv, VELK_TOOL_NAME, help.c_str())) return 0;
    // Declared outside the try blocks because the first one fills it and the second one writes it.
    velk_test::run_spec run;
    try {
        run = velk_test::parse_mkfiles_args(argc, argv);
        // The run is checked before anything is written, so a bad argument ends with status 2 and
        // no files.
        velk_test::check_run(run);
    } catch (const velk_test::writer_error& e) {
        std::fprintf(stderr, "velk_daq_mkfiles: %s\n%s", e.what(), velk_test::mkfiles_usage);
        return 2;
    }
    // Both stages throw the same exception type, so separate blocks are what tells status 2
    // (arguments) from status 1 (writing).
    try {
        // write_run is called once, before the first pass of the loop; if that call throws, no
        // path is printed.
        for (const std::string& path : velk_test::write_run(run)) std::printf("%s\n", path.c_str());
    } catch (const velk_test::writer_error& e) {
        std::fprintf(stderr, "velk_daq_mkfiles: %s\n", e.what());
        return 1;
    }
    return 0;
}
