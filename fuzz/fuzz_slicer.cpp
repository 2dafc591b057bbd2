// libFuzzer entry of the slicer target (harness_slicer.h).
#include "harness_slicer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_slicer_one(data, size));
    return 0;
}
