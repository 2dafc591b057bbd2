// libFuzzer entry of the reader target (harness_reader.h).
#include "harness_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_reader_one(data, size));
    return 0;
}
