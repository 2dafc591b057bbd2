// Writes DAQ raw test files of any generation; prints each path it wrote,
// one per line, in file order. Exit status: 0 written, 2 bad arguments,
// 1 the files could not be written. docs/writer.md describes the options.
#include <cstdio>
#include <cstring>

#include "velk_writer.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(velk_test::mkfiles_usage, stdout);
            return 0;
        }
    velk_test::run_spec run;
    try {
        run = velk_test::parse_mkfiles_args(argc, argv);
        velk_test::check_run(run);
    } catch (const velk_test::writer_error& e) {
        std::fprintf(stderr, "velk_daq_mkfiles: %s\n%s", e.what(), velk_test::mkfiles_usage);
        return 2;
    }
    try {
        for (const std::string& path : velk_test::write_run(run)) std::printf("%s\n", path.c_str());
    } catch (const velk_test::writer_error& e) {
        std::fprintf(stderr, "velk_daq_mkfiles: %s\n", e.what());
        return 1;
    }
    return 0;
}
