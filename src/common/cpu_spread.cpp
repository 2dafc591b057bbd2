// Moving a pool thread that waited behind another one to a CPU of its own.
#include "cpu_spread.h"

#include <sched.h>

namespace {

bool current_mask(cpu_set_t* mask) { return sched_getaffinity(0, sizeof *mask, mask) == 0; }

// The thread onto `cpu` and, once there, free in `mask` again; false when
// the system refused the move.
bool move_to(int cpu, const cpu_set_t& mask) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return false;
    sched_setaffinity(0, sizeof mask, &mask);
    return true;
}

}  // namespace

// A CPU of the mask where no pool thread decodes, claimed for the caller
// (counted busy) so that threads moving at once pick different ones; -1
// when there is none.
int velk_cpu_spread::claim_free_cpu_besides(int cpu, const cpu_set_t& mask) {
    for (int c = 0; c < cpus; ++c) {
        int none = 0;
        if (c != cpu && CPU_ISSET(c, &mask) && busy_[c].compare_exchange_strong(none, 1, std::memory_order_relaxed))
            return c;
    }
    return -1;
}

int velk_cpu_spread::enter(bool late) {
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= cpus) return -1;
    cpu_set_t mask;
    if (late && busy_[cpu].load(std::memory_order_relaxed) > 0 && current_mask(&mask)) {
        const int to = claim_free_cpu_besides(cpu, mask);
        if (to >= 0 && move_to(to, mask)) return to;
        leave(to);  // the claim, when the move was refused
    }
    busy_[cpu].fetch_add(1, std::memory_order_relaxed);
    return cpu;
}

void velk_cpu_spread::leave(int cpu) {
    if (cpu >= 0) busy_[cpu].fetch_sub(1, std::memory_order_relaxed);
}
