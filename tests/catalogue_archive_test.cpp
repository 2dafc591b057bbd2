// Answer-record release and the archive directory rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "run_catalogue.h"

namespace {

// strdup takes its memory from malloc, so the release function has to return these texts with
// free, while the records themselves come from new.
char* text(const char* s) { return strdup(s); }

// Leaks would show under the address sanitizer's leak check.
TEST(CatalogueAnswer, ReleaseFreesRecordsTextsAndEmptiesTheList) {
    std::vector<velk_root_xml_files*> list;
    auto* a = new velk_root_xml_files;
    // The null entry sits between two real texts, so a release that stopped at the first null
    // would leak "b.raw".
    a->rfiles = {text("/d/a.raw"), nullptr, text("b.raw")};
    a->xmlfile = text("a.xml");
    list.push_back(a);
    // A null record and a record without files are both legal list entries; the release must pass
    // over them and still empty the list.
    list.push_back(nullptr);
    list.push_back(new velk_root_xml_files);
    release_root_xml_files(list);
    EXPECT_TRUE(list.empty());
    release_root_xml_files(list);  // an empty list is fine
}

// Runs each test with VELK_DAQ_ARCHIVE_ROOT unset and puts the caller's value back afterwards, so
// the tests neither depend on the environment nor change it for later ones.
class ArchiveDir : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("VELK_DAQ_ARCHIVE_ROOT");
        // Whether the variable existed is kept apart from its text, because an empty value and an
        // unset one must be restored differently.
        had_ = old != nullptr;
        // The text is copied before unsetenv, since the pointer from getenv may no longer be valid
        // once the environment changes.
        if (had_) old_ = old;
        unsetenv("VELK_DAQ_ARCHIVE_ROOT");
    }
    void TearDown() override {
        if (had_)
            setenv("VELK_DAQ_ARCHIVE_ROOT", old_.c_str(), 1);
        else
            unsetenv("VELK_DAQ_ARCHIVE_ROOT");
    }
    // The directory, or "FAIL" when get_pnfs_dir refuses (buffer untouched).
    static std::string dir(const char* exp, const char* file, int room = 1024) {
        char buf[1024];
        // The fill makes a write visible: after a refusal the first byte must still be 'x'.
        std::memset(buf, 'x', sizeof buf);
        // The length goes in as the room in the buffer and comes out as the length of the
        // directory without its NUL; a refusal leaves it as it was.
        int len = room;
        if (get_pnfs_dir(exp, file, buf, &len, nullptr)) {
            EXPECT_EQ(len, room);
            EXPECT_EQ(buf[0], 'x');
            return "FAIL";
        }
        EXPECT_EQ(len, static_cast<int>(std::strlen(buf)));
        return buf;
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(ArchiveDir, RootExperimentAndTheNameTimesUtcDate) {
    const char* f = "linac_main_run42_file5_20240229T235959.raw";
    EXPECT_EQ(dir("linac", f), std::string(VELK_ARCHIVE_ROOT) + "/linac/2024/02/29");
    // Trailing slashes of the root are dropped, so "/tape/daq//" gives a single slash before the
    // experiment.
    setenv("VELK_DAQ_ARCHIVE_ROOT", "/tape/daq//", 1);
    EXPECT_EQ(dir("linac", f), "/tape/daq/linac/2024/02/29");
    // Only the file's own name counts: its leading directory "/elsewhere" does not show up in the
    // result.
    EXPECT_EQ(dir("linac", "/elsewhere/linac_main_run1_file1_19991231T000000.raw"), "/tape/daq/linac/1999/12/31");
    // A root that is nothing but a slash must not yield "//linac".
    setenv("VELK_DAQ_ARCHIVE_ROOT", "/", 1);
    EXPECT_EQ(dir("linac", f), "/linac/2024/02/29");
    setenv("VELK_DAQ_ARCHIVE_ROOT", "", 1);  // empty: the deployment's root
    EXPECT_EQ(dir("linac", f), std::string(VELK_ARCHIVE_ROOT) + "/linac/2024/02/29");
}

TEST_F(ArchiveDir, RefusesWhatHasNoSafeDirectory) {
    setenv("VELK_DAQ_ARCHIVE_ROOT", "/a", 1);
    const char* f = "linac_main_run1_file1_20240101T000000.raw";
    const struct {
        const char* exp;
        const char* file;
        int room;
    } cases[] = {
        {"linac", "linac_main_run1_file1.raw", 1024},  // no time in the name
        {"linac", nullptr, 1024},
        {nullptr, f, 1024},
        {"", f, 1024},
        {"..", f, 1024},
        {".", f, 1024},
        {"../etc", f, 1024},
        {"lin/ac", f, 1024},
        {"linac", f, 17},  // "/a/linac/2024/01/01" is 19 bytes and its NUL
        {"linac", f, 19},
        {"linac", f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dir(c.exp, c.file, c.room), "FAIL") << (c.exp ? c.exp : "(null)") << " " << c.room;
    // The smallest room that works: 19 characters and the NUL make 20, one more than the refused
    // 19 above.
    EXPECT_EQ(dir("linac", f, 20), "/a/linac/2024/01/01");
    char buf[8];
    // A null length and a null buffer are each refused, even when the other arguments are good.
    EXPECT_TRUE(get_pnfs_dir("linac", f, buf, nullptr, nullptr));
    int len = 8;
    EXPECT_TRUE(get_pnfs_dir("linac", f, nullptr, &len, nullptr));
}

}  // namespace
