/*
 * Appends the names found in a list file to the caller's vector without clearing it; -1 means that
 * nothing was appended.
 */
#include "velk_daq_list_file.h"

#include <fstream>

#include "init_inputs.h"

int velk_daq_list_file(const char* path, std::vector<std::string>* names, const char* who) {
    if (path == nullptr || names == nullptr) return -1;
    std::ifstream in(path);
    if (!in) return -1;
    for (std::string& n : velk_facade::parse_list_file(in, who != nullptr ? who : "velk_daq_list_file"))
        names->push_back(std::move(n));
    return 0;
}
