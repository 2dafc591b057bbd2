// The reader's delivery over a written run: requested order, private copies
// that outlive file switches, slow channels, windows, and the loop's end for
// every direction.
#include "reader_test_support.h"

using namespace reader_test;

template <class G>
class ReaderDelivery : public ::testing::Test {};
TYPED_TEST_SUITE(ReaderDelivery, Generations, gen_names);

TYPED_TEST(ReaderDelivery, EveryEventInRequestedOrderThenEndOfData) {
    fixture<TypeParam> f;
    f.write(2, 5, {chan("A"), chan("B", VELK_BLOCK_SPECT_FLOAT, 2)});
    ASSERT_EQ(f.open({"B", "A"}), 0) << f.r.get_last_error();
    const auto got = f.walk();
    ASSERT_EQ(got.size(), 11u);
    for (uint64_t e = 1; e <= 10; ++e) {
        const auto& d = got[e - 1];
        const std::vector<std::string> want =
            e % 2 == 1 ? std::vector<std::string>{"B", "A"} : std::vector<std::string>{"A"};
        EXPECT_EQ(d.names, want) << e;
        // A lands where B stood in the event before: still in A's own entry.
        EXPECT_EQ(d.owners, want) << e;
        EXPECT_EQ(d.requests, (e % 2 == 1 ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{1})) << e;
        for (uint64_t n : d.events) EXPECT_EQ(n, e);
    }
    EXPECT_EQ(got.back().status, VELK_DAQ_READER_OUT_OF_WINDOW);
    EXPECT_TRUE(got.back().requests.empty()) << "no entries, no indices";
    EXPECT_EQ(f.r.get_number_of_events(), 10);
    f.r.clean_up();
    EXPECT_TRUE(f.r.get_request_indices()->empty());
}

// The copy of a delivery stays whole while the slicer moves to the next
// file and frees its own entries.
TYPED_TEST(ReaderDelivery, DeliveredCopyOutlivesTheFileSwitch) {
    using entry_t = typename fixture<TypeParam>::entry_t;
    using header_t = typename fixture<TypeParam>::header_t;
    fixture<TypeParam> f;
    f.write(2, 5, {chan("A"), chan("B", VELK_BLOCK_SPECT_FLOAT, 5, 4)});
    ASSERT_EQ(f.open({"A", "B"}), 0);
    std::vector<entry_t*> out;
    for (int k = 0; k < 5; ++k) ASSERT_EQ(f.r.get_data(nullptr, &out, 1), 0);
    ASSERT_EQ(out.size(), 2u);
    entry_t* b = out[1];
    const auto* h = reinterpret_cast<const header_t*>(b->sbchdata[0].chhd);
    const std::string before(reinterpret_cast<const char*>(h), h->ldata);
    ASSERT_EQ(f.r.get_data(nullptr, &out, 1), 0);  // event 6: the second file
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), h->ldata), before);
    EXPECT_EQ(b->sbchdata[0].data, b->sbchdata[0].chhd + sizeof(header_t));
    EXPECT_EQ(b->event_id.event_number, 5u);
}

TYPED_TEST(ReaderDelivery, SlowChannelStaysListedWithItsLastValue) {
    const int upd = TypeParam::is_legacy ? VELK_UPD_BLOCK : VELK_UPD_BLOCK_2010;
    fixture<TypeParam> f;
    f.write(1, 9, {chan("A"), chan("M", upd, 3, 1)});
    ASSERT_EQ(f.open({"M", "A"}), 0) << f.r.get_last_error();
    bool seen = false;
    int events = 0;
    for (const auto& d : f.walk()) {
        if (d.status != 0) break;
        if (d.names.empty() || d.names.back() != "A") continue;  // an update-only event
        ++events;
        seen = seen || d.names.size() == 2;
        if (!seen) continue;
        ASSERT_EQ(d.names.size(), 2u) << "the slow channel stays listed";
        EXPECT_EQ(d.requests, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(d.names[0], "M");
        EXPECT_EQ(d.updated[0], (d.events[1] - 1) % 3 == 1 ? 1 : 0) << d.events[1];
        EXPECT_EQ(d.updated[1], 1);
    }
    EXPECT_TRUE(seen);
    EXPECT_GT(events, 0);
}

// Every entry handed out names its channel by position and says whether the
// event brought it, as the reader's own result entries hold it.
TYPED_TEST(ReaderDelivery, RequestIndexAndUpdatedOfEveryEntry) {
    using entry_t = typename fixture<TypeParam>::entry_t;
    const int upd = TypeParam::is_legacy ? VELK_UPD_BLOCK : VELK_UPD_BLOCK_2010;
    fixture<TypeParam> f;
    f.write(2, 6, {chan("A"), chan("M", upd, 3, 1), chan("B", VELK_BLOCK_SPECT_FLOAT, 2)});
    ASSERT_EQ(f.open({"M", "A", "B"}), 0) << f.r.get_last_error();
    std::vector<entry_t*> out;
    int slow_repeats = 0;
    while (f.r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT) == 0) {
        std::vector<bool> listed(3, false);
        const std::vector<int32_t>& index = *f.r.get_request_indices();
        ASSERT_EQ(index.size(), out.size());
        for (size_t k = 0; k < out.size(); ++k) {
            const entry_t* e = out[k];
            const int ch = index[k];
            ASSERT_GE(ch, 0);
            listed[size_t(ch)] = true;
            EXPECT_EQ(f.r.get_channel_name(ch), f.owner_of(e));
            EXPECT_EQ(f.r.is_updated(ch), f.updated_of(e) == 1);
            slow_repeats += f.r.is_updated(ch) ? 0 : 1;
        }
        for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(listed[size_t(ch)] || !f.r.is_updated(ch)) << ch;
    }
    EXPECT_GT(slow_repeats, 0) << "the slow channel came with its last value";
    EXPECT_FALSE(f.r.is_updated(3));
}

TYPED_TEST(ReaderDelivery, WindowsByEventNumberAndByTime) {
    using time_id = typename fixture<TypeParam>::time_id;
    for (const bool by_time : {false, true}) {
        fixture<TypeParam> f;
        // 2024 event numbers beyond 32 bits are not rejected by a window of times.
        const uint64_t first = TypeParam::is_2024 && by_time ? (uint64_t(1) << 32) + 1 : 1;
        f.run.first_event = first;
        f.write(2, 5, {chan("A")});
        time_id a{}, b{};
        if (by_time) {
            a.time = velk_test::event_time(f.run, first + 2);
            b.time = velk_test::event_time(f.run, first + 6);
        } else {
            a.event_number = 3;
            b.event_number = 7;
        }
        ASSERT_EQ(f.r.set_start_point(&a), 0);
        ASSERT_EQ(f.r.set_stop_point(&b), 0);
        ASSERT_EQ(f.open({"A"}), 0) << f.r.get_last_error();
        std::vector<uint64_t> events;
        const auto got = f.walk();
        for (const auto& d : got)
            if (d.status == 0) events.push_back(d.events.at(0) - first + 1);
        EXPECT_EQ(events, (std::vector<uint64_t>{3, 4, 5, 6, 7})) << (by_time ? "time" : "number");
        EXPECT_EQ(got.back().status, VELK_DAQ_READER_OUT_OF_WINDOW);
    }
}

// An event outside the window, asked for by identifier or as the current,
// first or last event, must not be asked for again for ever. (The slicer
// takes its very first call as "current", so LAST comes second.)
TYPED_TEST(ReaderDelivery, SkippedEventsEndForEveryDirection) {
    using time_id = typename fixture<TypeParam>::time_id;
    const struct {
        int op;
        uint64_t id;  // 0: none
        uint64_t want;  // 0: any event of the window
    } cases[] = {
        {VELK_DAQ_READ_CHAN_EVENT_CUR, 0, 3},  {VELK_DAQ_READ_CHAN_EVENT_FIRST, 0, 3},
        {VELK_DAQ_READ_CHAN_EVENT_LAST, 0, 0}, {VELK_DAQ_READ_CHAN_EVENT_CUR, 2, 3},
        {VELK_DAQ_READ_CHAN_EVENT_NEXT, 1, 3}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 9, 7},
    };
    for (const auto& c : cases) {
        fixture<TypeParam> f;
        f.write(1, 10, {chan("A")});
        time_id a{}, b{};
        a.event_number = 3;
        b.event_number = 7;
        f.r.set_start_point(&a);
        f.r.set_stop_point(&b);
        ASSERT_EQ(f.open({"A"}), 0);
        if (c.op == VELK_DAQ_READ_CHAN_EVENT_LAST) {
            ASSERT_EQ(f.fetch().status, 0);
        }
        time_id id{};
        id.event_number = static_cast<decltype(id.event_number)>(c.id);
        id.time = velk_test::event_time(f.run, c.id);
        const auto d = f.fetch(c.op, c.id != 0 ? &id : nullptr);
        ASSERT_EQ(d.status, 0) << c.op << " " << c.id;
        const uint64_t e = d.events.at(0);
        if (c.want != 0) {
            EXPECT_EQ(e, c.want) << c.op << " " << c.id;
        } else {
            EXPECT_TRUE(e >= 3 && e <= 7) << e;
        }
    }
}

TYPED_TEST(ReaderDelivery, StartRules) {
    fixture<TypeParam> f;
    f.write(1, 4, {chan("A")});
    std::vector<typename TypeParam::channel_entry*> out;
    EXPECT_EQ(f.r.get_data(nullptr, &out, 1), VELK_DAQ_READER_NOT_INIT);
    EXPECT_STREQ(f.r.get_last_error(), "");
    ASSERT_EQ(f.add_channel("A"), 0);
    // No files: the slicer refuses, but stays until clean_up.
    EXPECT_NE(f.r.start(), 0);
    EXPECT_EQ(f.r.start(), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.add_file(f.files[0].c_str(), true), VELK_DAQ_READER_NOT_ALLOWED);
    f.r.clean_up();
    ASSERT_EQ(f.open({"A"}), 0) << f.r.get_last_error();
    EXPECT_EQ(f.r.start(), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.get_data(nullptr, nullptr, 1), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(f.walk().size(), 5u);
}

// Removing the middle channel keeps every later channel's deliveries in
// its own entry.
TYPED_TEST(ReaderDelivery, RemovedMiddleChannel) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("P"), chan("Q"), chan("R")});
    for (const char* t : {"P", "Q", "R"}) ASSERT_EQ(f.add_channel(t), 0);
    ASSERT_EQ(f.r.rem_channel("Q"), 0);
    if constexpr (TypeParam::is_2024) {
        const auto& m = velk_reader_test_access::name_map(f.r);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m.at("P"), 0);
        EXPECT_EQ(m.at("R"), 1);
    }
    for (const auto& file : f.files) ASSERT_EQ(f.r.add_file(file.c_str(), true), 0);
    ASSERT_EQ(f.r.start(), 0);
    const auto d = f.fetch();
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.names, (std::vector<std::string>{"P", "R"}));
    EXPECT_EQ(d.requests, (std::vector<int32_t>{0, 1}));
    const auto& res = velk_reader_test_access::results(f.r);
    for (const auto* e : res) {
        const auto* h = reinterpret_cast<const typename TypeParam::chan_header*>(e->res.sbchdata[0].chhd);
        EXPECT_STREQ(h->chname, e->chan.name);
    }
}

// A device member asked for by subchannel arrives under its full name; a
// plain channel asked for as "X:0" arrives too.
TYPED_TEST(ReaderDelivery, SubchannelsByName) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("DEV", VELK_BLOCK_DEV_FLOAT_4), chan("X")});
    ASSERT_EQ(f.open({"DEV:2;front", "X:0"}), 0) << f.r.get_last_error();
    const auto d = f.fetch();
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.names.size(), 2u);
    EXPECT_EQ(d.names[0], "DEV:2");
    EXPECT_EQ(d.names[1], "X");
    EXPECT_EQ(d.requests, (std::vector<int32_t>{0, 1}));
}

// init by a list of names: the files sorted, the channels added; a started
// reader is cleaned up first.
TYPED_TEST(ReaderDelivery, InitByFileList) {
    fixture<TypeParam> f;
    f.write(2, 3, {chan("A"), chan("B")});
    daq_channel_entry a{"A", {}}, b{"B", {}};
    const std::vector<daq_channel_entry*> chans{&b, &a};
    const std::vector<std::string> names{f.files[1], f.files[0], ""};
    ASSERT_EQ(f.r.init(&names, &chans), 0);
    EXPECT_EQ(f.r.get_number_of_files(), 2);
    EXPECT_EQ(std::string(f.r.get_file_name(0)), f.files[0]);
    ASSERT_EQ(f.r.start(), 0);
    EXPECT_EQ(f.fetch().names, (std::vector<std::string>{"B", "A"}));
    const std::vector<const char*> one{f.files[1].c_str()};
    const std::vector<daq_channel_entry*> only_a{&a};
    ASSERT_EQ(f.r.init(&one, &only_a), 0);
    EXPECT_EQ(f.r.get_number_of_channels(), 1);
    EXPECT_EQ(f.r.get_number_of_files(), 1);
    ASSERT_EQ(f.r.start(), 0);
    const auto d = f.fetch();
    EXPECT_EQ(d.names, (std::vector<std::string>{"A"}));
    EXPECT_EQ(d.events.at(0), 4u);
    const std::vector<std::string> none;
    EXPECT_EQ(f.r.init(&none, &only_a), VELK_DAQ_READER_INV_PARAM);
}
