// The reader's one-file queries and prints: what they answer, that the file
// list and the channel list come out as they went in, and that nothing stays
// open after clean_up.
#include <dirent.h>

#include <filesystem>

#include "reader_test_support.h"

using namespace reader_test;

namespace {

std::string velk_path_base(const std::string& p) { return p.substr(p.rfind('/') + 1); }

int open_descriptors() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

}  // namespace

// Run 7 of two files with channel A (the asked file is its first), and a
// decoy of two channels whose name contains the asked name.
template <class G>
class ReaderDiagnostics : public ::testing::Test {
protected:
    using reader_t = velk_daq_reader_t<G>;
    clock_shift clock{3600};
    velk_test::temp_dir dir;
    std::string asked, decoy;

    void SetUp() override {
        velk_test::run_spec run;
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.run = 7;
        run.files = 2;
        run.events_per_file = 5;
        run.descriptions = true;
        run.channels = {{"A", VELK_BLOCK_SPECT_FLOAT}};
        asked = velk_test::write_run(run)[0];
        run.channels = {{"A", VELK_BLOCK_SPECT_FLOAT}, {"B", VELK_BLOCK_SPECT_INT16}};
        run.files = 1;
        decoy = asked + ".old";
        velk_test::write_file(run, decoy, {1, 2, 3});
    }
    // One file of channel A in subdirectory `sub`, with its layout.
    std::string write_single(const std::string& sub, std::vector<velk_test::file_layout>* layouts) {
        velk_test::run_spec run;
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path() + "/" + sub;
        run.channels = {{"A", VELK_BLOCK_SPECT_FLOAT}};
        return velk_test::write_run(run, layouts)[0];
    }
    // A reader holding the decoy and a name of its own, in that order.
    void hold(reader_t& r) {
        ASSERT_EQ(r.add_file(decoy.c_str(), true), 0);
        ASSERT_EQ(r.add_file((dir.path() + "/../" + velk_test::run_spec().exp).c_str(), true),
                  VELK_DAQ_READER_FILES_NOT_FOUND);  // a name that is no file stays out
        ASSERT_EQ(velk_reader_test_access::files(r).size(), 1u);
    }
};
TYPED_TEST_SUITE(ReaderDiagnostics, Generations, gen_names);

TYPED_TEST(ReaderDiagnostics, QueriesLeaveTheFileListAndAnswerForTheAskedFile) {
    velk_daq_reader_t<TypeParam> r;
    this->hold(r);
    const std::vector<std::string> held = velk_reader_test_access::files(r);
    const char* f = this->asked.c_str();
    const int fds = open_descriptors();
    int num = -1;
    ASSERT_EQ(r.get_number_of_channels(f, &num, 0), 0) << r.get_last_error();
    EXPECT_EQ(num, 1);  // the decoy has two
    int count = 0;
    EXPECT_STREQ(r.get_channel_name(0, &count, nullptr, nullptr), "A");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(r.get_channel_name(1, &count, nullptr, nullptr), nullptr);
    EXPECT_EQ(velk_reader_test_access::files(r), held);
    EXPECT_EQ(open_descriptors(), fds + 1);  // the loaded table set

    std::vector<chan_descr_2010*> vc;
    ASSERT_EQ(r.fill_chan_descr(f, &vc), 0);
    ASSERT_EQ(vc.size(), 1u);
    EXPECT_STREQ(vc[0]->daq_name, "A");
    EXPECT_EQ(vc[0]->count, 5);
    EXPECT_EQ(velk_reader_test_access::files(r), held);

    testing::internal::CaptureStdout();
    r.print_all_channels(f);
    EXPECT_EQ(r.print_event_index_table(f, -1), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("channels:1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("name:B"), std::string::npos) << out;
    EXPECT_NE(out.find("EVENT TYPE"), std::string::npos) << out;
    EXPECT_EQ(velk_reader_test_access::files(r), held);

    r.clean_up();
    EXPECT_EQ(open_descriptors(), fds);
}

TYPED_TEST(ReaderDiagnostics, FailuresAndTheirCodes) {
    velk_daq_reader_t<TypeParam> r;
    this->hold(r);
    const std::vector<std::string> held = velk_reader_test_access::files(r);
    const int fds = open_descriptors();
    int num = 99;
    std::vector<chan_descr_2010*> vc;
    EXPECT_EQ(r.get_number_of_channels(nullptr, &num, 0), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.get_number_of_channels("", &num, 0), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.get_number_of_channels(this->asked.c_str(), nullptr, 0), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.fill_chan_descr(this->asked.c_str(), nullptr), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.print_event_index_table("", -1), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.get_number_of_channels((this->dir.path() + "/none.raw").c_str(), &num, 0),
              VELK_DAQ_READER_FILES_NOT_FOUND);
    EXPECT_STREQ(r.get_last_error(), "Files not found");

    // A file of every other generation.
    for (auto g : {velk_test::generation::legacy, velk_test::generation::g2010, velk_test::generation::g2024}) {
        if (g == velk_test::generation_of<TypeParam>()) continue;
        velk_test::run_spec other;
        other.gen = g;
        other.channels = {{"A", VELK_BLOCK_SPECT_FLOAT}};
        const std::string p = this->dir.path() + "/other_" + velk_test::generation_name(g) + ".raw";
        velk_test::write_file(other, p, {1, 2});
        const int st = r.get_number_of_channels(p.c_str(), &num, 0);
        EXPECT_TRUE(st == VELK_DAQ_READER_INTERN_ERROR || st == VELK_DAQ_READER_NO_DATA)
            << velk_test::generation_name(g) << ": " << st;
        EXPECT_EQ(num, 99);
        EXPECT_EQ(r.print_event_index_table(p.c_str(), -1) < 0, true);
    }
    EXPECT_EQ(velk_reader_test_access::files(r), held);
    r.clean_up();
    EXPECT_EQ(open_descriptors(), fds);
}

TYPED_TEST(ReaderDiagnostics, IndexTableByEventType) {
    velk_daq_reader_t<TypeParam> r;
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.print_event_index_table(this->asked.c_str(), 1), 0);  // TRIGGER
    const std::string trigger = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.print_event_index_table(this->asked.c_str(), 31), 0);
    const std::string none = testing::internal::GetCapturedStdout();
    EXPECT_NE(trigger.find("EVENT TYPE"), std::string::npos) << trigger;
    // One line per event of the type: five events.
    EXPECT_NE(trigger.find("  [4]\t"), std::string::npos) << trigger;
    EXPECT_EQ(trigger.find("  [5]\t"), std::string::npos) << trigger;
    EXPECT_EQ(none, "");
    EXPECT_EQ(r.get_number_of_files(), 0);
}

TYPED_TEST(ReaderDiagnostics, DescriptionsNeedADictionaryChannel) {
    velk_test::run_spec run;
    run.gen = velk_test::generation_of<TypeParam>();
    run.channels = {{"A", VELK_BLOCK_SPECT_FLOAT}};
    const std::string bare = this->dir.path() + "/bare.raw";
    velk_test::write_file(run, bare, {1, 2});  // "<channels/>": no descriptions
    velk_daq_reader_t<TypeParam> r;
    std::vector<chan_descr_2010*> vc;
    EXPECT_EQ(r.fill_chan_descr(bare.c_str(), &vc), VELK_DAQ_READER_NO_DATA);
    EXPECT_TRUE(vc.empty());
}

TYPED_TEST(ReaderDiagnostics, DictionaryWithoutEntries) {
    std::vector<velk_test::file_layout> layouts;
    const std::string p = this->write_single("empty", &layouts);
    // The dictionary's length says: head only.
    const uint64_t head = TypeParam::is_2024 ? 16 : 8;
    if (TypeParam::is_2024)
        velk_test::poke_be64(p, int64_t(layouts[0].cdt.pos + 8), head);
    else
        velk_test::poke_be32(p, int64_t(layouts[0].cdt.pos + 4), uint32_t(head));
    velk_daq_reader_t<TypeParam> r;
    int num = 99;
    const int st = r.get_number_of_channels(p.c_str(), &num, 0);
    EXPECT_EQ(st, VELK_DAQ_READER_NO_DATA);
    EXPECT_EQ(num, 99);
}

template <class G>
using ReaderDumps = ReaderDiagnostics<G>;
using ModernGenerations = ::testing::Types<velk_gen_2010, velk_gen_2024>;
TYPED_TEST_SUITE(ReaderDumps, ModernGenerations, gen_names);

// The dumps decode the asked channel of the asked file, and the reader's
// channel list still matches its result entries afterwards.
TYPED_TEST(ReaderDumps, PrintTheChannelAndKeepTheChannelList) {
    velk_daq_reader_t<TypeParam> r;
    daq_channel_entry x{"X", {}}, a{"A", {}};
    ASSERT_EQ(r.add_channel(&x), 0);
    ASSERT_EQ(r.add_channel(&a), 0);
    this->hold(r);
    const std::vector<std::string> held = velk_reader_test_access::files(r);
    const char* f = this->asked.c_str();
    testing::internal::CaptureStdout();
    r.print_channel_event_headers(f, "A");
    r.print_channel_server_block_headers(f, "A");
    r.print_channel_channel_headers(f, "A");
    r.print_channel_channel(f, "A");
    r.print_channel_channel(f, "B");  // only in the decoy
    r.print_channel_channel(f, nullptr);
    r.print_channel_channel((this->dir.path() + "/none.raw").c_str(), "A");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string g = TypeParam::is_2024 ? "(2024)" : "";
    for (const std::string& head : {"EVENT HEADERS" + g + "======", "SB HEADERS" + g + "======",
                                    "CHANNEL HEADERS" + g + "======", std::string("CHANNEL======")})
        EXPECT_NE(out.find("=================" + head), std::string::npos) << head;
    // One line per event of the channel, in each of the four dumps.
    size_t lines = 0;
    for (size_t p = out.find("\n5 "); p != std::string::npos; p = out.find("\n5 ", p + 1)) ++lines;
    EXPECT_EQ(lines, 4u) << out;
    const std::string cls = std::string(TypeParam::is_2024 ? "velk_daq_reader_2024" : "velk_daq_reader_2010") +
                            "::print_channel_event_headers() ";
    EXPECT_NE(out.find(cls + "channel: B not found in file: " + this->asked + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(cls + "check input parameters\n"), std::string::npos) << out;
    EXPECT_NE(out.find(cls + "check if file: " + this->dir.path() + "/none.raw accesible\n"), std::string::npos);
    EXPECT_EQ(velk_reader_test_access::files(r), held);
    EXPECT_EQ(velk_reader_test_access::chans(r), (std::vector<std::string>{"X", "A"}));
    ASSERT_EQ(r.rem_channel("X"), 0);
    EXPECT_STREQ(r.get_channel_name(0), "A");
    EXPECT_EQ(velk_reader_test_access::chans(r), std::vector<std::string>{"A"});
}

// A file whose channel basket is damaged: the channel reader does not
// start, and the dump cleans and deletes it (the sanitizers see a leak or a
// running worker otherwise).
TYPED_TEST(ReaderDumps, AFailedStartIsCleanedUp) {
    std::vector<velk_test::file_layout> layouts;
    const std::string p = this->write_single("damaged", &layouts);
    velk_test::corrupt(p, int64_t(layouts[0].channels[0].basket.pos), std::vector<uint8_t>(8, 0xff));
    velk_daq_reader_t<TypeParam> r;
    testing::internal::CaptureStdout();
    r.print_channel_channel(p.c_str(), "A");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("failed to initialize channel: A"), std::string::npos) << out;
}

// A bare name placed in the data directory, and (legacy) a path whose base
// name the data directory rewrites: the query still loads that file.
TYPED_TEST(ReaderDiagnostics, NamesRewrittenByTheDataDirectory) {
    velk_daq_reader_t<TypeParam> r;
    r.set_data_dir(this->dir.path().c_str());
    const std::string base = velk_path_base(this->asked);
    int num = 0;
    EXPECT_EQ(r.get_number_of_channels(base.c_str(), &num, 0), 0) << r.get_last_error();
    EXPECT_EQ(num, 1);
    if (TypeParam::is_legacy) {
        num = 0;
        EXPECT_EQ(r.get_number_of_channels(("/elsewhere/" + base).c_str(), &num, 0), 0);
        EXPECT_EQ(num, 1);
    }
    EXPECT_EQ(r.get_number_of_files(), 0);
}
