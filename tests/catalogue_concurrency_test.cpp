// Queries while the builder updates the catalogue: several threads and one
// unprivileged process query in a loop while updates add files and remove
// one; every answer is the whole catalogue before an update or after it.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "catalogue_test_support.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using velk_test::T0;

// Answers are told by one letter: the catalogue before the update ('o'),
// after it ('n'), anything else ('x'), or a failed query ('f').
struct answer_sets {
    std::string cdir;
    std::vector<std::string> runs_old, runs_new, period_old, period_new;
    std::vector<size_t> per_run_old, per_run_new;  // files of runs 50 and 51
    uint32_t start = 0, stop = 0;

    char runs_answer() const {
        int runs[] = {50, 51};
        std::vector<velk_root_xml_files*> out;
        std::vector<velk_catalogue_run> per_run;
        std::string descr;
        const int r = get_files_for_runs({&runs[0], &runs[1]}, out, descr, "linac", cdir.c_str(), 3, "main", &per_run);
        const std::vector<std::string> names = take(out);
        std::vector<size_t> counts;
        for (const velk_catalogue_run& p : per_run) counts.push_back(p.files);
        if (r != 0) return 'f';
        if (names == runs_old && counts == per_run_old) return 'o';
        return names == runs_new && counts == per_run_new ? 'n' : 'x';
    }
    char period_answer() const {
        std::vector<velk_root_xml_files*> out;
        std::string descr;
        const int r = get_files_for_period(start, stop, out, descr, "linac", cdir.c_str(), 3, "main");
        const std::vector<std::string> names = take(out);
        if (r != 0) return 'f';
        return names == period_old ? 'o' : names == period_new ? 'n' : 'x';
    }
    // The names of an answer, released; no gtest assertions off the main thread.
    static std::vector<std::string> take(std::vector<velk_root_xml_files*>& out) {
        std::vector<std::string> names;
        for (const velk_root_xml_files* rec : out)
            for (const char* n : rec->rfiles) names.push_back(n);
        release_root_xml_files(out);
        return names;
    }
};

// What one querying thread saw.
struct thread_reader {
    std::atomic<char> last{0};
    long counts[4] = {0, 0, 0, 0};  // o, n, x, f: read after join

    void loop(const answer_sets& sets, const std::atomic<bool>& stop) {
        while (!stop.load()) {
            for (char c : {sets.runs_answer(), sets.period_answer()}) {
                ++counts[c == 'o' ? 0 : c == 'n' ? 1 : c == 'x' ? 2 : 3];
                last.store(c);
            }
        }
    }
};

class CatalogueConcurrency : public velk_test::catalogue_fixture {
protected:
    // Run 50 of six files and run 51 of four, stream "main", and two files of
    // stream "dump" in run 50 that no answer may hold. Before an update the
    // directory holds run 51's first two files; the update adds its other two
    // and removes file 3 of run 50. The next update turns it back.
    void SetUp() override {
        catalogue_fixture::SetUp();
        live = tmp.path() + "/live";
        stash = tmp.path() + "/stash";
        fs::create_directories(stash);
        velk_test::run_spec r50 = velk_test::catalogue_run(live, velk_test::generation::g2024, 50, 6, T0 + 1000);
        velk_test::run_spec r51 = velk_test::catalogue_run(live, velk_test::generation::g2024, 51, 4, T0 + 1200);
        velk_test::run_spec dump = velk_test::catalogue_run(live, velk_test::generation::g2024, 50, 2, T0 + 1010);
        dump.stream = "dump";
        const std::vector<std::string> f50 = velk_test::write_run(r50), f51 = velk_test::write_run(r51);
        velk_test::write_run(dump);
        const std::string real = fs::canonical(live);
        auto real_of = [&](const std::string& p) { return real + "/" + fs::path(p).filename().string(); };
        for (int i = 0; i < 6; ++i) {
            sets.runs_old.push_back(real_of(f50[i]));
            if (i != 2) sets.runs_new.push_back(real_of(f50[i]));
        }
        for (int i = 0; i < 4; ++i) {
            if (i < 2) sets.runs_old.push_back(real_of(f51[i]));
            sets.runs_new.push_back(real_of(f51[i]));
        }
        sets.period_old = sets.runs_old;  // in time order too
        sets.period_new = sets.runs_new;
        sets.per_run_old = {6, 2};
        sets.per_run_new = {5, 4};
        sets.cdir = cdir;
        sets.start = T0 + 1000;
        sets.stop = T0 + 1300;
        removed = fs::path(f50[2]).filename();
        added = {fs::path(f51[2]).filename(), fs::path(f51[3]).filename()};
        for (const std::string& a : added) move(a, live, stash);
        data = live;
        ASSERT_EQ(build(), 0) << last.error;
        ASSERT_EQ(sets.runs_answer(), 'o');
        ASSERT_EQ(sets.period_answer(), 'o');
    }

    static void move(const std::string& name, const std::string& from, const std::string& to) {
        fs::rename(from + "/" + name, to + "/" + name);
    }
    // Makes the update's change (`forward`) or turns it back, and updates.
    int update(bool forward) {
        move(removed, forward ? live : stash, forward ? stash : live);
        for (const std::string& a : added) move(a, forward ? stash : live, forward ? live : stash);
        return build();
    }

    std::string live, stash;
    std::string removed;             // run 50's file 3
    std::vector<std::string> added;  // run 51's files 3 and 4
    answer_sets sets;
};

TEST_F(CatalogueConcurrency, EveryAnswerIsTheCatalogueBeforeOrAfterAnUpdate) {
    // Shared for reading; the owner keeps writing.
    for (const std::string& d : {tmp.path(), cdir}) chmod(d.c_str(), 0755);
    chmod((cdir + "/" VELK_CATALOGUE_FILE).c_str(), 0644);
    const std::string stop_file = tmp.path() + "/stop";
    const answer_sets& s = sets;
    // Forked before any thread starts.
    velk_test::unprivileged_child child([&s, stop_file](int fd) {
        for (long n = 0; n < 1000000 && !fs::exists(stop_file); ++n) {
            const char seen[2] = {s.runs_answer(), s.period_answer()};
            if (!velk_test::write_all(fd, std::string(seen, 2))) return 3;
        }
        return 0;
    });
    ASSERT_TRUE(child.started());
    std::map<char, long> child_seen;
    // Reads the child's answers until one shows `state`; false when it ended.
    auto child_until = [&](char state) {
        char c = 0;
        while (read(child.read_fd(), &c, 1) == 1)
            if (++child_seen[c], c == state) return true;
        return false;
    };

    std::atomic<bool> stop{false};
    thread_reader readers[3];
    std::vector<std::thread> threads;
    for (thread_reader& r : readers) threads.emplace_back([&r, &s, &stop] { r.loop(s, stop); });
    struct joiner {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~joiner() {
            stop.store(true);
            for (std::thread& t : threads) t.join();
        }
    } join_at_exit{stop, threads};
    // Waits until every thread has seen `state` after the update.
    auto threads_until = [&](char state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (thread_reader& r : readers)
            while (r.last.load() != state) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        return true;
    };

    const bool unprivileged_child_ran = child_until('o');
    if (!unprivileged_child_ran) {
        std::string why;
        if (child.finish(&why) == velk_test::cannot_drop_privileges) GTEST_SKIP() << why;
        FAIL() << "the querying process ended early: " << why;
    }
    for (int round = 0; round < 10; ++round) {
        const char state = round % 2 == 0 ? 'n' : 'o';
        ASSERT_EQ(update(round % 2 == 0), 0) << last.error;
        ASSERT_TRUE(child_until(state)) << "round " << round;
        ASSERT_TRUE(threads_until(state)) << "round " << round;
    }
    std::ofstream(stop_file).put('x');
    std::string rest;
    EXPECT_EQ(child.finish(&rest), 0);
    for (char c : rest) ++child_seen[c];
    EXPECT_EQ(child_seen['x'], 0) << "mixed answers of the process";
    EXPECT_EQ(child_seen['f'], 0) << "failed queries of the process";
    stop.store(true);
    for (std::thread& t : threads) t.join();
    threads.clear();
    for (const thread_reader& r : readers) {
        EXPECT_EQ(r.counts[2], 0) << "mixed answers of a thread";
        EXPECT_EQ(r.counts[3], 0) << "failed queries of a thread";
    }
}

}  // namespace
