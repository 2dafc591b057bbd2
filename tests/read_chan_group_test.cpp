// Readers of several members of one device channel that share one decoding
// (carry) must hand out what each reader decoding alone hands out, byte for
// byte, and say the same lines about a damaged block; each must be free to
// be cleaned at any moment, the carrier too, without costing the others an
// event. Compared on intact files, with events given up and with a stream
// that does not decompress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "read_chan_test_support.h"
#include "sink_capture.h"

namespace {

using namespace rc_test;

constexpr int kEvents = 120;
const int kSubs[] = {0, 5, -1};  // two members and the whole block

// What a walk from FIRST with NEXT hands out, every byte of it.
template <class G>
std::vector<std::string> walked(velk_daq_read_chan_t<G>& r) {
    std::vector<std::string> got;
    typename G::channel_entry* e = nullptr;
    for (int st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST); st == 0;
         st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT)) {
        const auto& p = e->sbchdata[0];
        std::string s(reinterpret_cast<const char*>(&e->event_id), sizeof e->event_id);
        s.append(reinterpret_cast<const char*>(uintptr_t(p.evhd)), sizeof(typename G::event_header));
        s.append(reinterpret_cast<const char*>(uintptr_t(p.sbhd)), sizeof(typename G::serv_block_head));
        if (const auto* h = header_of<G>(e)) s.append(reinterpret_cast<const char*>(h), h->ldata);
        got.push_back(std::move(s));
    }
    return got;
}

// The lines said, thread ids masked, in order.
std::vector<std::string> said(const std::vector<sink_test::line>& lines) {
    static const std::regex tid("[0-9]{6,}");
    std::vector<std::string> t;
    for (const auto& l : lines) t.push_back(std::regex_replace(l.text, tid, "#"));
    std::sort(t.begin(), t.end());
    return t;
}

template <class G>
using reader_ptr = std::unique_ptr<velk_daq_read_chan_t<G>>;

template <class G>
std::vector<reader_ptr<G>> readers(loaded_file<G>& f) {
    std::vector<reader_ptr<G>> rs;
    for (int s : kSubs) {
        rs.push_back(std::make_unique<velk_daq_read_chan_t<G>>(&f.set, "D", s));
        step_one_event(*rs.back());
        rs.back()->set_number_of_threads(3);
    }
    return rs;
}

// What each member's reader hands out decoding alone.
template <class G>
std::vector<std::vector<std::string>> walks_alone(loaded_file<G>& f) {
    std::vector<std::vector<std::string>> alone;
    for (auto& r : readers<G>(f)) {
        if (start_and_wait(*r) != 0) return {};
        alone.push_back(walked(*r));
        r->clean();
    }
    return alone;
}

// Starts every reader, from `first` on round the list, then waits for each
// one's master signal: a member's decoding begins with the last start.
template <class G>
bool start_all(std::vector<reader_ptr<G>>& rs, size_t first) {
    struct signal {
        pthread_mutex_t* m = nullptr;
        pthread_cond_t* c = nullptr;
        int* n = nullptr;
    };
    std::vector<signal> sig(rs.size());
    for (size_t k = 0; k < rs.size(); ++k) {
        signal& g = sig[(first + k) % rs.size()];
        if (rs[(first + k) % rs.size()]->start(&g.m, &g.c, &g.n) != 0) return false;
    }
    for (signal& g : sig)
        if (!wait_master(g.m, g.c, g.n)) return false;
    return true;
}

template <class G>
std::vector<velk_test::channel_spec> device_channel() {
    return {velk_test::make_channel("D", VELK_BLOCK_DEV_INT16_8, velk_test::compression::zlib, 1, 256)};
}

template <class G>
class ReadChanGroupTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReadChanGroupTest, all_generations);

TYPED_TEST(ReadChanGroupTest, HandsOutWhatEachReaderAloneHandsOut) {
    using G = TypeParam;
    std::vector<damage_case<G>> cases = damages<G>(kEvents);
    cases.resize(2);  // intact, events given up
    cases.push_back({"a stream that does not decompress", [](const velk_test::file_layout& f) {
                         const auto& c = f.channels.at(0);
                         velk_test::corrupt(f.path, int64_t(c.chhd.at(40) + G::chan_header_size + 20),
                                            std::vector<uint8_t>(16, 0x5a));
                     }});
    for (const damage_case<G>& d : cases) {
        SCOPED_TRACE(d.name);
        loaded_file<G> f(device_channel<G>(), kEvents);
        d.apply(f.layout);
        ASSERT_EQ(f.load(), 0);
        std::vector<std::vector<std::string>> alone;
        std::vector<std::string> alone_said;
        {
            sink_test::collecting quiet;
            for (auto& r : readers<G>(f)) {
                ASSERT_EQ(start_and_wait(*r), 0);
                alone.push_back(walked(*r));
                r->clean();
            }
            alone_said = said(quiet.c.lines);
        }
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            sink_test::collecting quiet;
            auto rs = readers<G>(f);
            for (size_t k = 1; k < rs.size(); ++k) ASSERT_TRUE(rs[0]->carry(rs[k].get()));
            ASSERT_TRUE(start_all(rs, size_t(round)));  // in any order
            for (size_t k = 0; k < rs.size(); ++k) EXPECT_EQ(walked(*rs[k]), alone[k]) << "member " << kSubs[k];
            for (auto& r : rs) r->clean();
            EXPECT_EQ(said(quiet.c.lines), alone_said);
        }
    }
}

// Cleaned while the decoding goes on: a rider leaves the others whole, and
// riders left by their carrier decode the rest themselves.
TYPED_TEST(ReadChanGroupTest, AnyMemberMayGoFirst) {
    using G = TypeParam;
    loaded_file<G> f(device_channel<G>(), kEvents);
    ASSERT_EQ(f.load(), 0);
    const std::vector<std::vector<std::string>> alone = walks_alone(f);
    ASSERT_EQ(alone.size(), std::size(kSubs));
    for (size_t gone = 0; gone < 3; ++gone) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << "member " << kSubs[gone] << " cleaned first, round " << round);
            auto rs = readers<G>(f);
            for (size_t k = 1; k < rs.size(); ++k) ASSERT_TRUE(rs[0]->carry(rs[k].get()));
            for (auto& r : rs) ASSERT_EQ(r->start(), 0);
            rs[gone]->clean();
            for (size_t k = 0; k < rs.size(); ++k) {
                if (k == gone) continue;
                rs[k]->wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_LAST);
                EXPECT_EQ(walked(*rs[k]), alone[k]) << "member " << kSubs[k];
            }
            rs.clear();  // the others destroyed without clean
        }
    }
    // A carrier cleaned before it started: its riders decode on their own.
    auto rs = readers<G>(f);
    ASSERT_TRUE(rs[0]->carry(rs[1].get()));
    ASSERT_EQ(rs[1]->start(), 0);
    rs[0]->clean();
    rs[1]->wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_LAST);
    EXPECT_EQ(walked(*rs[1]), alone[1]);
}

// Members launched ahead of a walk wait at half their file; letting any one
// of them go (a rider too: its events come from the carrier's workers) lets
// every one reach its end whole.
TYPED_TEST(ReadChanGroupTest, AnyMemberLetGoLetsTheDecodingOn) {
    using G = TypeParam;
    loaded_file<G> f(device_channel<G>(), kEvents);
    ASSERT_EQ(f.load(), 0);
    const std::vector<std::vector<std::string>> alone = walks_alone(f);
    ASSERT_EQ(alone.size(), std::size(kSubs));
    for (size_t first = 0; first < 3; ++first) {
        SCOPED_TRACE(testing::Message() << "member " << kSubs[first] << " let go");
        auto rs = readers<G>(f);
        for (size_t k = 1; k < rs.size(); ++k) ASSERT_TRUE(rs[0]->carry(rs[k].get()));
        for (auto& r : rs) r->set_decode_ahead(true);
        for (auto& r : rs) ASSERT_EQ(r->start(), 0);
        rs[first]->set_decode_ahead(false);
        for (size_t k = 0; k < rs.size(); ++k) {
            rs[k]->wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_LAST);
            EXPECT_EQ(walked(*rs[k]), alone[k]) << "member " << kSubs[k];
        }
        for (auto& r : rs) r->clean();
    }
}

TYPED_TEST(ReadChanGroupTest, CarriesOnlyAnotherMemberOfItsChannelBeforeTheStart) {
    using G = TypeParam;
    using R = velk_daq_read_chan_t<G>;
    loaded_file<G> f({device_channel<G>()[0], chan("E", VELK_BLOCK_SPECT_FLOAT)}, 4);
    ASSERT_EQ(f.load(), 0);
    R a(&f.set, "D", 0), b(&f.set, "D", 5), c(&f.set, "D", 6), other(&f.set, "E", -1);
    for (R* r : {&a, &b}) step_one_event(*r);
    EXPECT_FALSE(a.carry(&a));
    EXPECT_FALSE(a.carry(nullptr));
    EXPECT_FALSE(a.carry(&other));
    EXPECT_TRUE(a.carry(&b));
    EXPECT_FALSE(c.carry(&b)) << "already a rider";
    EXPECT_FALSE(b.carry(&c)) << "a rider carries none";
    ASSERT_EQ(a.start(), 0);
    EXPECT_FALSE(a.carry(&c)) << "started";
    ASSERT_EQ(b.start(), 0);
    for (R* r : {&a, &b}) {
        r->wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_LAST);
        EXPECT_EQ(walk_forward(*r).size(), 4u);
        r->clean();
    }
}

}  // namespace
