/*
 * Scans the arguments from the left and answers the first help or version option it meets, so
 * "--version --help" prints only the version.
 */
#include "tool_info.h"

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
