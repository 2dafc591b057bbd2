// The reader's channel list: the request-text parse, duplicates, removal
// and the lookups by nickname and name.
#include <fstream>
#include <sstream>

#include "reader_test_support.h"

using namespace reader_test;

// Checks how a request text becomes a channel, run once for each reader generation. The fixture's
// add wraps a text in an entry with default parameters and returns the reader's status, so tests
// can expect refusals as well as successes. A tab-separated table and a few length limits drive
// the parse test, while the other tests build up one reader step by step, so the order of their
// calls matters.
template <class G>
class ReaderChannels : public ::testing::Test {
protected:
    velk_daq_reader_t<G> r;
    int add(const std::string& text) {
        daq_channel_entry c{text, {}};
        return r.add_channel(&c);
    }
};
TYPED_TEST_SUITE(ReaderChannels, Generations, gen_names);

// One line of tests/data/channel_texts.tsv (the Python tests read it too).
struct text_case {
    std::string text;
    int status;
    std::string name;  // as given when `named`, else the whole text
    bool named;
    // Expected subchannel; -1 is what a text without one gives, as in the long-name case below.
    int sub;
    std::string nname;  // 2010 and 2024
};

std::vector<text_case> shared_text_cases() {
    std::ifstream in(VELK_TEST_DATA "/channel_texts.tsv");
    std::vector<text_case> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
        // getline yields no part after a trailing tab, so a row with an empty nickname splits into
        // four fields; resize restores the fifth. The second and fourth must be numeric, since
        // stoi throws otherwise.
        f.resize(5);
        out.push_back({f[0], std::stoi(f[1]), f[2], true, std::stoi(f[3]), f[4]});
    }
    return out;
}

TYPED_TEST(ReaderChannels, ParseTable) {
    const bool nick = !TypeParam::is_legacy;
    // The shortest refused name: 80 characters for legacy, 256 otherwise. One character less, 79
    // or 255, must still be accepted whole.
    const std::string long_name(TypeParam::is_legacy ? 80 : 256, 'N');
    std::vector<text_case> cases = shared_text_cases();
    ASSERT_GE(cases.size(), 10u);
    cases.push_back({std::string(256, 'T'), VELK_DAQ_READER_INV_PARAM, "", true, 0, ""});
    cases.push_back({long_name.substr(0, long_name.size() - 1), 0, "", false, -1, ""});
    cases.push_back({long_name, VELK_DAQ_READER_INV_PARAM, "", true, 0, ""});
    for (const auto& c : cases) {
        // Emptying the list puts each accepted text at index 0 and makes a count of 0 prove a
        // refusal.
        this->r.clean_up();
        ASSERT_EQ(this->add(c.text), c.status) << c.text;
        if (c.status != 0) {
            EXPECT_EQ(this->r.get_number_of_channels(), 0) << c.text;
            EXPECT_STREQ(this->r.get_last_error(), "Invalid Parameter");
            continue;
        }
        // A preset of 7 exposes a call that leaves sub unwritten.
        int sub = 7;
        const char* name = this->r.get_channel_name(0, &sub);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), c.named ? c.name : c.text) << c.text;
        EXPECT_EQ(sub, c.sub) << c.text;
        const char* nn = this->r.get_nickname(name);
        // Legacy expects no nickname whatever the row says; null counts as empty.
        EXPECT_EQ(std::string(nn != nullptr ? nn : ""), nick ? c.nname : "") << c.text;
    }
}

TYPED_TEST(ReaderChannels, DuplicatesSetAndRemove) {
    EXPECT_EQ(this->add("CH:3"), 0);
    EXPECT_EQ(this->add("CH:3;other"), 0);
    EXPECT_EQ(this->r.get_number_of_channels(), 1);
    // The subchannel is part of the key, so "CH" does not match "CH:3".
    EXPECT_EQ(this->r.rem_channel("CH"), VELK_DAQ_READER_NOT_FOUND);
    EXPECT_EQ(this->r.rem_channel("CH:-5"), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(this->r.rem_channel("CH:3"), 0);
    EXPECT_EQ(this->r.get_number_of_channels(), 0);
    int sub = 0;
    EXPECT_EQ(this->r.get_channel_name(0, &sub), nullptr);
    // A list through init: duplicates counted once.
    daq_channel_entry a{"A", {}}, b{"B", {}};
    const std::vector<daq_channel_entry*> list{&a, &b, &a};
    // A path that does not exist: init still returns 0 but counts no file.
    const std::vector<const char*> none{"/nonexistent/x.raw"};
    EXPECT_EQ(this->r.init(&none, &list), 0);
    EXPECT_EQ(this->r.get_number_of_channels(), 2);
    EXPECT_EQ(this->r.get_number_of_files(), 0);
}

TYPED_TEST(ReaderChannels, NicknameAndParameterLookups) {
    daq_channel_entry c{"XCH:1;nick", {}};
    // A marker value, showing that a lookup reached this entry and not "P".
    c.prms.start = 42;
    ASSERT_EQ(this->r.add_channel(&c), 0);
    ASSERT_EQ(this->add("P"), 0);
    if constexpr (TypeParam::is_legacy) {
        EXPECT_EQ(this->r.get_nickname("CH"), nullptr);
        EXPECT_EQ(this->r.get_channel_params("CH"), nullptr);
        ASSERT_NE(this->r.get_channel_params("XCH:1"), nullptr);
    } else {
        // "CH" is only part of "XCH:1", yet these generations find it; legacy above does not.
        EXPECT_STREQ(this->r.get_nickname("CH"), "nick");
        ASSERT_NE(this->r.get_channel_params("nick"), nullptr);
        EXPECT_EQ(this->r.get_channel_params("CH")->start, 42);
    }
    EXPECT_EQ(this->r.get_channel_params("XCH:1")->start, 42);
    EXPECT_NE(this->r.get_channel_params("P"), nullptr);
    EXPECT_EQ(this->r.get_channel_params("Q"), nullptr);
}
