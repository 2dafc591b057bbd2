// Catalogue queries through a catalogue the builder made from writer runs:
// by period, by runs, run times, mode filtering, and failures that must
// answer nonzero with nothing handed out.
#include <fstream>

#include "catalogue_test_support.h"

namespace {

using velk_test::T0;
using velk_test::catalogue_fixture;
using velk_test::names_of;

// Queries a catalogue built from known runs and compares names, run records and times with values
// worked out from their layout. Run 42 has three files covering T0 to T0 + 59, found in mode 3;
// run 43 has two covering T0 + 100 to T0 + 119, found in mode 1. Helpers turn the records handed
// out into lists of names, so a comparison checks order as well as content. Some tests add files
// and update the catalogue first. The failure tests preset the outputs with marker values, then
// pass bad arguments or spoil the catalogue file and check that the markers are still there.
class CatalogueQuery : public catalogue_fixture {
protected:
    // Names are collected whatever the status, so a failed query that still handed out records
    // would show up in `names`.
    int period(uint32_t start, uint32_t stop, int mode, std::vector<std::string>* names, const char* exp = "linac") {
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        const int r = get_files_for_period(start, stop, out, descr, exp, cdir.c_str(), mode);
        *names = names_of(out);
        return r;
    }
    // Passes a stream, which may be null, where `period` leaves the argument out; the stream test
    // compares the two forms.
    int period_of(const char* stream, uint32_t start, uint32_t stop, std::vector<std::string>* names) {
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        const int r = get_files_for_period(start, stop, out, descr, "linac", cdir.c_str(), 3, stream);
        *names = names_of(out);
        return r;
    }
    // The query takes pointers to ints, and these point into the by-value `numbers`, which lives
    // until the call has returned. The vector must not grow once its addresses are taken.
    int runs(std::vector<int> numbers, int mode, std::vector<std::string>* names) {
        std::vector<int*> list;
        for (int& n : numbers) list.push_back(&n);
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        const int r = get_files_for_runs(list, out, descr, "linac", cdir.c_str(), mode);
        *names = names_of(out);
        return r;
    }
    // With `per_run` left null the query gives names only.
    int runs_of(const char* stream, std::vector<int> numbers, int mode, std::vector<std::string>* names,
                std::vector<velk_catalogue_run>* per_run = nullptr) {
        std::vector<int*> list;
        for (int& n : numbers) list.push_back(&n);
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        const int r = get_files_for_runs(list, out, descr, "linac", cdir.c_str(), mode, stream, per_run);
        *names = names_of(out);
        return r;
    }
};

TEST_F(CatalogueQuery, PeriodFindsOverlappingFilesOfTheModesGenerations) {
    // The window from T0 - 500 to T0 + 500 covers both runs, so its two rows differ by mode alone:
    // mode 1 gives run 43 and mode 3 gives run 42.
    const struct {
        uint32_t start, stop;
        int mode;
        std::vector<std::pair<uint32_t, int>> files;  // run, file number
    } cases[] = {
        {T0 + 25, T0 + 45, 3, {{42, 2}, {42, 3}}},  // file 2 straddles the start
        {T0 + 19, T0 + 20, 3, {{42, 1}, {42, 2}}},  // bounds are inclusive
        {T0 + 60, T0 + 99, 3, {}},                  // between the runs
        {T0 + 25, T0 + 105, 1, {{43, 1}}},          // mode 1: 2010 files only here
        {T0 - 500, T0 + 500, 1, {{43, 1}, {43, 2}}},
        {T0 - 500, T0 + 500, 3, {{42, 1}, {42, 2}, {42, 3}}},
        {T0 + 50, 0, 3, {{42, 3}}},  // stop 0: now
        {T0 + 45, T0 + 25, 3, {}},   // an empty window
    };
    for (const auto& c : cases) {
        std::vector<std::string> want, got;
        for (const auto& f : c.files) want.push_back(path(f.first, f.second));
        // Finding nothing is a success with an empty list, even for a window whose stop lies
        // before its start.
        EXPECT_EQ(period(c.start, c.stop, c.mode, &got), 0);
        EXPECT_EQ(got, want) << "window " << c.start - T0 << " " << c.stop << " mode " << c.mode;
    }
}

TEST_F(CatalogueQuery, ExperimentIsMatchedExactlyAndNeverSplicedIntoSql) {
    velk_test::run_spec other = velk_test::catalogue_run(data, velk_test::generation::g2024, 42, 1, T0);
    other.exp = "linac2";
    velk_test::write_run(other);
    ASSERT_EQ(build(), 0);  // builds "linac": the linac2 file is not its business
    std::vector<std::string> got;
    // The quote would end a string literal if the name were pasted into the SQL, while "%" and
    // "lin_c" would match "linac" under LIKE. Each must count as an unknown experiment, which is
    // an empty answer and no error.
    for (const char* exp : {"linac2", "linac' OR '1'='1", "%", "lin_c"}) {
        // Start 0 and stop 0 cover everything up to now, so the window cannot be what leaves the
        // answer empty.
        EXPECT_EQ(period(0, 0, 3, &got, exp), 0) << exp;
        EXPECT_TRUE(got.empty()) << exp;
    }
}

TEST_F(CatalogueQuery, RunsInListOrderEachByFileNumber) {
    std::vector<std::string> got;
    EXPECT_EQ(runs({42}, 3, &got), 0);
    EXPECT_EQ(got, (std::vector<std::string>{path(42, 1), path(42, 2), path(42, 3)}));
    // Run 42 has no files for mode 1, so it adds nothing and causes no error.
    EXPECT_EQ(runs({43, 42}, 1, &got), 0);
    EXPECT_EQ(got, (std::vector<std::string>{path(43, 1), path(43, 2)}));
    // Run 43 has files only for mode 1 and run 41 is unknown; neither keeps run 42, listed after
    // them, from being answered.
    EXPECT_EQ(runs({43, 41, 42}, 3, &got), 0);
    EXPECT_EQ(got, (std::vector<std::string>{path(42, 1), path(42, 2), path(42, 3)}));
    // Even when no run at all is found the status is 0, whereas `get_time_for_run` answers
    // VELK_CATALOGUE_NOT_FOUND.
    EXPECT_EQ(runs({44}, 3, &got), 0);
    EXPECT_TRUE(got.empty());

    // A null entry fails the whole request; it is not passed over as an unknown run is.
    std::vector<int*> with_null{nullptr};
    std::vector<velk_root_xml_files*> out;
    std::string descr;
    EXPECT_EQ(get_files_for_runs(with_null, out, descr, "linac", cdir.c_str(), 3), VELK_CATALOGUE_INV_PARAM);
    EXPECT_TRUE(out.empty());
}

// Beside run 42 of stream "main": a "dump" file of run 42 in the same
// window, and a file of run 44 whose name has no stream part.
TEST_F(CatalogueQuery, AStreamAdmitsItsOwnFilesAndNamesWithoutAStream) {
    velk_test::run_spec dump = velk_test::catalogue_run(data, velk_test::generation::g2024, 42, 1, T0 + 5);
    dump.stream = "dump";
    const std::string dump_file = real_data + "/" + velk_test::run_file_name(dump, 1);
    velk_test::write_run(dump);
    velk_test::run_spec bare = velk_test::catalogue_run(data, velk_test::generation::g2024, 44, 1, T0 + 30);
    const std::string bare_file = real_data + "/linac_run44_file1_20240301T100030.raw";
    // Renamed before the update, so the builder only ever meets this file under the name without a
    // stream.
    std::filesystem::rename(velk_test::write_run(bare)[0], bare_file);
    ASSERT_EQ(build(), 0) << last.error;
    ASSERT_EQ(last.added, 2u);

    // A named string, because the table keeps only its pointer. A name of 32 characters is refused
    // as a bad argument.
    const std::string longest(31, 's');  // the longest stream name a query takes
    // Ordered by first second, the dump file at T0 + 5 falls between main files 1 and 2, and the
    // bare file at T0 + 30 between files 2 and 3. The run query follows the requested list
    // instead, so the bare file of run 44 comes last. It is in every answer, since its name does
    // not tell its stream.
    const struct {
        const char* stream;
        std::vector<std::string> period, runs;  // period: by first second; runs 42 and 44: by file number
    } cases[] = {
        {"main", {path(42, 1), path(42, 2), bare_file, path(42, 3)}, {path(42, 1), path(42, 2), path(42, 3), bare_file}},
        {"dump", {dump_file, bare_file}, {dump_file, bare_file}},
        {"other", {bare_file}, {bare_file}},
        {"", {path(42, 1), dump_file, path(42, 2), bare_file, path(42, 3)},
         {dump_file, path(42, 1), path(42, 2), path(42, 3), bare_file}},  // file 1 of both streams, by path
        {nullptr, {path(42, 1), dump_file, path(42, 2), bare_file, path(42, 3)},
         {dump_file, path(42, 1), path(42, 2), path(42, 3), bare_file}},
        {longest.c_str(), {bare_file}, {bare_file}},
    };
    for (const auto& c : cases) {
        const std::string label = c.stream == nullptr ? "(null)" : c.stream;
        std::vector<std::string> got;
        EXPECT_EQ(period_of(c.stream, T0, T0 + 59, &got), 0) << label;
        EXPECT_EQ(got, c.period) << label;
        EXPECT_EQ(runs_of(c.stream, {42, 44}, 3, &got), 0) << label;
        EXPECT_EQ(got, c.runs) << label;
    }
    std::vector<std::string> all;
    EXPECT_EQ(period(T0, T0 + 59, 3, &all), 0);  // the operation without a stream admits every stream
    // Index 3 is the row of the empty stream; a row inserted above it would change what is
    // compared here.
    EXPECT_EQ(all, cases[3].period);

    uint32_t a = 7, b = 7;
    // The span covers only the files of the stream asked for: T0 + 5 to T0 + 24 for the one dump
    // file, T0 to T0 + 59 for the three main ones.
    EXPECT_EQ(get_time_for_run(42, &a, &b, "linac", cdir.c_str(), "dump"), 0);
    EXPECT_EQ(a, T0 + 5);
    EXPECT_EQ(b, T0 + 24);
    EXPECT_EQ(get_time_for_run(42, &a, &b, "linac", cdir.c_str(), "main"), 0);
    EXPECT_EQ(a, T0);
    EXPECT_EQ(b, T0 + 59);
    // Run 42 is known, but it has no file of this stream and none without a stream part, so there
    // is no time to give.
    EXPECT_EQ(get_time_for_run(42, &a, &b, "linac", cdir.c_str(), "other"), VELK_CATALOGUE_NOT_FOUND);
}

TEST_F(CatalogueQuery, PerRunRecordsTellWhichRunsTheAnswerCovers) {
    std::vector<std::string> got;
    // Starts with one record to show that the query replaces the content: three runs asked for
    // must give three records, not four.
    std::vector<velk_catalogue_run> per_run(1);
    ASSERT_EQ(runs_of("main", {41, 42, 43}, 3, &got, &per_run), 0);
    EXPECT_EQ(got.size(), 3u);
    ASSERT_EQ(per_run.size(), 3u);
    // `index` is the run's place in the request. A run without matching files still has its record
    // there, with zeros for the rest, so records and request stay in step.
    const struct {
        int mode;
        size_t index;
        int run;
        size_t files;
        int64_t last_file;
        uint32_t first, last;
    } cases[] = {
        {3, 0, 41, 0, 0, 0, 0},  // unknown to the catalogue
        {3, 1, 42, 3, 3, T0, T0 + 59},
        {3, 2, 43, 0, 0, 0, 0},  // only of generations the mode does not ask for
        {1, 2, 43, 2, 2, T0 + 100, T0 + 119},
    };
    for (const auto& c : cases) {
        // The mode 3 rows read the answer fetched before the loop, and this query overwrites it. A
        // mode 3 row placed after the mode 1 row would therefore check the wrong answer.
        if (c.mode == 1) {
            ASSERT_EQ(runs_of("main", {41, 42, 43}, 1, &got, &per_run), 0);
        }
        const velk_catalogue_run& r = per_run.at(c.index);
        EXPECT_EQ(r.run, c.run);
        EXPECT_EQ(r.files, c.files) << c.run;
        EXPECT_EQ(r.last_file_number, c.last_file) << c.run;
        EXPECT_EQ(r.first_second, c.first) << c.run;
        EXPECT_EQ(r.last_second, c.last) << c.run;
    }

    std::vector<int*> with_null{nullptr};
    std::vector<velk_root_xml_files*> out;
    std::string descr;
    EXPECT_EQ(get_files_for_runs(with_null, out, descr, "linac", cdir.c_str(), 3, "main", &per_run),
              VELK_CATALOGUE_INV_PARAM);
    EXPECT_EQ(per_run.size(), 3u);  // untouched by a failure
}

TEST_F(CatalogueQuery, RunTimesSpanEveryFileOfTheRun) {
    uint32_t a = 7, b = 7;
    EXPECT_EQ(get_time_for_run(42, &a, &b, "linac", cdir.c_str()), 0);
    EXPECT_EQ(a, T0);
    EXPECT_EQ(b, T0 + 59);
    EXPECT_EQ(get_time_for_run(43, &a, &b, "linac", cdir.c_str()), 0);
    EXPECT_EQ(a, T0 + 100);
    EXPECT_EQ(b, T0 + 119);
    // Set back to a value that is no run's time, so a write by any of the calls below would show.
    a = b = 7;
    EXPECT_EQ(get_time_for_run(44, &a, &b, "linac", cdir.c_str()), VELK_CATALOGUE_NOT_FOUND);
    EXPECT_NE(get_time_for_run(42, &a, &b, "other", cdir.c_str()), 0);
    EXPECT_NE(get_time_for_run(42, &a, &b, "linac", data.c_str()), 0);  // no catalogue there
    // With one output null, the other must stay unwritten too.
    EXPECT_EQ(get_time_for_run(42, &a, nullptr, "linac", cdir.c_str()), VELK_CATALOGUE_INV_PARAM);
    EXPECT_EQ(a, 7u);  // untouched on every failure
    EXPECT_EQ(b, 7u);
}

TEST_F(CatalogueQuery, BadArgumentsFailWithTheListUntouched) {
    // Only modes 1 and 3 are accepted in these tests; 0, 2, 4 and -1 stand below, between and
    // above them. A null and an empty string are refused alike, for the experiment and for the
    // directory.
    const struct {
        const char* exp;
        const char* cdir;
        int mode;
    } cases[] = {{"linac", cdir.c_str(), 0}, {"linac", cdir.c_str(), 2}, {"linac", cdir.c_str(), 4},
                 {"linac", cdir.c_str(), -1}, {nullptr, cdir.c_str(), 3}, {"", cdir.c_str(), 3},
                 {"linac", nullptr, 3},       {"linac", "", 3}};
    for (const auto& c : cases) {
        // The single null entry is a marker: a size of 1 afterwards shows that the query neither
        // cleared the list nor added to it.
        std::vector<velk_root_xml_files*> out(1, nullptr);
        std::string descr;
        EXPECT_EQ(get_files_for_period(0, 0, out, descr, c.exp, c.cdir, c.mode), VELK_CATALOGUE_INV_PARAM);
        int run = 42;
        EXPECT_EQ(get_files_for_runs({&run}, out, descr, c.exp, c.cdir, c.mode), VELK_CATALOGUE_INV_PARAM);
        EXPECT_EQ(out.size(), 1u);
        EXPECT_FALSE(descr.empty());
    }
    const std::string long_stream(32, 's');
    std::vector<velk_root_xml_files*> out(1, nullptr);
    std::string descr;
    int run = 42;
    uint32_t a = 7, b = 7;
    EXPECT_EQ(get_files_for_period(0, 0, out, descr, "linac", cdir.c_str(), 3, long_stream.c_str()),
              VELK_CATALOGUE_INV_PARAM);
    EXPECT_NE(descr.find("more than 31 characters"), std::string::npos) << descr;
    EXPECT_EQ(get_files_for_runs({&run}, out, descr, "linac", cdir.c_str(), 3, long_stream.c_str()),
              VELK_CATALOGUE_INV_PARAM);
    EXPECT_EQ(get_time_for_run(42, &a, &b, "linac", cdir.c_str(), long_stream.c_str()), VELK_CATALOGUE_INV_PARAM);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(a, 7u);
}

// Every query on a damaged, foreign, missing or unknown-version catalogue
// answers nonzero and hands out nothing; the description names the
// catalogue file and, where SQLite failed, its reason (`reason`).
void expect_every_query_fails(const std::string& cdir, int status, const char* reason = "") {
    std::vector<velk_root_xml_files*> out(1, nullptr);
    std::string descr;
    int run = 42;
    uint32_t a = 7, b = 7;
    EXPECT_EQ(get_files_for_period(0, 0, out, descr, "linac", cdir.c_str(), 3), status) << descr;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(descr.rfind(cdir + "/" VELK_CATALOGUE_FILE ": ", 0), 0u) << descr;
    // The default empty `reason` is found in any text, so this check counts only when the caller
    // gives one.
    EXPECT_NE(descr.find(reason), std::string::npos) << descr;
    EXPECT_EQ(get_files_for_runs({&run}, out, descr, "linac", cdir.c_str(), 3, "main"), status) << descr;
    EXPECT_EQ(get_time_for_run(42, &a, &b, "linac", cdir.c_str()), status);
    // Checked after all three queries, so a change made by any of them is caught.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
}

TEST_F(CatalogueQuery, UnusableCataloguesAnswerNonzero) {
    const std::string db = cdir + "/" VELK_CATALOGUE_FILE;
    expect_every_query_fails(tmp.path() + "/nowhere", VELK_CATALOGUE_MISSING);
    expect_every_query_fails(data, VELK_CATALOGUE_MISSING);  // a directory without a catalogue

    // Offsets 60 and 68 of a SQLite header hold the user version and the application id, both
    // big-endian. Changing them leaves a database that SQLite still opens, so the refusal must
    // come from the library's own checks.
    velk_test::poke_be32(db, 60, 2);  // the schema version of a later library
    expect_every_query_fails(cdir, VELK_CATALOGUE_BAD_SCHEMA, "version 2");
    velk_test::poke_be32(db, 60, 1);
    velk_test::poke_be32(db, 68, 0x12345678);  // another application's database
    expect_every_query_fails(cdir, VELK_CATALOGUE_BAD_SCHEMA, "not a run catalogue");
    // Both header fields must be back in place before the next query, which shows that they alone
    // caused the refusals. The steps after it destroy the file for good, so they have to come
    // last.
    velk_test::poke_be32(db, 68, 0x564c4b43);
    std::vector<std::string> got;
    EXPECT_EQ(period(0, 0, 3, &got), 0);  // restored
    EXPECT_EQ(got.size(), 3u);

    const auto size = std::filesystem::file_size(db);
    // With the first page intact the file still passes for a SQLite database, and the damage shows
    // only when a query reads further; hence "malformed" and not "not a database".
    velk_test::corrupt(db, 4096, std::vector<uint8_t>(size - 4096, 0xa5));  // every page behind the first
    expect_every_query_fails(cdir, VELK_CATALOGUE_DAMAGED, "malformed");
    // Longer than the 100 bytes of a SQLite header, so it is refused for what it contains and not
    // for being short.
    std::ofstream(db, std::ios::trunc) << "not a database at all, but long enough to have a header........"
                                          "..................................................................";
    expect_every_query_fails(cdir, VELK_CATALOGUE_DAMAGED, "not a database");
    std::filesystem::remove(db);
    // Something does exist at the path, so the status differs from that of a directory with no
    // catalogue in it.
    std::filesystem::create_directory(db);  // there, but not a file to open
    expect_every_query_fails(cdir, VELK_CATALOGUE_UNREADABLE, "not a regular file");
}

}  // namespace
