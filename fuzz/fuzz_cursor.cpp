// libFuzzer entry of the cursor target (harness_cursor.h).
#include "harness_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_cursor_one(data, size));
    return 0;
}
