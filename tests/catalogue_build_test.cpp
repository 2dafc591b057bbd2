// The catalogue builder: what an update takes, keeps, reads again and
// removes; failures that change nothing; the velk_daq_catalogue binary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "catalogue_test_support.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using velk_test::T0;
using velk_test::catalogue_fixture;
using velk_test::catalogue_run;
using velk_test::generation;
using velk_test::names_of;

// Runs the catalogue builder over a directory of written runs and checks what each update did,
// both by its counters and by querying the catalogue afterwards. A test changes the data directory
// or the catalogue file, updates, then reads `last`, which the next update fills anew, so its
// counters must be checked in between. The starting state is five recorded files: three of run 42,
// found in mode 3, and two of run 43, found in mode 1. The final test does the same work through
// the command-line binary and checks its output and exit status.
class CatalogueBuild : public catalogue_fixture {
protected:
    std::vector<std::string> run_files(int run, int mode) {
        int n = run;
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        EXPECT_EQ(get_files_for_runs({&n}, out, descr, "linac", cdir.c_str(), mode), 0) << descr;
        return names_of(out);
    }
    // The reason the last build gave for skipping `name`, or "(not skipped)".
    std::string skip_reason(const std::string& name) const {
        // Paths are compared whole with `real_data` in front, so `name` must be a bare file name;
        // one with a directory would come back as "(not skipped)".
        for (const auto& s : last.skipped)
            if (s.path == real_data + "/" + name) return s.reason;
        return "(not skipped)";
    }
};

// Overwrites the file's trailer in place, keeping its size and times, so
// only a fresh read of its tables could notice.
void damage_keeping_stamp(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    velk_test::corrupt(path, -4, {0xde, 0xad, 0xbe, 0xef});
    // The stamp was read before the write, which moves the modification time. The change time
    // cannot be put back this way, so a builder that compared it would notice the damage.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(CatalogueBuild, UpdatesTakeNewAndChangedFilesKeepUnchangedOnesAndDropVanishedOnes) {
    EXPECT_EQ(last.added, 5u);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(last.unchanged, 5u);
    EXPECT_EQ(last.added + last.updated + last.removed, 0u);

    damage_keeping_stamp(path(42, 1));
    ASSERT_EQ(build(), 0);  // same size and time: not read again
    EXPECT_EQ(last.unchanged, 5u);
    EXPECT_EQ(run_files(42, 3).size(), 3u);

    // A new modification time is enough to force the fresh read that finds the damage. UTIME_NOW
    // in the nanoseconds makes the seconds field irrelevant.
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(42, 1).c_str(), now, 0), 0);
    fs::remove(path(43, 2));
    // One update now meets three changes. Of the five recorded files one no longer loads and one
    // is gone, which leaves 5 - 2 = 3 unchanged, and run 44 brings the one addition.
    velk_test::write_run(catalogue_run(data, generation::legacy, 44, 1, T0 + 200));
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(last.removed, 2u);  // the vanished file and the one whose tables no longer load
    EXPECT_EQ(last.added, 1u);
    EXPECT_EQ(last.unchanged, 3u);
    // A recorded file that fails its new read is counted as removed and also listed as skipped;
    // its old row is not kept.
    EXPECT_NE(skip_reason(fs::path(path(42, 1)).filename()).find("tables do not load"), std::string::npos);
    EXPECT_EQ(run_files(42, 3), (std::vector<std::string>{path(42, 2), path(42, 3)}));
    EXPECT_EQ(run_files(43, 1), (std::vector<std::string>{path(43, 1)}));
    const std::vector<std::string> legacy = run_files(44, 1);
    ASSERT_EQ(legacy.size(), 1u);  // a legacy file is found by its tables too
    EXPECT_EQ(fs::path(legacy[0]).parent_path(), real_data);
}

TEST_F(CatalogueBuild, FilesStillBeingWrittenWaitForTheNextUpdate) {
    // The options are filled in by hand to leave `close_time_rule` at its default, under which a
    // file modified moments ago is not taken.
    velk_catalogue_build_options o;
    o.cdir = cdir;
    o.experiment = "linac";
    o.data_dirs = {data};
    velk_test::write_run(catalogue_run(data, generation::g2024, 45, 1, T0 + 300));
    ASSERT_EQ(velk_build_catalogue(o, &last), 0) << last.error;
    EXPECT_EQ(last.added + last.removed, 0u);
    // Five recorded files plus the new one. A recorded file held back by this rule does not count
    // as removed, unlike one whose tables fail to load.
    EXPECT_EQ(last.skipped.size(), 6u);  // every file was written just now
    for (const auto& s : last.skipped) EXPECT_NE(s.reason.find("still being written"), std::string::npos);
    EXPECT_TRUE(run_files(45, 3).empty());
    EXPECT_EQ(run_files(42, 3).size(), 3u);  // known files keep their rows meanwhile
}

TEST_F(CatalogueBuild, NamesOutsideTheConventionAreSkippedWithTheReason) {
    const std::string good = "linac_main_run46_file1_20240301T100000.raw";
    // The run number 046 is refused for its leading zero, 0 because runs start at 1, and
    // 2147483648 because it is one more than a 32-bit int holds. The experiment must match up to
    // its underscore, so "linacs" is another one.
    const struct {
        const char* name;
        const char* reason;  // part of the reason; null: passed over silently
    } cases[] = {
        {"linac_main_run46_file1_20240301T100000.dat", "does not end in .raw"},
        {"linac_main_run46_file1_20240301T100000.raw.part.raw", "dot before .raw"},
        {"linac_main_run46_file1_20240301.raw", "no YYYYMMDDTHHMMSS"},
        {"linac_main_run46_filex_20240301T100000.raw", "no file<number>"},
        {"linac_main_run046_file1_20240301T100000.raw", "no run<number>"},
        {"linac_main_run0_file1_20240301T100000.raw", "no run<number>"},
        {"linac_main_run2147483648_file1_20240301T100000.raw", "no run<number>"},
        {"linac_run46_file1_20240301T100000.raw", "tables do not load"},  // empty stream: a valid name
        {"linac_main_run46_file2_20240301T100000.raw", "tables do not load"},
        {"other_main_run46_file1_20240301T100000.raw", nullptr},
        {"linacs_main_run46_file1_20240301T100000.raw", nullptr},
        {"notes.txt", nullptr},
    };
    // The content is junk in each file, so a name that passes the convention is still skipped, but
    // for its tables; that reason tells an accepted name from a refused one.
    for (const auto& c : cases) std::ofstream(data + "/" + c.name) << "not a DAQ file";
    fs::create_directory(data + "/" + good);  // a directory is never a file of the catalogue
    ASSERT_EQ(build(), 0) << last.error;
    for (const auto& c : cases)
        if (c.reason == nullptr)
            EXPECT_EQ(skip_reason(c.name), "(not skipped)") << c.name;
        else
            EXPECT_NE(skip_reason(c.name).find(c.reason), std::string::npos) << c.name << ": " << skip_reason(c.name);
    EXPECT_EQ(skip_reason(good), "(not skipped)");
    EXPECT_EQ(last.unchanged, 5u);
}

TEST_F(CatalogueBuild, AStreamUpdateTouchesOnlyThatStream) {
    velk_test::run_spec aux = catalogue_run(data, generation::g2024, 47, 2, T0 + 400);
    aux.stream = "aux";
    velk_test::write_run(aux);
    // The aux files are already in the directory, so it is the stream given to the update that
    // keeps them out.
    ASSERT_EQ(build("main"), 0);
    EXPECT_EQ(last.added, 0u);
    EXPECT_TRUE(run_files(47, 3).empty());
    ASSERT_EQ(build("aux"), 0);
    EXPECT_EQ(last.added, 2u);
    EXPECT_EQ(last.removed, 0u);  // the main files are not aux's to remove
    EXPECT_EQ(run_files(47, 3).size(), 2u);
    EXPECT_EQ(run_files(42, 3).size(), 3u);
}

TEST_F(CatalogueBuild, AFailedUpdateChangesNothing) {
    fs::remove(path(42, 3));
    velk_catalogue_build_options o;
    o.cdir = cdir;
    o.experiment = "linac";
    // The good directory comes first, so an update that applied changes directory by directory
    // would already have dropped the vanished file.
    o.data_dirs = {data, tmp.path() + "/missing"};
    // Otherwise the files just written would be held back as still being written.
    o.close_time_rule = false;
    EXPECT_NE(velk_build_catalogue(o, &last), 0);
    EXPECT_NE(last.error.find("missing"), std::string::npos) << last.error;
    EXPECT_EQ(run_files(42, 3).size(), 3u);  // the vanished file is still recorded

    // An absent directory, then an empty path. The data directory is valid again, so only `cdir`
    // can be at fault.
    for (const std::string& bad : {tmp.path() + "/nowhere", std::string()}) {
        o.cdir = bad;
        o.data_dirs = {data};
        EXPECT_NE(velk_build_catalogue(o, &last), 0) << bad;
        EXPECT_FALSE(last.error.empty());
    }
    const std::string db = cdir + "/" VELK_CATALOGUE_FILE;
    velk_test::poke_be32(db, 60, 9);  // a version this library does not know
    // Read after the version was altered, so the comparison is with the file the builder is about
    // to refuse.
    const std::vector<uint8_t> before = velk_test::read_file(db);
    o.cdir = cdir;
    EXPECT_NE(velk_build_catalogue(o, &last), 0);
    EXPECT_NE(last.error.find("version 9"), std::string::npos) << last.error;
    EXPECT_EQ(velk_test::read_file(db), before);  // refused untouched
    std::ofstream(db, std::ios::trunc) << std::string(8192, 'z');  // not a database: left alone too
    EXPECT_NE(velk_build_catalogue(o, &last), 0);
    EXPECT_EQ(velk_test::read_file(db), std::vector<uint8_t>(8192, 'z'));
}

using velk_test::tool_result;

tool_result run_tool(const std::string& dir, const std::string& args) {
    return velk_test::run_tool(VELK_CATALOGUE_TOOL, dir, args);
}

TEST_F(CatalogueBuild, ToolBuildsReportsAndExitsByTheConventions) {
    // A separate catalogue directory starts empty, so the five files the fixture has already
    // recorded count as added here.
    const std::string fresh = tmp.path() + "/fresh";
    fs::create_directories(fresh);
    // A valid name with unreadable content gives the one skipped file; the exit status stays 0 all
    // the same.
    std::ofstream(data + "/linac_main_run9_file1_20240301T100000.raw") << "x";
    tool_result r = run_tool(tmp.path(), "--cdir " + fresh + " --exp linac --ignore-close-time " + data);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "linac: 5 added, 0 updated, 0 unchanged, 0 removed, 1 skipped\n");
    EXPECT_NE(r.err.find("skipped " + real_data + "/linac_main_run9_file1_20240301T100000.raw: tables do not load"),
              std::string::npos)
        << r.err;
    r = run_tool(tmp.path(), "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: velk_daq_catalogue", 0), 0u);
    // One character over the 31 a stream name may have. It needs a named string because the list
    // below holds only pointers.
    const std::string long_stream = "--cdir c --exp linac --stream " + std::string(32, 's') + " x";
    // In turn: no arguments, no --cdir, no --exp, no data directory, an unknown option, an option
    // without its value, and a stream name too long. Such usage errors exit with 2, a failed
    // update with 1.
    for (const char* bad : {"", "--exp linac x", "--cdir c x", "--cdir c --exp linac", "--cdir c --exp linac -q x",
                            "--cdir c --exp", long_stream.c_str()}) {
        r = run_tool(tmp.path(), bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << bad;
    }
    r = run_tool(tmp.path(), "--cdir " + tmp.path() + "/nowhere --exp linac " + data);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
}

}  // namespace
