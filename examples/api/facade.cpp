// The facade: a list file naming the data files, the channels as property
// records, one Init2024, then GetData per event and the result cursor over
// the event's channels.
//   api_facade LIST_FILE CHANNEL...
#include <cstdio>
#include <cstring>
#include <vector>

#include "velk_daq_data.h"

// One line per channel of the cursor's current event.
void print_channel(velk_daq_getdata& c) {
    float start = 0, inc = 0, value = 0;
    int ndata = 0, status = 0;
    int64_t when = 0;
    switch (c.GetPropType()) {
    case 3:  // spectrum
        c.GetSpectPar(&start, &inc, nullptr, &ndata, 0, nullptr, nullptr, nullptr);
        printf("  %s: %d samples from %g by %g, first %g\n", c.GetPropName(), ndata, start, inc, c.GetSpectVal(0, 0));
        break;
    case 2:  // single value: an update block, or a name-value block
        if (!c.GetSlowPrm(&value, &status, &when))
            printf("  %s: %g (status %d)\n", c.GetPropName(), value, status);
        else
            printf("  %s: %g\n", c.GetPropName(), c.GetSingle(0));
        break;
    case 4:  // image
        c.ConvertImage();
        printf("  %s: image\n", c.GetPropName());
        break;
    default: printf("  %s: data type %d\n", c.GetPropName(), c.GetDataType());
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: api_facade LIST_FILE CHANNEL...\n");
        return 2;
    }
    // The records and their texts belong to the caller; prlen counts the
    // terminating NUL.
    std::vector<velk_sprop> props;
    for (int i = 2; i < argc; ++i) props.push_back({argv[i], 0, argv[i], int32_t(strlen(argv[i]) + 1), 0, 0});
    std::vector<velk_sprop*> lprop;
    for (velk_sprop& p : props) lprop.push_back(&p);

    velk_daq_data d;
    velk_time_id_2024 step{1, {0, 0}}, all{};  // every event; no start, no stop
    if (d.Init2024(argv[1], &lprop, 0, &step, &all, &all) != 0) return 1;
    velk_daq_getdata c(true);  // a cursor over 2024 lists
    int events = 0, rc;
    // -2 with a reader code of 0: an event none of whose channels could be
    // handed out; the data go on.
    while ((rc = d.GetData()) == 0 || (rc == -2 && d.GetReaderCode() == 0)) {
        if (rc != 0) continue;
        const int n = c.SetRes_2024(d.GetRes_2024());
        printf("event %d, %d channel(s)\n", ++events, n);
        for (int k = 0; k < n; ++k)
            if (c.SetChan(k) > 0) print_channel(c);
    }
    const bool at_end = d.GetReaderCode() == VELK_DAQ_READER_OUT_OF_WINDOW;
    printf("%d events\n", events);
    d.Clean();
    return at_end ? 0 : 1;
}
