// The slicer: the aligned walk under the reader, over channel records and a
// file list, handing out the channel readers' own entries (valid until the
// next get_data may move a channel to another file).
//   api_slicer CHANNEL FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "velk_daq_slicer_2024.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: api_slicer CHANNEL FILE...\n");
        return 2;
    }
    velk_daq_chan_param_2010 chan{};
    snprintf(chan.name, sizeof chan.name, "%s", argv[1]);
    chan.subchan = -1;  // the whole channel
    std::vector<velk_daq_chan_param_2010*> chans{&chan};
    const std::vector<std::string> files(argv + 2, argv + argc);  // in time order

    velk_daq_slicer_2024 s;
    if (s.init(&files, &chans, 0) != 0 || s.start() != 0) {
        s.clean_up();
        return 1;
    }
    std::vector<velk_channel_entry_long_2024*> res;
    int events = 0, rc;
    while ((rc = s.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT)) == 0) {
        if (res.empty()) continue;  // an event of the walk that no channel holds
        const auto* h = reinterpret_cast<const velk_serv_block_subhead_2010*>(res[0]->sbchdata[0].chhd);
        printf("event %llu: %.*s type %u\n", (unsigned long long)res[0]->event_id.event_number,
               int(sizeof h->chname), h->chname, h->dtype & 0xffff);
        ++events;
    }
    printf("%d events\n", events);
    s.clean_up();
    return rc == VELK_DAQ_SLICER_OUT_OF_WINDOW ? 0 : 1;
}
