// velk_daq_ls FILE...: the channels of DAQ raw files of any generation.
#include <iostream>

#include "file_listing.h"
#include "tool_info.h"

int main(int argc, char** argv) {
    if (velk_tool_info_option(argc, argv, VELK_TOOL_NAME, velk_ls_help)) return 0;
    return velk_ls_run(argc, argv, std::cout, std::cerr);
}
