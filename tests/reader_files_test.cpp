// The reader's file set: the ways add_file places a name, the close-time
// rule, removal and sorting.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "path_search.h"
#include "reader_test_support.h"

using namespace reader_test;

// A colon that opens a piece belongs to that piece and does not cut: "a::b" gives "a" and ":b",
// and ":a:b" gives ":a" and "b". A colon at the end adds no further directory.
TEST(ReaderPathList, CuttingRule) {
    const struct {
        const char* list;
        std::vector<std::string> dirs;
    } cases[] = {
        {"a:b", {"a", "b"}},   {"a::b", {"a", ":b"}}, {":a:b", {":a", "b"}}, {"a:", {"a"}},
        {"a:b:", {"a", "b"}}, {"", {}},              {":", {}},             {"ab:cd:e", {"ab", "cd", "e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(velk_path::cut_list(c.list), c.dirs) << c.list;
    EXPECT_EQ(velk_path::join_lists("", "/arch"), "/arch");
    // join_lists puts in a colon only when the left list does not already end in one, so "/a/:/b/"
    // gains a separator and "/a/:" in the next check does not.
    EXPECT_EQ(velk_path::join_lists("/a/:/b/", "/p"), "/a/:/b/:/p");
    EXPECT_EQ(velk_path::join_lists("/a/:", "/p"), "/a/:/p");
    EXPECT_EQ(velk_path::join_lists("/a", ""), "/a");
}

// Two data directories d1 and d2 under a temporary directory, and a
// recorder of the archive lookup.
template <class G>
class ReaderFiles : public ::testing::Test {
protected:
    velk_test::temp_dir tmp;
    // Both paths are built from tmp in member order, so tmp must stay declared above them.
    std::string d1 = tmp.path() + "/d1", d2 = tmp.path() + "/d2";
    // The lookup installed in SetUp is a lambda without captures and cannot reach the fixture
    // object, so the answer it gives lives in a static. That value outlasts a test, which is why
    // SetUp clears it.
    static std::string& archive() {
        static std::string a;
        return a;
    }
    void SetUp() override {
        mkdir(d1.c_str(), 0755);
        mkdir(d2.c_str(), 0755);
        archive().clear();
        velk_reader_seam::set_archive_lookup([](const char*, const char*, char* out, int* len, void*) {
            // True tells the reader that the archive has no answer; false means a directory was
            // written to out.
            if (archive().empty()) return true;
            snprintf(out, size_t(*len), "%s", archive().c_str());
            return false;
        });
    }
    // The lookup and the environment belong to the whole process. Undoing them here also covers a
    // test that an ASSERT ended early.
    void TearDown() override {
        velk_reader_seam::set_archive_lookup(nullptr);
        unsetenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME");
    }
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }
};
TYPED_TEST_SUITE(ReaderFiles, Generations, gen_names);

TYPED_TEST(ReaderFiles, WaysOfPlacingAName) {
    // The files touched below look an hour old to the reader, so the close-time rule does not
    // refuse them.
    clock_shift later(3600);
    const std::string& d1 = this->d1;
    const std::string& d2 = this->d2;
    this->touch(d1 + "/x.raw");
    this->touch(d2 + "/y.raw");
    // y.raw lies in both directories and x.raw only in d1, so the path a case ends up with shows
    // which directory was used.
    this->touch(d1 + "/y.raw");
    // A directory whose path with the name passes 1024 characters.
    std::string deep = this->tmp.path();
    // Eight names of 150 characters, each with its slash, add 8 * 151 = 1208 characters, while
    // each single name stays within the usual limit of 255.
    for (int k = 0; k < 8; ++k) deep += "/" + std::string(150, char('a' + k));
    ASSERT_EQ(system(("mkdir -p " + deep).c_str()), 0);
    this->touch(deep + "/x.raw");
    const bool legacy = TypeParam::is_legacy;
    // In the double colon case the list is cut into "/nonexistent" and ":" + d2, and the second is
    // no directory, so y.raw is not found although d2 holds it. In the data dir list case y.raw is
    // also in d1, the path list, yet the data directory wins.
    const struct {
        const char* what;
        std::string ddir;  // through set_data_dir
        std::string path_list;
        std::string archive;
        std::string name;
        std::string want;  // empty: FILES_NOT_FOUND
        bool legacy_too;
    } cases[] = {
        {"one data dir", d1, "", "", "x.raw", d1 + "/x.raw", true},
        {"path given, data dir set", d1, "", "", d2 + "/y.raw", legacy ? d1 + "/y.raw" : d2 + "/y.raw", true},
        {"search along the path list", "", d2 + ":" + d1, "", "x.raw", d1 + "/x.raw", true},
        {"path list ending in a colon", "", d1 + ":", "", "x.raw", d1 + "/x.raw", true},
        {"path list with a double colon", "", "/nonexistent::" + d2, "", "y.raw", "", true},
        {"empty path list with archive", "", "", d2 + "/", "y.raw", d2 + "/y.raw", false},
        // set_data_dir ends the list in "/".
        {"data dir list", "/nonexistent:" + d2, d1, "", "y.raw", d2 + "//y.raw", true},
        {"absolute path, no data dir", "", "/nonexistent", "", d1 + "/x.raw", d1 + "/x.raw", true},
        {"a directory", "", "", "", d1, "", true},
        {"missing file", "", d1, "", "z.raw", "", true},
        {"a long directory", "", "/nonexistent:" + deep, "", "x.raw", deep + "/x.raw", true},
    };
    for (const auto& c : cases) {
        if (legacy && !c.legacy_too) continue;
        velk_daq_reader_t<TypeParam> r;
        r.set_data_dir(c.ddir.c_str());
        r.set_data_path_list(c.path_list.c_str());
        // Set before add_file, since the lookup reads it during that call.
        this->archive() = c.archive;
        const int st = r.add_file(c.name.c_str(), true);
        if (c.want.empty()) {
            EXPECT_EQ(st, VELK_DAQ_READER_FILES_NOT_FOUND) << c.what;
            EXPECT_EQ(r.get_number_of_files(), 0) << c.what;
        } else {
            ASSERT_EQ(st, 0) << c.what;
            EXPECT_STREQ(r.get_file_name(0), c.want.c_str()) << c.what;
        }
    }
}

// Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened it
// would hang here instead of returning a code.
TYPED_TEST(ReaderFiles, FifoIsNeverOpened) {
    clock_shift later(3600);
    const std::string fifo = this->d1 + "/f.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    velk_daq_reader_t<TypeParam> r;
    r.set_data_dir("");
    r.set_data_path_list(this->d1.c_str());
    EXPECT_EQ(r.add_file(fifo.c_str(), true), VELK_DAQ_READER_FILES_NOT_FOUND);
    EXPECT_EQ(r.add_file("f.raw", true), VELK_DAQ_READER_FILES_NOT_FOUND);
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
    // Only the bare name is tried under the variable: a path given is then taken unexamined, as
    // CloseTimeRule shows, whereas a search along the list still turns the FIFO down.
    EXPECT_EQ(r.add_file("f.raw", true), VELK_DAQ_READER_FILES_NOT_FOUND);
    EXPECT_EQ(r.get_number_of_files(), 0);
}

// A file changed within the last 30 seconds is still being written.
TYPED_TEST(ReaderFiles, CloseTimeRule) {
    if constexpr (TypeParam::is_legacy) GTEST_SKIP() << "the legacy reader has no close-time rule";
    // With no shift the files are seconds old and fall under the 30 second rule.
    clock_shift now(0);
    this->touch(this->d1 + "/x.raw");
    this->touch(this->d2 + "/x.raw");
    velk_daq_reader_t<TypeParam> r;
    r.set_data_dir("");
    const std::string path = this->d1 + "/x.raw";
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.add_file(path.c_str(), true), VELK_DAQ_READER_FILES_NOT_FOUND);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("skipped (not closed)"), std::string::npos) << said;
    // The account names it, as a file refused.
    const auto* account = r.get_losses();
    ASSERT_EQ(account->size(), 1u);
    EXPECT_EQ((*account)[0].kind, VELK_DAQ_LOSS_FILE_REFUSED);
    EXPECT_EQ((*account)[0].code, VELK_DAQ_REFUSED_NOT_CLOSED);
    EXPECT_EQ((*account)[0].file, path);
    {
        // 31 seconds is just past the limit. The shift ends with this block, so the refusal
        // expected from the reader "other" below still holds.
        clock_shift later(31);
        EXPECT_EQ(r.add_file(path.c_str(), true), 0);
    }
    // Lifted for one reader only, by the path given and along the list.
    velk_daq_reader_t<TypeParam> lifted, other;
    lifted.set_data_dir("");
    other.set_data_dir("");
    lifted.set_close_time_rule(false);
    EXPECT_EQ(lifted.add_file(path.c_str(), true), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(other.add_file(path.c_str(), true), VELK_DAQ_READER_FILES_NOT_FOUND);
    testing::internal::GetCapturedStdout();
    // The list names d2, so this x.raw is a different file from the one in d1 already held, and
    // the count becomes two.
    lifted.set_data_path_list(this->d2.c_str());
    EXPECT_EQ(lifted.add_file("x.raw", true), 0);
    EXPECT_EQ(lifted.get_number_of_files(), 2);
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "", 1);
    const std::string missing = this->d1 + "/missing.raw";
    EXPECT_EQ(r.add_file(missing.c_str(), true), 0) << "a path given is taken unexamined";
    r.set_data_path_list(("/nonexistent:" + this->d2 + ":" + this->d1).c_str());
    EXPECT_EQ(r.add_file("x.raw", true), 0);
    // Index 2, because r already holds the path from d1 and the name taken unexamined. d2 comes
    // before d1 in the list.
    EXPECT_EQ(std::string(r.get_file_name(2)), this->d2 + "/x.raw") << "the first candidate that exists";
}

TYPED_TEST(ReaderFiles, FrontBackRemoveSort) {
    clock_shift later(3600);
    // File 1 carries the later time, 00:02 against 00:01 for file 2, so sorting by time and
    // sorting by name give opposite orders.
    const std::string a = this->d1 + "/linac_main_run1_file1_20240101T000200.raw";
    const std::string b = this->d1 + "/linac_main_run1_file2_20240101T000100.raw";
    const std::string c = this->d1 + "/notime.raw";
    for (const auto* p : {&a, &b, &c}) this->touch(*p);
    velk_daq_reader_t<TypeParam> r;
    r.set_data_dir("");
    ASSERT_EQ(r.add_file(c.c_str(), true), 0);
    ASSERT_EQ(r.add_file(a.c_str(), true), 0);
    ASSERT_EQ(r.add_file(a.c_str(), true), 0);
    // False puts the name at the front, so the list is now b, c, a, a and index 4 is one past its
    // end.
    ASSERT_EQ(r.add_file(b.c_str(), false), 0);
    EXPECT_STREQ(r.get_file_name(0), b.c_str());
    EXPECT_EQ(r.get_file_name(-1), nullptr);
    EXPECT_EQ(r.get_file_name(4), nullptr);
    r.sort_my_files();
    // Sorting also drops the second copy of a, which takes four entries to three. The name without
    // a time goes last.
    ASSERT_EQ(r.get_number_of_files(), 3);
    EXPECT_STREQ(r.get_file_name(0), b.c_str());
    EXPECT_STREQ(r.get_file_name(1), a.c_str());
    EXPECT_STREQ(r.get_file_name(2), c.c_str());
    ASSERT_EQ(r.add_file(a.c_str(), true), 0);
    EXPECT_EQ(r.remove_file(a.c_str()), 0);
    // The list before removal is b, a, c, a: legacy loses both copies and keeps two entries, the
    // others lose one and keep three.
    EXPECT_EQ(r.get_number_of_files(), TypeParam::is_legacy ? 2 : 3) << "legacy removes every copy";
    EXPECT_EQ(r.remove_file("nothere"), VELK_DAQ_READER_FILES_NOT_FOUND);
    EXPECT_EQ(r.remove_file(static_cast<const char*>(nullptr)), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.remove_file(""), VELK_DAQ_READER_INV_PARAM);
}

// Without a test lookup the catalogue's archive rule places a bare name:
// <root>/<experiment>/YYYY/MM/DD of the name's time.
TYPED_TEST(ReaderFiles, ArchiveDirectoryOfTheCatalogue) {
    if constexpr (TypeParam::is_legacy) GTEST_SKIP() << "the legacy reader asks no archive";
    clock_shift later(3600);
    // SetUp installed the recorder, which has to go before the catalogue's own rule can answer.
    velk_reader_seam::set_archive_lookup(nullptr);
    const std::string day = this->tmp.path() + "/linac/2024/01/01";
    ASSERT_EQ(system(("mkdir -p " + day).c_str()), 0);
    const std::string name = "linac_main_run1_file1_20240101T000000.raw";
    this->touch(day + "/" + name);
    setenv("VELK_DAQ_ARCHIVE_ROOT", this->tmp.path().c_str(), 1);
    velk_daq_reader_t<TypeParam> r;
    r.set_data_dir("");
    r.set_data_path_list("");
    const int st = r.add_file(name.c_str(), true);
    // Unset before the ASSERT, which would leave the test at once on failure; TearDown does not
    // clear this variable.
    unsetenv("VELK_DAQ_ARCHIVE_ROOT");
    ASSERT_EQ(st, 0);
    EXPECT_EQ(std::string(r.get_file_name(0)), day + "/" + name);
}
