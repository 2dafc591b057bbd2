// A program built against the installed velkdaq package: prints the
// channels of one 2024 DAQ file, one a line with the events holding it.
#include <cstdio>

#include <velkdaq/event_util.h>
#include <velkdaq/velk_file_get_tables_2024.h>
#include <velkdaq/velk_version.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FILE\n", argv[0]);
        return 2;
    }
    velk_file_get_tables_2024 tables;
    if (int rc = tables.get_all_tables(argv[1], 0); rc != 0) {
        std::fprintf(stderr, "%s: not a readable 2024 DAQ file (code %d)\n", argv[1], rc);
        return 1;
    }
    const velk_chan_dictionary_table_2024* dict = tables.get_cdt_table();  // owned by `tables`
    const int n = velk_chan_dictionary_size_2024(dict);
    std::printf("velkdaq %s: %d channels\n", VELKDAQ_VERSION_STRING, n);
    for (int i = 0; i < n; ++i) std::printf("%s %d\n", dict->channel_entry[i].chan_name, dict->channel_entry[i].count);
    tables.clean_up();
    return 0;
}
