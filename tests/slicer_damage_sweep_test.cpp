// A seeded random damage sweep through the slicer: a run of three files of
// every generation, one file damaged per case (a changed byte, a short
// overwrite, a zeroed stretch or a cut), walked with NEXT to the end and
// every delivered entry compared with the writer's content. Each case runs
// in a forked child with a time limit, so that a crash or a hang is counted
// instead of ending the suite (under ThreadSanitizer, which does not follow
// forks with threads, in this process).
//
// Asserted: no crash, no hang, no wrong entry except those the format cannot
// tell (fuzz/harness_damage.h), every entry of the undamaged files, a walk
// that ends, and for damage inside one channel block at most that block's
// entry lost. VELK_DAMAGE_SWEEP_CASES sets the number of cases per
// generation (default 300; 150 under AddressSanitizer, 60 under ThreadSanitizer).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/harness_damage.h"
#include "read_chan_test_support.h"
#include "sanitizers.h"
#include "test_dirs.h"

namespace {

#if defined(VELK_TEST_TSAN)
constexpr int kDefaultCases = 60;  // each case runs its threads under the race detector
#elif defined(VELK_TEST_ASAN)
constexpr int kDefaultCases = 150;
#else
constexpr int kDefaultCases = 300;
#endif
#if defined(VELK_TEST_TSAN)
constexpr bool kFork = false;
#else
constexpr bool kFork = true;
#endif
constexpr unsigned kTimeLimitS = 30;

int case_count() {
    const char* v = getenv("VELK_DAMAGE_SWEEP_CASES");
    const int n = v != nullptr ? atoi(v) : 0;
    return n > 0 ? n : kDefaultCases;
}

// What a case gave, as it crosses the pipe from the child.
struct wire {
    uint64_t delivered, lost, wrong, undetectable, lost_elsewhere;
    int ended, opened;
    uint64_t by_kind[6];
    char fault[200];
};

enum class how { ran, crashed, hung };

template <class W>
how run_case(const W& walk, const velk_fuzz::file_damage& d, wire* out, bool fork_it) {
    auto fill = [&]() {
        const velk_fuzz::damage_verdict v = walk.walk(d);
        *out = wire{v.delivered, v.lost, v.wrong, v.undetectable, v.lost_elsewhere, v.ended ? 1 : 0, v.opened, {}, {}};
        for (int i = 0; i < 6; ++i) out->by_kind[i] = v.by_kind[i];
        snprintf(out->fault, sizeof out->fault, "%s", v.fault.c_str());
    };
    if (!kFork || !fork_it) {
        fill();
        return how::ran;
    }
    int p[2];
    if (pipe(p) != 0) return how::crashed;
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(3);  // the skipped-event lines
        alarm(kTimeLimitS);
        fill();
        const ssize_t w = write(p[1], out, sizeof *out);
        _exit(w == ssize_t(sizeof *out) ? 0 : 3);
    }
    close(p[1]);
    const ssize_t r = pid > 0 ? read(p[0], out, sizeof *out) : -1;
    close(p[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return how::hung;
    if (pid <= 0 || r != ssize_t(sizeof *out) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return how::crashed;
    return how::ran;
}

// Damage positions: half spread over the whole file, half on the records
// the reading depends on (headers, tables, basket heads).
class damage_maker {
public:
    using bytes_of = std::function<const std::vector<uint8_t>&(int)>;
    damage_maker(const std::vector<velk_test::file_layout>& l, bytes_of bytes, uint64_t seed, uint64_t H, uint64_t E)
        : l_(l), bytes_(std::move(bytes)), rng_(seed), H_(H), E_(E) {}

    velk_fuzz::file_damage next() {
        velk_fuzz::file_damage d;
        d.file = int(pick(l_.size()));
        const velk_test::file_layout& f = l_[size_t(d.file)];
        const std::vector<uint8_t>& b = bytes_(d.file);
        const int kind = int(pick(4));
        d.pos = pick(2) == 0 ? pick(f.size) : structural(f);
        if (kind == 3) {
            d.cut = true;
            return d;
        }
        const uint64_t n = kind == 0 ? 1 : kind == 1 ? 2 + pick(7) : 4 + pick(61);
        for (uint64_t i = 0; i < n && d.pos + i < b.size(); ++i) {
            const uint8_t old = b[d.pos + i];
            d.bytes.push_back(kind == 2 ? 0 : kind == 0 ? uint8_t(old ^ (1 + pick(255))) : uint8_t(pick(256)));
        }
        return d;
    }

private:
    uint64_t pick(uint64_t n) { return n == 0 ? 0 : rng_() % n; }

    uint64_t structural(const velk_test::file_layout& f) {
        switch (pick(4)) {
        case 0: {  // a channel header or zip header
            const velk_test::channel_layout& c = f.channels[pick(f.channels.size())];
            const size_t j = pick(c.chhd.size());
            return c.chhd[j] + pick(H_ + 12);
        }
        case 1: {  // an event header
            const velk_test::record_layout& r = f.records[pick(f.records.size())];
            return r.evhd + pick(E_);
        }
        case 2: {  // an index table
            const velk_test::span s = f.table(pick(2) == 0 ? velk_test::table_id::eit : velk_test::table_id::ecpt);
            return s.pos + pick(s.len);
        }
        default: {  // any other table or a basket head
            const velk_test::table_id t[] = {velk_test::table_id::cdt, velk_test::table_id::evh_basket,
                                             velk_test::table_id::sbh_basket, velk_test::table_id::ref,
                                             velk_test::table_id::trailer};
            const velk_test::span s = f.table(t[pick(5)]);
            return s.pos + pick(std::min<uint64_t>(s.len, 32));
        }
        }
    }

    const std::vector<velk_test::file_layout>& l_;
    bytes_of bytes_;
    std::mt19937_64 rng_;
    uint64_t H_, E_;  // channel and event header sizes
};

// Whether the damage lies inside one channel block of its file.
bool inside_one_block(const velk_test::file_layout& f, const velk_fuzz::file_damage& d) {
    if (d.cut) return false;
    for (const velk_test::channel_layout& c : f.channels)
        for (size_t j = 0; j < c.chhd.size(); ++j)
            if (d.pos >= c.chhd[j] && d.pos + d.bytes.size() <= c.chhd[j] + c.block_len[j]) return true;
    return false;
}

// What lies at a damaged position, for the failure messages.
std::string what_is_at(const velk_test::file_layout& f, uint64_t pos, uint64_t H) {
    for (const velk_test::channel_layout& c : f.channels)
        for (size_t j = 0; j < c.chhd.size(); ++j)
            if (pos >= c.chhd[j] && pos < c.chhd[j] + c.block_len[j])
                return c.name + " block of event " + std::to_string(c.events[j]) + " +" + std::to_string(pos - c.chhd[j]) +
                       (pos - c.chhd[j] < H ? " (header)" : "");
    for (const velk_test::record_layout& r : f.records)
        if (pos >= r.evhd && pos < r.evhd + 48) return "event header of " + std::to_string(r.event) + " +" + std::to_string(pos - r.evhd);
    for (int t = 0; t <= int(velk_test::table_id::trailer); ++t) {
        const velk_test::span s = f.table(velk_test::table_id(t));
        if (pos >= s.pos && pos < s.pos + s.len)
            return std::string(velk_test::table_name(velk_test::table_id(t))) + " +" + std::to_string(pos - s.pos);
    }
    return "elsewhere";
}

std::string describe(const velk_fuzz::file_damage& d, const velk_test::file_layout& f, uint64_t H) {
    std::string s = "file " + std::to_string(d.file) + (d.cut ? " cut at " : " at ") + std::to_string(d.pos);
    if (!d.cut) s += ", " + std::to_string(d.bytes.size()) + " bytes";
    return s + ": " + what_is_at(f, d.pos, H);
}

template <class G>
class SlicerDamageSweep : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerDamageSweep, rc_test::all_generations);

TYPED_TEST(SlicerDamageSweep, SeededRandomDamageCostsOnlyWhatItHits) {
    using G = TypeParam;
    velk_test::temp_dir dir;
    const velk_fuzz::damage_walk<G> walk(dir.path());
    ASSERT_EQ(walk.reference_fault(), nullptr) << walk.reference_fault();
    const uint64_t seed = 0x5eed0000u + (G::is_legacy ? 0 : G::is_2010 ? 1 : 2);
    damage_maker maker(
        walk.layouts(), [&walk](int k) -> const std::vector<uint8_t>& { return walk.file_bytes(k); }, seed,
        G::chan_header_size, sizeof(typename G::event_header));
    const int cases = case_count();
    // VELK_DAMAGE_SWEEP_ONLY=k runs case k alone, in this process, with the library's messages.
    const char* one = getenv("VELK_DAMAGE_SWEEP_ONLY");
    const int only = one != nullptr ? atoi(one) : -1;
    int crashes = 0, hangs = 0, with_undetectable = 0, unopened = 0;
    uint64_t lost = 0, lost_opened = 0, undetectable = 0;
    int kind_cases[6] = {};
    for (int k = 0; k < cases; ++k) {
        const velk_fuzz::file_damage d = maker.next();
        if (only >= 0 && k != only) continue;
        SCOPED_TRACE("case " + std::to_string(k) + ": " + describe(d, walk.layouts()[size_t(d.file)], G::chan_header_size));
        wire w{};
        const how h = run_case(walk, d, &w, only < 0);
        crashes += h == how::crashed;
        hangs += h == how::hung;
        EXPECT_EQ(int(h), int(how::ran)) << (h == how::hung ? "hung" : "crashed");
        if (h != how::ran) continue;
        EXPECT_EQ(w.wrong, 0u) << w.fault;
        EXPECT_EQ(w.lost_elsewhere, 0u);
        if (w.opened == 0) {
            EXPECT_EQ(w.ended, 1);
        } else {
            ++unopened;
        }
        if (inside_one_block(walk.layouts()[size_t(d.file)], d)) {
            EXPECT_LE(w.lost, 1u) << "damage inside one block";
        }
        lost += w.lost;
        if (w.opened == 0) lost_opened += w.lost;
        undetectable += w.undetectable;
        with_undetectable += w.undetectable != 0;
        for (int i = 1; i < 6; ++i) kind_cases[i] += w.by_kind[i] != 0;
    }
    printf("damage sweep %s: %d cases of %zu entries; %d with a file or channel basket that does not open; "
           "%lu entries lost (%lu where the file opens); %d cases with %lu undetectable wrong entries; "
           "%d crashes, %d hangs\n",
           G::is_legacy ? "legacy" : G::is_2010 ? "2010" : "2024", cases, walk.entries(), unopened,
           static_cast<unsigned long>(lost), static_cast<unsigned long>(lost_opened), with_undetectable,
           static_cast<unsigned long>(undetectable), crashes, hangs);
    printf("  cases with undetectable damage, by where it lay:");
    for (int i = 1; i < 6; ++i) printf(" %s %d%s", velk_fuzz::undetectable_names[i], kind_cases[i], i < 5 ? "," : "\n");
}

}  // namespace
