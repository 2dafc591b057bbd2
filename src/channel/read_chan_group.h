// Readers of several members of one device channel on one table set decode
// its blocks once: the first reader (the carrier) decodes, and its workers
// hand every other member (a rider) its own copies of each event (the
// headers, and the block cut to that member), carved from the rider's own
// block store and published into the rider's entries. Each reader keeps
// its own entries, lookups, settled prefix and master signal, and lives as
// long as its owner wants:
//
// - Each member reports its start. The carrier's workers begin once every
//   member has reported (a member that cannot start leaves), so that no
//   rider misses an event.
// - A rider that is cleaned leaves; the carrier's workers stop serving it
//   after the slice they are in.
// - When the carrier's decoding ends, so does every rider's. A carrier
//   cleaned before then (stopped) leaves the riders to decode what they
//   still lack themselves.
//
// Locks: a reader's mx before the group's mx before a rider's mx.
#pragma once

#include <pthread.h>

#include <vector>

template <class G>
class velk_daq_read_chan_t;

template <class G>
struct velk_decode_group {
    using reader_t = velk_daq_read_chan_t<G>;
    // starting: its start has not reported; riding: fed by the carrier;
    // over: fed to the end; gone: cleaned, failed to start, or on its own.
    enum class ride : unsigned char { starting, riding, over, gone };
    struct member_t {
        reader_t* r;
        ride state = ride::starting;
        int feeding = 0;  // carrier workers serving it in the slice they are in
    };

    velk_decode_group() {
        pthread_mutex_init(&mx, nullptr);
        pthread_cond_init(&cond, nullptr);
    }
    ~velk_decode_group() {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mx);
    }
    velk_decode_group(const velk_decode_group&) = delete;
    velk_decode_group& operator=(const velk_decode_group&) = delete;

    pthread_mutex_t mx;
    pthread_cond_t cond;  // a member's feeding dropped to 0
    std::vector<member_t> members;  // [0]: the carrier
    int starting = 0;               // members whose start has not reported
    bool carrier_gone = false;
};
