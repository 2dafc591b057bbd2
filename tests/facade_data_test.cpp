// The facade data object over written runs of every generation: Init and
// Init2024 from a list file, the choice between the legacy and the 2010
// reader, GetData to the end, re-Init, the failure codes, and GetFileList.
#include <fstream>
#include <sstream>

#include "catalogue_test_support.h"
#include "reader_test_support.h"
#include "velk_daq_data.h"
#include "../src/facade/file_list.h"

namespace {

using reader_test::chan;
using velk_test::generation;

// Property records as a caller fills them; the texts live with the records.
struct props {
    // The records point into these strings, so the texts must stay unchanged after construction.
    // Adding, dropping or editing one could leave a record with a dangling pointer.
    std::vector<std::string> texts;
    std::vector<velk_sprop> recs;
    // Pointers into recs in request order, the form Init and Init2024 take. A copied props would
    // still point at the records of its source, so pass it by reference.
    std::vector<velk_sprop*> list;

    // extra_len is added to the text's length to give prlen. The default 1 counts the terminating
    // zero, so "SPEC" gets 4 + 1 = 5. A large value claims more than the text holds, and a
    // negative one claims less: -3 gives 1.
    explicit props(std::vector<std::string> requests, int extra_len = 1) : texts(std::move(requests)) {
        for (const std::string& t : texts)
            recs.push_back({"prop", 4, t.c_str(), int32_t(t.size()) + extra_len, 1, 0});
        // Runs as a second loop because push_back may move the records while recs grows; addresses
        // taken in the first loop could go stale.
        for (velk_sprop& r : recs) list.push_back(&r);
    }
};

// Holds the directory and the time points that the tests share. GoogleTest builds a new fixture
// for each test, so runs written by one test are not seen by another.
class FacadeData : public ::testing::Test {
protected:
    reader_test::clock_shift clock{3600};  // freshly written files count as closed
    velk_test::temp_dir dir;
    // The event step (every event) and a start and stop of all events.
    velk_time_id step{1, {0, 0}}, none{};
    // The same step and limits in the id type that Init2024 takes; keep them equal to the pair
    // above, so that init asks for the same events from each generation.
    velk_time_id_2024 step_2024{1, {0, 0}}, none_2024{};

    // A run of `files` files of 3 events with a spectrum and a slow channel
    // (in every second event), and its list file; the list file's path.
    std::string write(generation g, const std::string& sub, int files = 2) {
        // Event numbers run on from file to file: two files hold events 1 to 3 and 4 to 6, three
        // files reach 9. The expected lists in the tests rest on this and on the 3 events per
        // file.
        velk_test::run_spec run;
        run.gen = g;
        run.dir = dir.path() + "/" + sub;
        run.files = files;
        run.events_per_file = 3;
        run.channels = {chan("SPEC"), chan("SLOW", VELK_UPD_BLOCK, 2)};
        // The list starts with a comment line and carries words after each path, so every Init
        // over it also checks that the comment is passed over and that the file name ends at the
        // first blank.
        std::string text = "# files of " + sub + "\n";
        for (const std::string& f : velk_test::write_run(run)) text += f + "  the run's file\n";
        return list_file(sub + ".list", text);
    }
    std::string list_file(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Legacy and 2010 runs share Init, which has to find out by itself which of its two readers
    // can start; 2024 runs have their own entry point. The same zero id serves as start and stop,
    // so neither end is limited.
    int init(velk_daq_data& d, generation g, const std::string& list, const props& p) {
        return g == generation::g2024 ? d.Init2024(list.c_str(), &p.list, 0, &step_2024, &none_2024, &none_2024)
                                      : d.Init(list.c_str(), &p.list, 0, &step, &none, &none);
    }
};

// The event numbers GetData delivers to the end, and the channel names of
// the first event.
struct read_out {
    // One number for each GetData call that returned 0, in the order of delivery.
    std::vector<uint64_t> events;
    std::vector<std::string> first_names;
    // The code of the last GetData call. It is the nonzero code that ended the loop, or 0 if
    // read_all stopped at its bound.
    int last = 0;
};

// A template because the two result lists have different types but the same member names where it
// matters here.
template <class L>
void note(const L& res, read_out* out) {
    // Entries of one list may carry different event numbers, so the largest one stands for the
    // event: entries of 3 and 2 are noted as 3. An empty list is noted as 0.
    uint64_t newest = 0;
    for (const auto* e : res) newest = std::max<uint64_t>(newest, e->event_id.event_number);
    out->events.push_back(newest);
    // Names are taken while none are stored, which makes them those of the first list that has
    // entries. The cast reads the header as a C string, so it needs the name at offset 0 with a
    // terminating zero.
    if (out->first_names.empty())
        for (const auto* e : res)
            out->first_names.push_back(reinterpret_cast<const char*>(e->sbchdata[0].chhd));  // chname leads
}

// Needs a facade whose Init succeeded, because the loop body relies on one of the two result lists
// being there.
read_out read_all(velk_daq_data& d) {
    read_out out;
    // GetData comes first in the condition so that its code is stored even when the loop ends. At
    // the bound, the 1001st event is still fetched but not noted, and last stays 0, which the
    // checks for -2 notice.
    while ((out.last = d.GetData()) == 0 && out.events.size() < 1000) {  // a bound, not a hang, on a fault
        // GetRes is null when the 2024 reader serves the data, so this test picks the list type
        // without being told the generation.
        if (d.GetRes() != nullptr)
            note(*d.GetRes(), &out);
        else
            note(*d.GetRes_2024(), &out);
    }
    return out;
}

// The lines of a text that the facade wrote.
std::string facade_lines(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    // rfind with position 0 matches at the start of the line alone. The prefix includes both
    // colons, so the lines of the loss account, which begin with "velk_daq_data: ", are left out.
    // getline strips the line end, hence the one added back.
    while (std::getline(in, line))
        if (line.rfind("velk_daq_data::", 0) == 0) out += line + "\n";
    return out;
}

// What a run of two files delivers when nothing is lost: 3 events from each, numbered through.
const std::vector<uint64_t> kSixEvents = {1, 2, 3, 4, 5, 6};

// Legacy files go through the legacy reader without a word; 2010 files make
// the legacy reader fail to start once and come from the 2010 reader; 2024
// files through Init2024.
TEST_F(FacadeData, EachGenerationThroughItsReader) {
    // The kept flags show the choice Init made. For a legacy run both of its readers survive and
    // the legacy one serves; for a 2010 run the legacy reader is dropped after its failed start.
    // Init2024 leaves its own reader alone in place.
    const struct {
        generation g;
        const char* start_message;
        bool legacy_kept, r2010_kept, r2024_kept;
        const char* end_message;
    } cases[] = {
        {generation::legacy, "", true, true, false, "velk_daq_data::GetData: data are not read Reader\n"},
        {generation::g2010, "velk_daq_data::Init: can not start Reader\n", false, true, false,
         "velk_daq_data::GetData: data are not read Reader2010\n"},
        {generation::g2024, "", false, false, true, "velk_daq_data::GetData: data are not read Reader2024\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(velk_test::generation_name(c.g));
        const std::string list = write(c.g, velk_test::generation_name(c.g));
        // Declared before the facade so that it is destroyed after it; the facade hands back this
        // very list from GetLprop.
        const props p({"SPEC", "SLOW"});
        velk_daq_data d;
        testing::internal::CaptureStdout();  // the readers' own traces
        testing::internal::CaptureStderr();
        const int rc = init(d, c.g, list, p);
        const std::string messages = testing::internal::GetCapturedStderr();
        const std::string traces = testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0) << traces;
        // Compared after filtering, since the readers may write to the same stream while they
        // start.
        EXPECT_EQ(facade_lines(messages), c.start_message) << traces;  // the readers' own lines aside
        EXPECT_EQ(d.GetStatus(), 1);
        EXPECT_EQ(d.GetNfile(), 2);
        EXPECT_EQ(d.GetFiles().size(), 2u);
        EXPECT_EQ(d.GetNprop(), 2);
        EXPECT_STREQ(d.GetFileName(), list.c_str());
        // The address is compared, not the content: the facade refers to the caller's vector,
        // which therefore has to outlive its use.
        EXPECT_EQ(d.GetLprop(), &p.list);
        EXPECT_EQ(d.GetReader() != nullptr, c.legacy_kept);
        EXPECT_EQ(d.GetReader_2010() != nullptr, c.r2010_kept);
        EXPECT_EQ(d.GetReader_2024() != nullptr, c.r2024_kept);
        // Legacy and 2010 data come in the same result type, so GetRes answers for both. The list
        // exists right after Init, before an event has been read.
        EXPECT_EQ(d.GetRes() != nullptr, c.g != generation::g2024);
        EXPECT_EQ(d.GetRes_2024() != nullptr, c.g == generation::g2024);

        // From here the stream is compared unfiltered: reading to the end may produce the end
        // message and nothing else.
        testing::internal::CaptureStderr();
        const read_out r = read_all(d);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.end_message);
        EXPECT_EQ(r.events, kSixEvents);
        EXPECT_EQ(r.first_names, (std::vector<std::string>{"SPEC", "SLOW"}));
        EXPECT_EQ(r.last, -2);
        EXPECT_EQ(d.GetReaderCode(), VELK_DAQ_READER_OUT_OF_WINDOW);  // the end of the data, not an empty event
        // This capture just keeps the repeated message out of the test log; its text is dropped
        // unread.
        testing::internal::CaptureStderr();
        EXPECT_EQ(d.GetData(), -2);  // and stays there
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.GetReaderCode(), VELK_DAQ_READER_OUT_OF_WINDOW);
    }
}

// A middle file that cannot be read costs its own events only; after the
// end of the data the facade says once what was lost, and GetLosses holds it.
TEST_F(FacadeData, AccountOfLossesAfterTheEnd) {
    for (generation g : {generation::legacy, generation::g2010, generation::g2024}) {
        SCOPED_TRACE(velk_test::generation_name(g));
        const std::string sub = std::string("loss_") + velk_test::generation_name(g);
        const std::string list = write(g, sub, 3);
        // The path of the second file is taken from the list itself. Three reads leave the third
        // line in the string, and the cut at the first space removes the trailing words, so the
        // temporary directory's path must not contain a space.
        std::ifstream in(list);
        std::string middle;
        for (int k = 0; k < 3; ++k) std::getline(in, middle);  // the comment, the first file, the second
        middle = middle.substr(0, middle.find(' '));
        // The file stays in place with 100 bytes, too few for its tables. This has to happen
        // before init; the first file is still whole, so init is expected to succeed.
        velk_test::truncate_file(middle, 100);
        velk_daq_data d;
        const props p({"SPEC", "SLOW"});
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_EQ(init(d, g, list, p), 0);
        const read_out r = read_all(d);
        // One call beyond the end, within the same capture, so that a second account of the losses
        // would show up in messages.
        EXPECT_EQ(d.GetData(), -2);
        const std::string messages = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Events 4, 5 and 6 lay in the cut file; the numbers of the third file are unaffected.
        EXPECT_EQ(r.events, (std::vector<uint64_t>{1, 2, 3, 7, 8, 9}));
        EXPECT_EQ(d.GetReaderCode(), VELK_DAQ_READER_OUT_OF_WINDOW);
        // The head counts 1 loss but 0 events although three are missing: a file whose tables did
        // not load adds nothing to the event count.
        const std::string head = "velk_daq_data: not everything was delivered: 1 loss, 0 events counted\n";
        EXPECT_NE(messages.find(head + "velk_daq_data:   file not read: " + middle + ": tables not loaded (code "),
                  std::string::npos)
            << messages;
        // Equal first and last positions mean a single occurrence. If the text were absent both
        // would be npos and also equal, so this check needs the one before it.
        EXPECT_EQ(messages.find(head), messages.rfind(head)) << "said twice: " << messages;
        // Refers to the facade's own vector, so all checks through it come before Clean, which
        // empties the account.
        const std::vector<velk_daq_reader_loss>& losses = *d.GetLosses();
        ASSERT_EQ(losses.size(), 1u);
        EXPECT_EQ(losses[0].kind, VELK_DAQ_LOSS_FILE_UNREADABLE);
        EXPECT_EQ(losses[0].file, middle);
        EXPECT_EQ(losses[0].channel, "");
        d.Clean();
        EXPECT_TRUE(d.GetLosses()->empty());
    }
}

TEST_F(FacadeData, BeforeInitAndAfterClean) {
    velk_daq_data d;
    EXPECT_TRUE(d.GetFiles().empty());
    EXPECT_EQ(d.GetRes(), nullptr);
    EXPECT_EQ(d.GetRes_2024(), nullptr);
    // Without an Init the status is 0, and GetData refuses with -1, a different code from the -2
    // at the end of the data.
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.GetData(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velk_daq_data::GetData: wrong status= 0\n");
    testing::internal::CaptureStdout();
    d.PrintAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const std::string list = write(generation::legacy, "legacy");
    const props p({"SPEC"});
    ASSERT_EQ(init(d, generation::legacy, list, p), 0);
    d.Clean();
    EXPECT_EQ(d.GetStatus(), 0);
    EXPECT_TRUE(d.GetFiles().empty());
    EXPECT_EQ(d.GetLprop(), nullptr);
    EXPECT_EQ(d.GetReader(), nullptr);
    EXPECT_EQ(d.GetReader_2010(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.GetData(), -1);
    testing::internal::GetCapturedStderr();
}

// A second Init (of either kind) on an open facade, even in the middle of
// the data, starts afresh; the sanitizer builds see the readers' threads
// and memory of the first go away.
TEST_F(FacadeData, ReInitStartsAfresh) {
    const std::string l2010 = write(generation::g2010, "g2010");
    const std::string l2024 = write(generation::g2024, "g2024", 1);
    const std::string legacy = write(generation::legacy, "legacy", 1);
    const props p({"SPEC", "SLOW"});
    velk_daq_data d;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(d, generation::g2010, l2010, p), 0);
    // Reads a single event, so the next Init meets a reader with data still to deliver.
    ASSERT_EQ(d.GetData(), 0);
    ASSERT_EQ(init(d, generation::g2024, l2024, p), 0);  // switching kinds
    EXPECT_EQ(d.GetRes(), nullptr);
    EXPECT_EQ(d.GetReader_2010(), nullptr);
    const read_out a = read_all(d);
    ASSERT_EQ(init(d, generation::legacy, legacy, p), 0);
    // Again one event of three, this time with the legacy reader in the middle of its file when
    // the 2010 run is opened.
    ASSERT_EQ(d.GetData(), 0);
    ASSERT_EQ(init(d, generation::g2010, l2010, p), 0);
    const read_out b = read_all(d);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // The 2024 and legacy runs have one file each, hence three events here.
    EXPECT_EQ(a.events, (std::vector<uint64_t>{1, 2, 3}));
    // The first event of this run was already read through the same facade earlier in the test;
    // getting all six shows that no read position survived.
    EXPECT_EQ(b.events, kSixEvents);
    // The count belongs to the last Init alone. Added up over the four calls it would be 2 + 1 + 1
    // + 2 = 6.
    EXPECT_EQ(d.GetNfile(), 2);
}

// prlen beyond the text is cut at its end; prlen 2 or less is skipped.
TEST_F(FacadeData, PropertyLengths) {
    const std::string list = write(generation::g2024, "g2024", 1);
    // With 40 added, "SPEC" claims 44 characters and "SLOW;slow_nick" claims 54 instead of its 14.
    // Correct names afterwards show that the length was cut back to the text.
    props p({"SPEC", "X", "SLOW;slow_nick"}, 40);
    // Changing the record after construction works because list points at it rather than holding a
    // copy.
    p.recs[1].prlen = 2;
    velk_daq_data d;
    testing::internal::CaptureStdout();
    ASSERT_EQ(init(d, generation::g2024, list, p), 0);
    testing::internal::GetCapturedStdout();
    // Two of the three requests count; the skipped one does not make Init fail.
    EXPECT_EQ(d.GetNprop(), 2);
    // The part of a request after the semicolon becomes the channel's nickname, and it arrives
    // without anything from beyond the text's end.
    EXPECT_STREQ(d.GetReader_2024()->get_nickname("SLOW"), "slow_nick");
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_all(d).events, (std::vector<uint64_t>{1, 2, 3}));
    testing::internal::GetCapturedStderr();
}

// Each failure: its code, its messages, and what stays.
TEST_F(FacadeData, InitFailures) {
    const std::string good = write(generation::g2010, "g2010", 1);
    // A line is passed over when its first character is one of the three markers, and also when it
    // is empty, as short as "abc", or blank. With nothing left, Init returns -3.
    const std::string only_comments = list_file("comments.list", "# a\n%b\n*c\n\nabc\n    \n");
    // The marker counts in the first column alone. After two spaces it is read as the first word,
    // so Init tries to add a file named "#" and fails with -9.
    const std::string hash_word = list_file("hash.list", "  # " + good + "\n");
    const std::string missing = dir.path() + "/none.list";
    const props p({"SPEC"});
    const props short_props({"SPEC"}, -3);  // prlen 2
    const props long_name({std::string(300, 'N')});
    const std::vector<velk_sprop*> empty;
    velk_time_id* absent = nullptr;
    // The messages begin with std::string(L) because two character pointers cannot be added; once
    // the left side is a string, the later + L works.
    const char* L = "velk_daq_data::Init: ";
    // When a step fails on the legacy reader, Init goes on with the 2010 reader and returns the
    // code after that one has refused too. Those cases therefore expect two messages, while
    // failures outside the readers expect one.
    const struct {
        const char* what;
        const char* list;
        const std::vector<velk_sprop*>* lprop;
        velk_time_id *period, *start, *stop;
        int code;
        std::string message;
        bool readers_kept;
    } cases[] = {
        {"no list file name", nullptr, &p.list, &step, &none, &none, -1, std::string(L) + "no input files\n", false},
        {"no properties", good.c_str(), nullptr, &step, &none, &none, -1, std::string(L) + "no list of properties\n",
         false},
        {"empty properties", good.c_str(), &empty, &none, &none, &none, -1,
         std::string(L) + "no list of properties\n", false},
        {"no period", good.c_str(), &p.list, absent, &none, &none, -6,
         std::string(L) + "can not set period Reader\n" + L + "can not set period Reader2010\n", false},
        {"no start", good.c_str(), &p.list, &step, absent, &none, -7,
         std::string(L) + "can not set start point Reader\n" + L + "can not set start point Reader2010\n", false},
        {"no stop", good.c_str(), &p.list, &step, &none, absent, -8,
         std::string(L) + "can not set stop point Reader\n" + L + "can not set stop point Reader2010\n", false},
        {"list file missing", missing.c_str(), &p.list, &step, &none, &none, -2,
         std::string(L) + "can not open file " + missing + "\n", true},
        {"only comments and short lines", only_comments.c_str(), &p.list, &step, &none, &none, -3,
         std::string(L) + "no data files\n", true},
        {"a marker after spaces is a file name", hash_word.c_str(), &p.list, &step, &none, &none, -9,
         std::string(L) + "can not add file Reader\n" + L + "can not add file Reader2010\n", false},
        {"every prlen 2 or less", good.c_str(), &short_props.list, &step, &none, &none, -4,
         std::string(L) + "no properties\n", true},
        {"a channel name too long", good.c_str(), &long_name.list, &step, &none, &none, -10,
         std::string(L) + "can not add channel Reader\n" + L + "can not add channel Reader2010\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new facade for each case, so the reader checks below see what this one call left
        // behind.
        velk_daq_data d;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(d.Init(c.list, c.lprop, 0, c.period, c.start, c.stop), c.code);
        const std::string messages = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // The whole stream is compared, so a line written there by a reader would fail the case as
        // well.
        EXPECT_EQ(messages, c.message);
        // The status stays 0 even in the cases that keep their readers, so a reader that is
        // present does not mean an open facade.
        EXPECT_EQ(d.GetStatus(), 0);
        // A reader step that fails drops the legacy reader first; the steps
        // between the readers' keep both.
        EXPECT_EQ(d.GetReader() != nullptr, c.readers_kept);
        EXPECT_EQ(d.GetReader_2010() != nullptr, c.readers_kept);
    }
}

TEST_F(FacadeData, Init2024Failures) {
    const std::string good = write(generation::g2024, "g2024", 1);
    const std::string hash_word = list_file("hash.list", "  # " + good + "\n");
    const props p({"SPEC"});
    // The refused name stands first on purpose: the good "SPEC" after it is not added either,
    // which is why the case expects 0 properties.
    const props long_then_good({std::string(300, 'N'), "SPEC"});
    velk_time_id_2024* absent = nullptr;
    const char* L = "velk_daq_data::Init2024: ";
    // There is one reader here and no fallback, so each failure has a single message. Unlike a
    // refused period or file, a refused channel leaves the reader in place.
    const struct {
        const char* what;
        const char* list;
        const props* lprop;
        velk_time_id_2024* period;
        int code;
        std::string message;
        bool reader_kept;
        int nprop;
    } cases[] = {
        {"no list file name", nullptr, &p, &step_2024, -1, std::string(L) + "no input files\n", false, 0},
        {"no period", good.c_str(), &p, absent, -6, std::string(L) + "can not set period\n", false, 0},
        {"a marker after spaces", hash_word.c_str(), &p, &step_2024, -9, std::string(L) + "can not add file\n", false,
         0},
        {"a channel refused stops the list", good.c_str(), &long_then_good, &step_2024, -10,
         std::string(L) + "can not add channel\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velk_daq_data d;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Takes the address of the list inside the props, so every case must name one; a null list
        // of properties is tested separately.
        EXPECT_EQ(d.Init2024(c.list, &c.lprop->list, 0, c.period, &none_2024, &none_2024), c.code);
        const std::string messages = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(d.GetReader_2024() != nullptr, c.reader_kept);
        EXPECT_EQ(d.GetNprop(), c.nprop);
    }
}

// A call refused at its arguments leaves an open facade open.
TEST_F(FacadeData, ArgumentFailureKeepsTheFacadeOpen) {
    const std::string list = write(generation::g2024, "g2024", 1);
    const props p({"SPEC"});
    velk_daq_data d;
    testing::internal::CaptureStdout();
    ASSERT_EQ(init(d, generation::g2024, list, p), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    // Also crosses the kinds: Init belongs to the other readers, and its refusal must not touch
    // the open 2024 reader.
    EXPECT_EQ(d.Init(nullptr, &p.list, 0, &step, &none, &none), -1);
    EXPECT_EQ(d.Init2024(list.c_str(), nullptr, 0, &step_2024, &none_2024, &none_2024), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.GetStatus(), 1);
    // The status alone could be stale, so an event is read to show that the reader still works.
    EXPECT_EQ(d.GetData(), 0);
}

TEST_F(FacadeData, PrintsTheFilesAndProperties) {
    const std::string list = list_file("one.list", "/d/one.raw\n");
    const props p({"SPEC"});
    velk_daq_data d;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The return value is left unchecked because the failure is expected. The property list is
    // already recorded by then, and that is what the print below needs.
    d.Init(list.c_str(), &p.list, 0, &step, &none, &none);  // the file does not exist: -9
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    d.PrintProp();
    const std::string out = testing::internal::GetCapturedStdout();
    // The 0 counts properties accepted, none because Init stopped at the file; the 1 is the size
    // of the caller's list. The rest of the line is not compared.
    EXPECT_NE(out.find("velk_daq_data: Nprop= 0 = 1 Lprop "), std::string::npos) << out;
    // prlen is the 4 characters of the name plus the default extra 1, unlike len, which belongs to
    // the word "prop".
    EXPECT_NE(out.find("0: prop len 4 SPEC prlen 5 nmemb 1 dtype 0\n"), std::string::npos) << out;
}

// The result-list prints follow the reader that serves the data.
TEST_F(FacadeData, PrintsTheCurrentEvent) {
    // Legacy and 2010 share one header because they share the result type; the 2024 list has its
    // own print.
    const struct {
        generation g;
        const char* header;
    } cases[] = {
        {generation::legacy, "velk_daq_data::PrintHeader: nprop= 2\n event 1 time 1704067200 - 0 type 1 "},
        {generation::g2010, "velk_daq_data::PrintHeader: nprop= 2\n event 1 time 1704067200 - 0 type 1 "},
        {generation::g2024, "velk_daq_data::PrintHeader2024: nprop= 2\n event 1 time 1704067200 - 0 type 1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(velk_test::generation_name(c.g));
        const std::string list = write(c.g, velk_test::generation_name(c.g), 1);
        const props p({"SPEC", "SLOW"});
        velk_daq_data d;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // GetData runs only if init succeeded. The -100 is the test's own value and tells a failed
        // init from a failed read.
        const int rc = init(d, c.g, list, p) == 0 ? d.GetData() : -100;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(rc, 0);
        testing::internal::CaptureStdout();
        d.PrintAll();
        const std::string out = testing::internal::GetCapturedStdout();
        // Finding the header at position 0 means the print starts with it; the rest of that line
        // is left open.
        EXPECT_EQ(out.rfind(c.header, 0), 0u) << out;
        // Both channels are in the first event, so one read is enough to see a fast and a slow
        // entry.
        EXPECT_NE(out.find("  0 fast: SPEC dtype 6 "), std::string::npos) << out;
        EXPECT_NE(out.find("  1 slow: SLOW dtype "), std::string::npos) << out;
    }
}

// GetFileList traces the query and hands nothing back; with a real
// catalogue its answer (records and texts) is released.
class FacadeFileList : public velk_test::catalogue_fixture {};

TEST_F(FacadeFileList, TracesTheQuery) {
    const uint32_t t0 = velk_test::T0;
    testing::internal::CaptureStdout();
    // The last argument names the catalogue to ask, here the fixture's. GetFileList has no such
    // parameter, so the successful query is tested at this level.
    EXPECT_EQ(velk_facade::trace_file_query("/some/dir", "linac", t0 + 100, t0 + 119, cdir.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GetFileList: dir /some/dir exp linac start " + std::to_string(t0 + 100) + " end " +
                  std::to_string(t0 + 119) + "\nVELK_DAQ_DATA_RAW_FORMAT= 1\nret= 0\n");

    testing::internal::CaptureStdout();
    // Null texts are traced as empty strings, which leaves the two double blanks in the expected
    // line. The missing "ret=" line shows that the query was not made.
    EXPECT_EQ(GetFileList(nullptr, nullptr, 5, 6), nullptr);  // no experiment: no query
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetFileList: dir  exp  start 5 end 6\n");

    testing::internal::CaptureStdout();
    // With an experiment given the query does run, and its error code shows up in the trace while
    // the caller still gets a null pointer.
    EXPECT_EQ(GetFileList("d", "linac", 5, 6), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GetFileList: dir d exp linac start 5 end 6\nVELK_DAQ_DATA_RAW_FORMAT= 1\nret= " +
                  std::to_string(VELK_CATALOGUE_MISSING) + "\n");  // the deployment's directory is not here
}

}  // namespace
