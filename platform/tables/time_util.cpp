// Time-stamp comparison and the event number of a time.
#include <cmath>

#include "event_util.h"
#include "velk_us.h"

bool velk_time_stamp_eq(const time_stamp* a, const time_stamp* b) {
    return a != nullptr && b != nullptr && a->timeup == b->timeup && a->timelow == b->timelow;
}

bool velk_time_stamp_eq(const time_stamp* a, const time_stamp* b, double tolerance_us, int* order, double* dist) {
    if (a == nullptr || b == nullptr) return false;
    const int64_t d = (velk_us(*a) - velk_us(*b)).count();
    const double ad = std::fabs(double(d));
    const bool within = ad <= tolerance_us;
    if (order != nullptr) *order = within ? 0 : (d < 0 ? -1 : 1);
    if (dist != nullptr) *dist = ad;
    return within;
}

// Event numbers are counted by the DAQ run control, from any first number and
// independently of the clock, so no event number follows from a time: the
// answer is 0, "not set", and callers compare times instead.
uint32_t velk_get_event_id(const time_stamp* t) {
    (void)t;
    return 0;
}
