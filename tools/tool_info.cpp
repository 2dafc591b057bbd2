/*
 * Scans the arguments for the common options, and redirects descriptor 1 for the life of a guard
 * object, whose constructor and destructor work as a pair through saved_.
 */
#include "tool_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "velk_version.h"

bool velk_tool_info_option(int argc, char** argv, const char* name, const char* help) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(help, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (velkdaq) %s\n", name, VELKDAQ_VERSION_STRING);
            return true;
        }
    }
    return false;
}

velk_library_output_to_stderr::velk_library_output_to_stderr() {
    // Text already buffered belongs to the real standard output, so it must leave before the
    // descriptor changes.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
}

velk_library_output_to_stderr::~velk_library_output_to_stderr() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}
