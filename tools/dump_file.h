// Looking into one DAQ file of any generation through the reader's
// diagnostics: the library call behind the velk_daq_dump tool.
#pragma once

#include <string>

struct velk_dump_options {
    std::string file;
    bool tables = false;      // a summary: generation, channels, descriptions, event seconds
    bool index = false;       // the event index table
    bool dictionary = false;  // the channel dictionary
    std::string channel;      // a channel whose events are dumped (2010 and 2024 files); empty: none
    enum class part { event_headers, channel_headers, data } channel_part = part::event_headers;
};

// Prints what `o` asks for on standard output, in the order tables,
// dictionary, index, channel. The generation is the first whose table set
// loads the file (2024, 2010, legacy). The reader's close-time rule applies
// to the file (VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME lifts it). Times are
// printed as seconds with their ISO 8601 UTC text beside them. What the
// reader could not read of the file is said on standard error after the
// output. 0 on success; 1 when the file cannot be read, not in full, or
// lacks what was asked for, with *error saying why.
int velk_dump_file(const velk_dump_options& o, std::string* error);
