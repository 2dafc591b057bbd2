// Time-stamp comparison and the event number of a time.
#include <cmath>

#include "event_util.h"

namespace {

int64_t micros(const time_stamp& t) { return int64_t(t.timeup) * 1000000 + int64_t(t.timelow); }

// Start of the facility's 10 Hz event clock: 2000-01-01T00:00:00Z.
constexpr uint32_t kEventEpoch = 946684800u;

}  // namespace

bool velk_time_stamp_eq(const time_stamp* a, const time_stamp* b) {
    return a != nullptr && b != nullptr && a->timeup == b->timeup && a->timelow == b->timelow;
}

bool velk_time_stamp_eq(const time_stamp* a, const time_stamp* b, double tolerance_us, int* order, double* dist) {
    if (a == nullptr || b == nullptr) return false;
    const int64_t d = micros(*a) - micros(*b);
    const double ad = std::fabs(double(d));
    const bool within = ad <= tolerance_us;
    if (order != nullptr) *order = within ? 0 : (d < 0 ? -1 : 1);
    if (dist != nullptr) *dist = ad;
    return within;
}

// The clock counts modulo 2^32 (the event number is 32 bits wide); times
// before its start have no event number and give 0.
uint32_t velk_get_event_id(const time_stamp* t) {
    if (t == nullptr || t->timeup < kEventEpoch) return 0;
    const uint64_t n = uint64_t(t->timeup - kEventEpoch) * 10u + t->timelow / 100000u;
    return static_cast<uint32_t>(n);
}
