// libFuzzer entry of the damage target (harness_damage.h): a seeded valid
// run damaged by the input and walked through the slicer; a wrong entry the
// format could have told, a lost entry of an undamaged file or a walk that
// does not end is a finding.
#include "harness_damage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk_fuzz::report(velk_fuzz::fuzz_damage_one(data, size));
    return 0;
}
