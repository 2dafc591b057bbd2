// libFuzzer entry of the decompression target (harness_unzip.h).
#include "harness_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_unzip_one(data, size));
    return 0;
}
