// The channel reader: one channel of one file, decoded by worker threads
// into entries, then walked from the first event on.
//   api_channel_reader FILE CHANNEL
#include <pthread.h>

#include <cstdio>

#include "velk_daq_read_chan_2024.h"
#include "velk_file_get_tables_2024.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: api_channel_reader FILE CHANNEL\n");
        return 2;
    }
    velk_file_get_tables_2024 tables;  // the file's index tables, mapped
    if (tables.get_all_tables(argv[1], 0) != 0) {
        tables.clean_up();
        return 1;
    }
    int rc = 1;
    {
        velk_daq_read_chan_2024 chan(&tables, argv[2], -1);  // -1: the whole channel
        pthread_mutex_t* mx;
        pthread_cond_t* done;
        int* count;
        if (chan.start(&mx, &done, &count) == 0) {
            // The master signal: decoding has ended.
            pthread_mutex_lock(mx);
            while (*count == 0) pthread_cond_wait(done, mx);
            *count = 0;
            pthread_mutex_unlock(mx);
            velk_channel_entry_long_2024* e = nullptr;  // the reader's, valid until clean
            velk_time_id_2024 at{};                     // each step goes on from the entry found
            int events = 0;
            for (int st = chan.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST); st == 0;
                 st = chan.get_chan_data(&at, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT)) {
                at = e->event_id;
                printf("event %llu at %u.%06u\n", (unsigned long long)e->event_id.event_number,
                       e->event_id.time.timeup, e->event_id.time.timelow);
                ++events;
            }
            printf("%d events\n", events);
            rc = 0;
        }
        chan.clean();  // before the table set is cleaned
    }
    tables.clean_up();
    return rc;
}
