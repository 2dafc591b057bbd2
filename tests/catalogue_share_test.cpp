// A catalogue shared by its owner with users who may read it and its
// directory but write neither: the same answers as the owner's, nothing
// written by any query, and failures that say which catalogue and why.
#include <sqlite3.h>
#include <sys/stat.h>

#include <sstream>

#include "catalogue_test_support.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using velk_test::catalogue_fixture;
using velk_test::names_of;

// Every kind of query's result and answer, as one text to compare.
std::string all_answers(const std::string& cdir) {
    std::ostringstream s;
    std::vector<velk_root_xml_files*> out;
    std::string descr;
    s << get_files_for_period(0, 0, out, descr, "linac", cdir.c_str(), 3, "main") << " " << descr << "\n";
    for (const std::string& n : names_of(out)) s << n << "\n";
    int runs[] = {42, 43, 44};
    std::vector<velk_catalogue_run> per_run;
    s << get_files_for_runs({&runs[0], &runs[1], &runs[2]}, out, descr, "linac", cdir.c_str(), 1, "main", &per_run)
      << " " << descr << "\n";
    for (const std::string& n : names_of(out)) s << n << "\n";
    for (const velk_catalogue_run& r : per_run) s << r.run << ": " << r.files << " files\n";
    uint32_t a = 0, b = 0;
    s << get_time_for_run(42, &a, &b, "linac", cdir.c_str()) << " " << a << " " << b << "\n";
    return s.str();
}

// The directory's names and, for each, owner, mode, size and times.
std::string listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::ostringstream s;
    for (const std::string& n : names) {
        struct stat st {};
        stat((dir + "/" + n).c_str(), &st);
        s << n << " uid " << st.st_uid << " mode " << std::oct << st.st_mode << std::dec << " size " << st.st_size
          << " mtime " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " ctime " << st.st_ctim.tv_sec << "."
          << st.st_ctim.tv_nsec << "\n";
    }
    return s.str();
}

class CatalogueShare : public catalogue_fixture {
protected:
    std::string db() const { return cdir + "/" VELK_CATALOGUE_FILE; }
    // The answers of an unprivileged child, or skips the test.
    velk_test::child_answer reader_answers() {
        const std::string c = cdir;
        return velk_test::run_unprivileged([c](int fd) { return velk_test::write_all(fd, all_answers(c)) ? 0 : 1; });
    }
};

#define SKIP_UNLESS_UNPRIVILEGED(answer)                                \
    if ((answer).status == velk_test::cannot_drop_privileges) GTEST_SKIP() << (answer).out

TEST_F(CatalogueShare, AReaderWhoMayOnlyReadGetsTheOwnersAnswersAndNoQueryWrites) {
    velk_test::shared_read_only shared({tmp.path(), cdir}, {db()});
    const std::string before = listing(cdir);
    const std::string owners = all_answers(cdir);
    EXPECT_NE(owners.find(path(43, 2)), std::string::npos) << owners;
    EXPECT_EQ(listing(cdir), before) << "a query of the owner wrote";
    const velk_test::child_answer reader = reader_answers();
    SKIP_UNLESS_UNPRIVILEGED(reader);
    EXPECT_EQ(reader.status, 0);
    EXPECT_EQ(reader.out, owners);
    EXPECT_EQ(listing(cdir), before) << "a reader's query wrote";
}

// An earlier builder left its catalogues in WAL mode, which a reader who may
// not create the companion files cannot read; the next update converts it.
TEST_F(CatalogueShare, ACatalogueLeftInWalModeIsConvertedByTheNextUpdate) {
    velk_test::corrupt(db(), 18, {2, 2});  // the header's file format numbers of WAL mode
    {
        velk_test::shared_read_only shared({tmp.path(), cdir}, {db()});
        const velk_test::child_answer reader = reader_answers();
        SKIP_UNLESS_UNPRIVILEGED(reader);
        EXPECT_EQ(reader.out.rfind(std::to_string(VELK_CATALOGUE_UNREADABLE) + " " + db() + ": ", 0), 0u)
            << reader.out;
        EXPECT_NE(reader.out.find("the next update leaves WAL mode"), std::string::npos) << reader.out;
    }
    ASSERT_EQ(build(), 0) << last.error;
    velk_test::shared_read_only shared({tmp.path(), cdir}, {db()});
    EXPECT_EQ(listing(cdir).find("-wal"), std::string::npos) << listing(cdir);
    const velk_test::child_answer reader = reader_answers();
    EXPECT_EQ(reader.out, all_answers(cdir));
}

// An update killed after it began to change the database file leaves a hot
// journal: readers are refused with the remedy and change nothing; the
// owner's next update rolls it back, and the readers see the catalogue as
// it was before.
TEST_F(CatalogueShare, AnUpdateCutShortKeepsReadersOutUntilTheNextUpdateRollsItBack) {
    const std::string before = all_answers(cdir);
    const std::string path_of_db = db();
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3* h = nullptr;
        sqlite3_open(path_of_db.c_str(), &h);
        // A cache of two pages spills the change into the database file before any commit.
        sqlite3_exec(h,
                     "PRAGMA cache_size = 2; BEGIN IMMEDIATE; DELETE FROM daq_file;"
                     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                     " INSERT INTO daq_file SELECT 'linac', 'main', i, 1, 2024, i, i, 0, 0, '/d', 'f' || i FROM n",
                     nullptr, nullptr, nullptr);
        _exit(0);  // neither commit nor rollback
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(fs::exists(db() + "-journal"));
    {
        velk_test::shared_read_only shared({tmp.path(), cdir}, {db(), db() + "-journal"});
        const std::string files = listing(cdir);
        const velk_test::child_answer reader = reader_answers();
        SKIP_UNLESS_UNPRIVILEGED(reader);
        EXPECT_EQ(reader.out.rfind(std::to_string(VELK_CATALOGUE_UNREADABLE) + " " + db() + ": ", 0), 0u)
            << reader.out;
        EXPECT_NE(reader.out.find("only a writer can roll back"), std::string::npos) << reader.out;
        EXPECT_EQ(listing(cdir), files);
    }
    ASSERT_EQ(build(), 0) << last.error;
    EXPECT_FALSE(fs::exists(db() + "-journal"));
    EXPECT_EQ(last.unchanged, 5u);
    velk_test::shared_read_only shared({tmp.path(), cdir}, {db()});
    EXPECT_EQ(reader_answers().out, before);
}

TEST_F(CatalogueShare, ACatalogueTheReaderMayNotReadAnswersWhy) {
    const struct {
        mode_t dir_mode, file_mode;
        const char* reason;
    } cases[] = {
        {0755, 0000, "cannot open the catalogue: unable to open database file (Permission denied)"},
        {0000, 0644, "cannot reach the catalogue: Permission denied"},
    };
    for (const auto& c : cases) {
        velk_test::shared_read_only shared({tmp.path()}, {});
        chmod(cdir.c_str(), c.dir_mode);
        chmod(db().c_str(), c.file_mode);
        const velk_test::child_answer reader = reader_answers();
        chmod(cdir.c_str(), 0755);
        chmod(db().c_str(), 0644);
        SKIP_UNLESS_UNPRIVILEGED(reader);
        EXPECT_EQ(reader.out.rfind(std::to_string(VELK_CATALOGUE_UNREADABLE) + " " + db() + ": " + c.reason, 0), 0u)
            << reader.out;
    }
}

}  // namespace
