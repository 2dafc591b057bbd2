// The reader's account of losses over a three-file run whose middle file is
// damaged in one way per case: what the walk delivers (everything of the
// other files), what the account holds (exactly the damage's losses), what
// is said (once), and that clean_up clears it.
#include <algorithm>
#include <functional>
#include <set>

#include "reader_test_support.h"

namespace {

using reader_test::chan;
using reader_test::gen_names;
using reader_test::Generations;

constexpr int kEvents = 6;  // per file; A in every event, B in every second, T (slow) in every third

template <class G>
class ReaderLosses : public ::testing::Test {
protected:
    using reader_t = velk_daq_reader_t<G>;
    using entry_t = typename G::channel_entry;

    reader_test::clock_shift clock{3600};
    velk_test::temp_dir dir;
    velk_test::run_spec run;
    std::vector<std::string> files;
    std::vector<velk_test::file_layout> layouts;

    void SetUp() override {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.files = 3;
        run.events_per_file = kEvents;
        run.channels = {chan("A"), chan("B", VELK_BLOCK_SPECT_INT16, 2), chan("T", G::upd_type, 3)};
        files = velk_test::write_run(run, &layouts);
    }

    struct walk_result {
        std::set<std::pair<std::string, uint64_t>> got;  // (channel, event) delivered and updated
        int end = 0;
        std::vector<velk_daq_reader_loss> losses;
        std::string said;  // standard error
    };

    // The run read through the reader, channels A, B and T; `window` sets a
    // start and stop event (by number) when given.
    walk_result walk(std::pair<uint64_t, uint64_t> window = {0, 0}) {
        walk_result w;
        reader_t r;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        for (const std::string& f : files) EXPECT_EQ(r.add_file(f.c_str(), true), 0);
        for (const char* t : {"A", "B", "T"}) {
            daq_channel_entry c{t, {}};
            EXPECT_EQ(r.add_channel(&c), 0);
        }
        if (window.first != 0) {
            typename G::time_id lo{}, hi{};
            lo.event_number = decltype(lo.event_number)(window.first);
            hi.event_number = decltype(hi.event_number)(window.second);
            r.set_start_point(&lo);
            r.set_stop_point(&hi);
        }
        int st = r.start();
        std::vector<entry_t*> out;
        for (int n = 0; st == 0 && n < 10 * kEvents; ++n) {
            st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
            const std::vector<int32_t>& idx = *r.get_request_indices();
            for (size_t k = 0; k < out.size(); ++k)
                if (r.is_updated(idx[k])) w.got.insert({r.get_channel_name(idx[k]), out[k]->event_id.event_number});
        }
        w.end = st;
        w.losses = *r.get_losses();
        r.clean_up();
        EXPECT_TRUE(r.get_losses()->empty()) << "clean_up clears the account";
        testing::internal::GetCapturedStdout();
        w.said = testing::internal::GetCapturedStderr();
        return w;
    }

    // Every block of the run but those of `lost` (channel, event) pairs,
    // within the events [from, to].
    std::set<std::pair<std::string, uint64_t>> all_but(const std::set<std::pair<std::string, uint64_t>>& lost,
                                                       uint64_t from = 1, uint64_t to = 3 * kEvents) const {
        std::set<std::pair<std::string, uint64_t>> want;
        for (const velk_test::file_layout& l : layouts)
            for (const velk_test::channel_layout& c : l.channels)
                for (uint64_t e : c.events)
                    if (e >= from && e <= to && !lost.count({c.name, e})) want.insert({c.name, e});
        return want;
    }
    std::set<std::pair<std::string, uint64_t>> middle_of(const std::string& channel) const {
        std::set<std::pair<std::string, uint64_t>> s;
        for (const velk_test::channel_layout& c : layouts[1].channels)
            if (channel.empty() || c.name == channel)
                for (uint64_t e : c.events) s.insert({c.name, e});
        return s;
    }
    const velk_test::channel_layout& middle(const char* name) const { return *layouts[1].channel(name); }
};
TYPED_TEST_SUITE(ReaderLosses, Generations, gen_names);

// One account record, compared field by field (the reason by its start).
struct loss {
    int kind;
    std::string channel;
    int code;  // INT32_MIN: any
    uint64_t count;
    std::string reason_start;
};

template <class W>
void expect_account(const W& w, const std::string& file, const std::vector<loss>& want) {
    ASSERT_EQ(w.losses.size(), want.size()) << w.said;
    for (size_t k = 0; k < want.size(); ++k) {
        const velk_daq_reader_loss& l = w.losses[k];
        EXPECT_EQ(l.kind, want[k].kind) << l.reason;
        EXPECT_EQ(l.file, file);
        EXPECT_EQ(l.channel, want[k].channel);
        if (want[k].code != INT32_MIN) {
            EXPECT_EQ(l.code, want[k].code);
        }
        EXPECT_EQ(l.count, want[k].count);
        EXPECT_EQ(l.reason.rfind(want[k].reason_start, 0), 0u) << l.reason;
    }
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

// The tables of the middle file do not load: its events are the only loss,
// and the walk ends normally after the third file.
TYPED_TEST(ReaderLosses, FileWhoseTablesDoNotLoad) {
    velk_test::truncate_file(this->files[1], this->layouts[1].size / 2);
    const auto w = this->walk();
    EXPECT_EQ(w.end, VELK_DAQ_READER_OUT_OF_WINDOW);
    EXPECT_EQ(w.got, this->all_but(this->middle_of("")));
    expect_account(w, this->files[1], {{VELK_DAQ_LOSS_FILE_UNREADABLE, "", INT32_MIN, 0, "tables not loaded (code "}});
    EXPECT_EQ(count_of(w.said, "tables of " + this->files[1] + " not loaded"), 1u) << w.said;
}

// A file that does not list B (written without it): B goes on in the third
// file; the account says the middle file lacks it.
TYPED_TEST(ReaderLosses, ChannelTheFileDoesNotList) {
    velk_test::run_spec without_b = this->run;
    without_b.channels = {chan("A"), chan("T", TypeParam::upd_type, 3)};
    velk_test::write_file(without_b, this->files[1], this->layouts[1].events);
    const auto w = this->walk();
    EXPECT_EQ(w.end, VELK_DAQ_READER_OUT_OF_WINDOW);
    EXPECT_EQ(w.got, this->all_but(this->middle_of("B")));
    expect_account(w, this->files[1], {{VELK_DAQ_LOSS_CHANNEL_MISSING, "B", -5, 0, "the file's channel dictionary"}});
    EXPECT_EQ(count_of(w.said, "channel B:-1 not listed by " + this->files[1]), 1u) << w.said;
}

// A's basket cannot be opened in the middle file (its first block's
// position, which locates the basket, lies outside the file): A misses
// that file, and the account counts the events its dictionary holds.
TYPED_TEST(ReaderLosses, BasketThatDoesNotOpen) {
    velk_test::set_ecpt_entry(this->layouts[1], 0, 0, velk_test::ecpt_field::chhd, this->layouts[1].size + 4096);
    const auto w = this->walk();
    EXPECT_EQ(w.got, this->all_but(this->middle_of("A")));
    expect_account(w, this->files[1],
                   {{VELK_DAQ_LOSS_CHANNEL_UNREADABLE, "A", -6, uint64_t(kEvents), "its channel basket cannot"}});
    EXPECT_EQ(count_of(w.said, "channel A:-1 not readable in " + this->files[1]), 1u) << w.said;
}

// One damaged block costs its event; the account counts it when the window
// holds the event, and not when the window ends before it.
TYPED_TEST(ReaderLosses, EventThatFailsTheChecks) {
    const velk_test::channel_layout& a = this->middle("A");
    velk_test::set_ecpt_entry(this->layouts[1], 0, 3, velk_test::ecpt_field::chhd, this->layouts[1].size + 4096);
    const uint64_t lost = a.events[3];
    const auto whole = this->walk();
    EXPECT_EQ(whole.got, this->all_but({{"A", lost}}));
    expect_account(whole, this->files[1], {{VELK_DAQ_LOSS_EVENTS_SKIPPED, "A", 0, 1, "damaged"}});
    const auto before = this->walk({2, lost - 1});
    EXPECT_EQ(before.got, this->all_but({}, 2, lost - 1));
    EXPECT_TRUE(before.losses.empty()) << before.losses.front().reason;
}

// Update blocks whose property name is no channel asked for (here T's,
// renamed in the middle file): one record counting them all, one line.
TYPED_TEST(ReaderLosses, BlocksThatNameNoChannelAskedFor) {
    const velk_test::channel_layout& t = this->middle("T");
    for (uint64_t at : t.data) velk_test::corrupt(this->files[1], int64_t(at), {'X'});
    const auto w = this->walk();
    EXPECT_EQ(w.got, this->all_but(this->middle_of("T")));
    expect_account(w, this->files[1],
                   {{VELK_DAQ_LOSS_BLOCKS_UNNAMED, "X", 0, t.events.size(), "they name no channel asked for"}});
    EXPECT_EQ(count_of(w.said, "names no channel asked for (\"X\")"), 1u) << w.said;
}

TYPED_TEST(ReaderLosses, AnUndamagedRunHasNone) {
    const auto w = this->walk();
    EXPECT_EQ(w.got, this->all_but({}));
    EXPECT_TRUE(w.losses.empty());
    EXPECT_EQ(w.said, "");
}

}  // namespace
