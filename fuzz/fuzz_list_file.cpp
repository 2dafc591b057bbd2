// libFuzzer entry of the text target (harness_list_file.h).
#include "harness_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_list_file_one(data, size));
    return 0;
}
