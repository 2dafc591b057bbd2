// The shared decoding of a device channel's members (read_chan_group.h):
// forming the group, the members' starts, the carrier's workers boarding
// and leaving the riders, the end of the rides and the riders going on on
// their own. Included once per generation by velk_daq_read_chan*.cpp.
#pragma once

#include <memory>

#include "read_chan_group.h"
#include "read_chan_impl.h"
#include "read_chan_workers_impl.h"

namespace velk_read_chan_detail {

class group_locked {
public:
    template <class Group>
    explicit group_locked(Group& g) : m_(&g.mx) {
        pthread_mutex_lock(m_);
    }
    ~group_locked() { pthread_mutex_unlock(m_); }
    group_locked(const group_locked&) = delete;
    group_locked& operator=(const group_locked&) = delete;

private:
    pthread_mutex_t* m_;
};

}  // namespace velk_read_chan_detail

template <class G>
bool velk_daq_read_chan_t<G>::carry(velk_daq_read_chan_t* rider) {
    core_t& c = *core;
    if (rider == nullptr || rider == this || !c.initialised() || !rider->core->initialised() || c.started() ||
        rider->core->started() || rider->cfg != cfg || rider->chan != chan || rider->core->group != nullptr ||
        (c.group != nullptr && c.member != 0))
        return false;
    if (c.group == nullptr) {
        c.group = std::make_shared<velk_decode_group<G>>();
        c.group->members.push_back({this});
        c.group->starting = 1;
    }
    rider->core->group = c.group;
    rider->core->member = int(c.group->members.size());
    c.group->members.push_back({rider});
    ++c.group->starting;
    return true;
}

// Start's last step for a member: the carrier's workers begin once every
// member has reported (so that none misses an event); a rider that starts
// after the carrier has gone decodes on its own.
template <class G>
void velk_read_chan_core<G>::report_start(bool ok) {
    using ride = typename group_t::ride;
    velk_decode_group<G>& g = *group;
    if (member > 0 && ok) {
        velk_read_chan_detail::locked l(&r.mx);
        ride_hold = true;
        live = 1;  // the carrier's workers decode for it
    }
    bool solo_now = false;
    velk_read_chan_detail::group_locked gl(g);
    if (member == 0 && !ok) g.carrier_gone = true;
    if (member > 0) {
        solo_now = ok && g.carrier_gone;
        g.members[size_t(member)].state = ok && !g.carrier_gone ? ride::riding : ride::gone;
    }
    // A carrier that failed leaves the riders already waiting on their own.
    if (member == 0 && !ok) each_rider(g, ride::gone, [](velk_read_chan_core& c) { c.go_solo(); });
    if (--g.starting == 0 && !g.carrier_gone && g.members[0].r->core->launch_workers()) end_rides_locked(g);
    if (solo_now) go_solo();
}

// The riders a carrier's worker serves in the slice it begins: each gets a
// slab of its own store (kept from slice to slice while it rides).
template <class G>
void velk_read_chan_core<G>::board(worker_t& w) {
    w.slots.clear();
    w.riders.clear();
    if (group == nullptr || member != 0) return;
    velk_decode_group<G>& g = *group;
    velk_read_chan_detail::group_locked gl(g);
    if (w.rider_mem.size() < g.members.size()) w.rider_mem.resize(g.members.size());
    for (size_t k = 1; k < g.members.size(); ++k) {
        auto& m = g.members[k];
        if (m.state != group_t::ride::riding) {
            w.rider_mem[k].reset();  // its store goes with it
            continue;
        }
        ++m.feeding;
        velk_read_chan_core& rc = *m.r->core;
        if (w.rider_mem[k] == nullptr) w.rider_mem[k] = std::make_unique<velk_block_slab>(rc.blocks);
        rider_slot s;
        s.member = int(k);
        s.core = &rc;
        w.slots.push_back(s);
        velk_decode_rider d;
        d.subchan = m.r->subchan;
        d.mem = w.rider_mem[k].get();
        w.riders.push_back(d);
    }
}

template <class G>
void velk_read_chan_core<G>::alight(worker_t& w) {
    if (w.slots.empty()) return;
    velk_decode_group<G>& g = *group;
    velk_read_chan_detail::group_locked gl(g);
    for (const rider_slot& s : w.slots)
        if (--g.members[size_t(s.member)].feeding == 0) pthread_cond_broadcast(&g.cond);
    w.slots.clear();
    w.riders.clear();
}

// The carrier's decoding has ended on its own: every rider still riding
// has had every event there is. The carrier may be gone already; the group
// and the riders are not.
template <class G>
void velk_read_chan_core<G>::end_rides(velk_decode_group<G>& g) {
    velk_read_chan_detail::group_locked gl(g);
    end_rides_locked(g);
}

template <class G>
void velk_read_chan_core<G>::end_rides_locked(velk_decode_group<G>& g) {
    each_rider(g, group_t::ride::over, [](velk_read_chan_core& c) { c.release_ride(); });
}

// Every rider still riding, moved to state `to` and handed to fn; with the
// group's lock held.
template <class G>
template <class F>
void velk_read_chan_core<G>::each_rider(group_t& g, typename group_t::ride to, F fn) {
    for (size_t k = 1; k < g.members.size(); ++k) {
        auto& m = g.members[k];
        if (m.state != group_t::ride::riding) continue;
        m.state = to;
        fn(*m.r->core);
    }
}

// Before a member's workers stop (clean, destruction). A carrier lets no
// start launch its workers any more. A rider is left out by the carrier's
// workers once they finish the slice they serve it in; its own decoding,
// if any, is then stopped as any reader's.
template <class G>
void velk_read_chan_core<G>::leave_group() {
    if (group == nullptr) return;
    velk_decode_group<G>& g = *group;
    if (member == 0) {
        velk_read_chan_detail::group_locked gl(g);
        g.carrier_gone = true;
        return;
    }
    {
        velk_read_chan_detail::group_locked gl(g);
        auto& m = g.members[size_t(member)];
        m.state = group_t::ride::gone;
        while (m.feeding > 0) pthread_cond_wait(&g.cond, &g.mx);
    }
    release_ride();
}

// A carrier whose workers have stopped: riders still riding had every event
// when its decoding had ended on its own; else their ride was cut, and they
// decode the rest on their own.
template <class G>
void velk_read_chan_core<G>::hand_over_rides() {
    if (group == nullptr || member != 0) return;
    if (ended_on_its_own) return end_rides(*group);
    velk_read_chan_detail::group_locked gl(*group);
    each_rider(*group, group_t::ride::gone, [](velk_read_chan_core& c) { c.go_solo(); });
}

// The rider's hold on its decoding goes; with nothing else decoding for it,
// its decoding ends there.
template <class G>
void velk_read_chan_core<G>::release_ride() {
    velk_read_chan_detail::locked l(&r.mx);
    if (!ride_hold) return;
    ride_hold = false;
    if (--live == 0) {
        end_of_decoding_locked();
        pthread_cond_broadcast(&wcond);
    }
}

// A rider whose carrier went before its end: its own workers decode the
// events it still lacks (the entries already finished stay as they are).
template <class G>
void velk_read_chan_core<G>::go_solo() {
    {
        velk_read_chan_detail::locked l(&r.mx);
        if (ended) return;
        if (ride_hold) ride_hold = false, --live;
        solo = true;
    }
    launch_workers();
}

// Let go (false) of a reader launched ahead: its parked workers queue
// again.
template <class G>
void velk_daq_read_chan_t<G>::set_decode_ahead(bool ahead) {
    std::vector<typename core_t::worker_t*> go;
    {
        velk_read_chan_detail::locked l(&mx);
        core->ahead = ahead;
        if (ahead) return;  // takes effect at start
        core->hold_at.store(INT_MAX, std::memory_order_relaxed);
        go.swap(core->parked);
    }
    for (auto* w : go) {
        if (velk_decode_pool::shared().submit(&core_t::run_slice, w, core->slice_order(*w, 0), this)) continue;
        core->worker_loop(*w, false);  // no pool thread to take it: here
    }
    // A rider's events come from its carrier's workers: they go on too. The
    // carrier is cleaned on this (the owner's) thread only, so it is still
    // there when the group says so.
    if (ahead || core->group == nullptr || core->member == 0) return;
    velk_daq_read_chan_t* carrier = nullptr;
    {
        velk_read_chan_detail::group_locked gl(*core->group);
        if (!core->group->carrier_gone) carrier = core->group->members[0].r;
    }
    if (carrier != nullptr) carrier->set_decode_ahead(false);
}
