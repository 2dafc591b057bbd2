// libFuzzer entry of the table-set target (harness_tables.h).
#include "harness_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_tables_one(data, size));
    return 0;
}
