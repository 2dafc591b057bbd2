// libFuzzer entry of the channel-reader target (harness_read_chan.h).
#include "harness_read_chan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_read_chan_one(data, size));
    return 0;
}
