// Microseconds, since the epoch or as a span: the one type the library
// computes times with, and the one place that converts between it and the
// file's time stamps (seconds and microseconds), the event identifiers of
// every generation, whole seconds, and the plain counts callers hold (signed,
// unsigned or double).
//
// Every time stamp is below 2^53 microseconds, so all three counts of one
// are exact and equal: comparing doubles of two stamps orders them as their
// integers do.
#pragma once

#include <cstdint>

#include "event.h"

class velk_us {
public:
    static constexpr int64_t per_second = 1000000;

    constexpr velk_us() = default;
    constexpr explicit velk_us(int64_t count) : n_(count) {}
    // A stamp's microseconds may reach a second or more; they count as they are.
    constexpr explicit velk_us(const time_stamp& t) : n_(int64_t(t.timeup) * per_second + int64_t(t.timelow)) {}
    constexpr explicit velk_us(const velk_time_id& id) : velk_us(id.time) {}
    constexpr explicit velk_us(const velk_time_id_2024& id) : velk_us(id.time) {}
    static constexpr velk_us seconds(int64_t s) { return velk_us(s * per_second); }

    constexpr int64_t count() const { return n_; }
    constexpr uint64_t unsigned_count() const { return uint64_t(n_); }
    constexpr double as_double() const { return double(n_); }
    constexpr int64_t whole_seconds() const { return n_ / per_second; }

    // The stamp of a count from 0 to the last second a stamp holds (2^32 - 1);
    // its microseconds below a second.
    constexpr time_stamp stamp() const { return time_stamp{uint32_t(n_ / per_second), uint32_t(n_ % per_second)}; }
    // An identifier of this time without an event number.
    template <class Id>
    constexpr Id id() const {
        Id r{};
        r.time = stamp();
        return r;
    }

    friend constexpr velk_us operator+(velk_us a, velk_us b) { return velk_us(a.n_ + b.n_); }
    friend constexpr velk_us operator-(velk_us a, velk_us b) { return velk_us(a.n_ - b.n_); }

private:
    int64_t n_ = 0;
};
