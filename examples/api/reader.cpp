// The reader: channels named as text, files named one by one, start, then
// get_data per aligned event until the end of the data.
//   api_reader CHANNEL[,CHANNEL...] FILE...
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "velk_daq_reader_2024.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: api_reader CHANNEL[,CHANNEL...] FILE...\n");
        return 2;
    }
    velk_daq_reader_2024 r;
    std::istringstream names(argv[1]);
    for (std::string name; std::getline(names, name, ',');) {
        daq_channel_entry c{name, {}};  // "NAME", "NAME:SUB" or "NAME:SUB;NICK"
        if (r.add_channel(&c) != 0) fprintf(stderr, "%s: %s\n", name.c_str(), r.get_last_error());
    }
    for (int i = 2; i < argc; ++i)
        if (r.add_file(argv[i], true) != 0) fprintf(stderr, "%s: %s\n", argv[i], r.get_last_error());
    if (r.start() != 0) {
        fprintf(stderr, "start: %s\n", r.get_last_error());
        r.clean_up();
        return 1;
    }
    // The entries and what they point to stay valid until the next get_data.
    std::vector<velk_channel_entry_long_2024*> out;
    int events = 0, rc;
    while ((rc = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT)) == 0) {
        printf("event %llu:", (unsigned long long)out.front()->event_id.event_number);
        for (const velk_channel_entry_long_2024* e : out) {
            const auto* h = reinterpret_cast<const velk_serv_block_subhead_2010*>(e->sbchdata[0].chhd);
            printf(" %.*s (%u bytes)", int(sizeof h->chname), h->chname, h->ldata - unsigned(sizeof *h));
        }
        printf("\n");
        ++events;
    }
    printf("%d events\n", events);
    r.clean_up();
    return rc == VELK_DAQ_READER_OUT_OF_WINDOW ? 0 : 1;
}
