// Changes to a set of tables through the log (and a rollback journal an older
// version left): held until the commit, dropped whole, and after a kill or a
// failed write at any step either not made at all or made whole once the
// next taker of the lock has recovered.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "child_process.h"
#include "disk_steps.h"
#include "journal_bytes.h"
#include "numbered_name.h"
#include "power_cut.h"
#include "table_kit_support.h"
#include "unwritable_file.h"
#include "platform/store/store.h"
#include "platform/store/table_journal.h"

namespace {

namespace fs = std::filesystem;

struct JournalTest : TableKitTest {
    std::string base() const { return dir.file("S"); }
    std::string journal() const { return dir.file("S.JNL"); }
    std::string log() const { return dir.file("S.WAL"); }

    void TearDown() override {
        end_table_set_work();
        set_table_write_hook(nullptr);
        TableKitTest::TearDown();
    }

    // S.CFG (only locked, never written), S.HOF with 30 names and its name index S.HNX.
    void make_set() {
        create_table(dir.file("S.CFG").c_str(), {{"NAME", 'C', 6}});
        close_table();
        TableHandle hof = make_people({}, "S.HOF");
        for (int n = 0; n < 30; ++n) append(numbered_name("P", 10100 + n), n);
        create_index(dir.file("S.HNX").c_str(), "NAME", false);
        select_table(hof);
        close_table();
        EXPECT_TRUE(take_errors().empty());
    }

    static void append(const std::string& name, double points) {
        go_record(0);
        replace_field(field_ref("NAME"), name.c_str());
        replace_field(field_ref("POINTS"), points);
        write_record(0);
    }

    // The change every test makes: 40 names appended through the name index
    // (its blocks split), and record 1 rewritten.
    static TableHandle change_the_set(const std::string& dir) {
        TableHandle hof = open_table_for_writing((dir + "/S.HOF").c_str());
        open_index_for_writing((dir + "/S.HNX").c_str());
        for (int n = 0; n < 40; ++n) append(numbered_name("N", 10500 - n), 1000 + n);
        go_record(1);
        replace_field(field_ref("POINTS"), 77.0);
        write_record(1);
        return hof;
    }

    int change_and_commit(const std::string& intent = "intent", const TableSetHooks& hooks = {}) {
        if (lock_table_set(base().c_str(), hooks) < 0 || begin_table_change(intent) < 0) return -1;
        change_the_set(dir.path());
        int r = commit_table_change();
        close_all_tables();
        unlock_table_set();
        return r;
    }

    // The set's lock taken and let go of by another program (a forked child,
    // which inherits this one's open log), as after a cut: the log's records
    // it holds then, or -1.
    int log_records_for_another_program(const TableSetHooks& hooks) {
        ChildProcess next([&](ChildSide&) {
            if (lock_table_set(base().c_str(), hooks) < 0) return -1;
            const auto n = static_cast<int>(table_set_log_records());
            unlock_table_set();
            return n;
        });
        return next.end().status;
    }

    // What lies at S.WAL when a change starts: nothing, or a log started
    // afresh by a checkpoint (spent), whose records of the generation before
    // are still in the file and must mean nothing.
    enum class Left { nothing, spent };
    Left left = Left::nothing;

    // A change run to its end, counting its steps: the set before and after it.
    std::map<std::string, Bytes> before, after;
    std::vector<std::string> step_names;
    void reference_run(Left l = Left::nothing) {
        if (before.empty()) {
            make_set();
            before = files();
        }
        left = l;
        put_back_the_old_set();
        count_disk_steps();
        ASSERT_EQ(change_and_commit(), 0);
        after = files();
        step_names = counted_disk_steps();
    }
    int total_steps() const { return static_cast<int>(step_names.size()); }
    void put_back_the_old_set() const {
        for (const auto& [name, bytes] : before) write_bytes(dir.file(name), bytes);
        fs::remove(journal());
        fs::remove(log());
        if (left == Left::spent) write_bytes(log(), spent_log());
    }
    // A log that held two changes (the one every test makes, twice) and was
    // checkpointed: its records are the generation before its header's.
    const Bytes& spent_log() const {
        static Bytes spent;
        static std::string made_in;
        if (made_in == dir.path()) return spent;
        for (int n = 0; n < 2; ++n) EXPECT_EQ(const_cast<JournalTest*>(this)->change_and_commit(), 0);
        EXPECT_EQ(lock_table_set(base().c_str(), {}), 0);
        EXPECT_EQ(table_set_log_records(), 2);
        EXPECT_EQ(checkpoint_table_set(), 0);
        EXPECT_EQ(table_set_log_records(), 0);
        unlock_table_set();
        spent = read_bytes(log());
        made_in = dir.path();
        for (const auto& [name, bytes] : before) write_bytes(dir.file(name), bytes);
        return spent;
    }
    static const char* named(Left l) { return l == Left::nothing ? "no log before" : "a checkpointed log before"; }

    // The set's files, the only ones its journal may name.
    static TableSetHooks the_set() {
        TableSetHooks hooks;
        hooks.files = {"S.CFG", "S.HOF", "S.HNX", "S.HPX"};
        return hooks;
    }

    // What the next taker does with an intent: the same change again.
    static std::string& replay_dir() {
        static std::string d;
        return d;
    }
    TableSetHooks replaying() const {
        replay_dir() = dir.path();
        TableSetHooks hooks = the_set();
        hooks.replay = [](const std::string& intent) {
            if (intent != "intent") return -1;
            change_the_set(replay_dir());
            return 0;
        };
        return hooks;
    }

    std::map<std::string, Bytes> files() const {
        std::map<std::string, Bytes> out;
        for (const char* name : {"S.CFG", "S.HOF", "S.HNX"}) out[name] = read_bytes(dir.file(name));
        return out;
    }

    // Every record reached through the name index exactly once, by its own key.
    void expect_index_whole() {
        ASSERT_GE(open_table(dir.file("S.HOF").c_str()), 0);
        ASSERT_GE(open_index(dir.file("S.HNX").c_str()), 0);
        std::vector<int> seen(static_cast<std::size_t>(record_count()) + 1, 0);
        std::string last;
        // From no record, a step back lands on the first entry (result 1).
        for (int r = skip_records(-1); r == 0 || r == 1; r = skip_records(1)) {
            ++seen[static_cast<std::size_t>(record_number())];
            EXPECT_LE(last, name_now());
            last = name_now();
        }
        for (std::size_t n = 1; n < seen.size(); ++n) EXPECT_EQ(seen[n], 1) << "record " << n;
        close_all_tables();
    }
};

using Files = std::map<std::string, Bytes>;

TEST_F(JournalTest, HeldWritesAreReadBackButReachTheFilesOnlyAtTheCommit) {
    make_set();
    Files before = files();
    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    ASSERT_EQ(begin_table_change(), 0);
    change_the_set(dir.path());
    EXPECT_EQ(record_count(), 70);
    EXPECT_EQ(d4seek("N10461"), 0);
    EXPECT_EQ(numeric_value(field_ref("POINTS")), 1039.0);
    EXPECT_EQ(files(), before) << "nothing written yet";

    ASSERT_EQ(commit_table_change(), 0);
    EXPECT_FALSE(table_set_unfinished(base().c_str()));
    Files after = files();
    EXPECT_NE(after["S.HOF"], before["S.HOF"]);
    EXPECT_GT(after["S.HNX"].size(), before["S.HNX"].size());
    EXPECT_EQ(after["S.HOF"].size(), 32 + 64 + 1 + 70 * 12 + 1u);
    close_all_tables();
    unlock_table_set();
    expect_index_whole();
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(JournalTest, AnAbandonedChangeLeavesTheFilesAndTheOpenTablesAsTheyWere) {
    make_set();
    Files before = files();
    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    ASSERT_EQ(begin_table_change(), 0);
    TableHandle hof = change_the_set(dir.path());
    EXPECT_GE(create_table(dir.file("NEW").c_str(), {{"A", 'C', 1}}), 0);
    close_table();
    abandon_table_change();
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(fs::exists(dir.file("NEW.DBF"))) << "a file the change made goes with it";
    select_table(hof);
    EXPECT_EQ(record_count(), 30) << "the open table is read afresh";
    EXPECT_EQ(d4seek("N10461"), 2) << "no such name";
    EXPECT_TRUE(take_errors().empty());
}

// A file a change makes (here an index made anew) comes into being only when
// the change commits, after its journal: reads in the change see it, the
// disk does not, and a dropped change leaves nothing.
struct MadeFileTest : JournalTest {
    std::string made() const { return dir.file("S.HPX"); }

    // The change: record 1's points rewritten, and the points index made.
    void begin_making_the_index() {
        ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
        ASSERT_EQ(begin_table_change(), 0);
        ASSERT_GE(open_table_for_writing(dir.file("S.HOF").c_str()), 0);
        go_record(1);
        replace_field(field_ref("POINTS"), 77.0);
        write_record(1);
        ASSERT_GE(create_index(made().c_str(), "POINTS", false), 0);
    }
    int make_the_index() {
        begin_making_the_index();
        int r = commit_table_change();
        close_all_tables();
        unlock_table_set();
        return r;
    }
    // The highest points through the points index, and whose record they are.
    static void expect_top(double points, int record) {
        EXPECT_EQ(go_bottom(), 0);
        EXPECT_EQ(numeric_value(field_ref("POINTS")), points);
        EXPECT_EQ(record_number(), record);
    }
};

TEST_F(MadeFileTest, IsReadBackInTheChangeAndReachesTheDiskOnlyAtTheCommit) {
    make_set();
    before = files();
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        ASSERT_NO_FATAL_FAILURE(begin_making_the_index());
        expect_top(77, 1);
        EXPECT_FALSE(fs::exists(made())) << "not on the disk while the change is held";
        // Opened again by its name, as any file of the set.
        close_all_tables();
        ASSERT_GE(open_table(dir.file("S.HOF").c_str()), 0);
        ASSERT_GE(open_index(made().c_str()), 0);
        expect_top(77, 1);
        if (!commit) {
            close_all_tables();
            abandon_table_change();
            unlock_table_set();
            EXPECT_FALSE(fs::exists(made()));
            EXPECT_EQ(files(), before);
            continue;
        }
        ASSERT_EQ(commit_table_change(), 0);
        EXPECT_TRUE(fs::exists(made()));
        // The index left open reads the file the commit made, once the lock reads it afresh.
        unlock_table_set();
        ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
        expect_top(77, 1);
        close_all_tables();
        unlock_table_set();
    }
    ASSERT_GE(open_table(dir.file("S.HOF").c_str()), 0);
    ASSERT_GE(open_index(made().c_str()), 0);
    expect_top(77, 1);
    EXPECT_TRUE(take_errors().empty());
}

// Killed, or failed, at every step of the commit, with no journal before and
// with a spent one: the old set without the new file, or the new set with
// it, once the next taker has recovered; a failed commit that says it left
// nothing leaves no file behind.
TEST_F(MadeFileTest, AKillOrAFailureAtAnyStepLeavesNoPartOfIt) {
    make_set();
    before = files();
    for (Left l : {Left::nothing, Left::spent}) {
        SCOPED_TRACE(named(l));
        left = l;
        put_back_the_old_set();
        fs::remove(made());
        count_disk_steps();
        ASSERT_EQ(make_the_index(), 0);
        stop_counting_disk_steps();
        after = files();
        const Bytes index = read_bytes(made());
        const std::vector<std::string> names = counted_disk_steps();
        ASSERT_NE(std::find(names.begin(), names.end(), "create S.HPX"), names.end());
        for (bool kill : {true, false}) {
            int old_sets = 0, new_sets = 0;
            for (int n = 1; n <= static_cast<int>(names.size()); ++n) {
                SCOPED_TRACE((kill ? "killed at step " : "failed at step ") + std::to_string(n) + ": " + names[n - 1]);
                put_back_the_old_set();
                fs::remove(made());
                if (kill) {
                    // not killed: the test counted its steps wrong
                    ASSERT_TRUE(run_killed_at_step(n, [&] { return make_the_index(); }).killed);
                } else {
                    count_disk_steps({n, false, 0});
                    const int made_it = make_the_index();  // 0: a write in place failed once and was done again
                    stop_counting_disk_steps();
                    take_errors();
                    EXPECT_TRUE(made_it == -1 || files() == after);
                    if (made_it == -1 && table_change_left() == ChangeLeft::nothing) {
                        EXPECT_FALSE(fs::exists(made())) << "a failed commit leaves no file behind";
                        EXPECT_EQ(files(), before);
                    }
                }
                ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
                unlock_table_set();
                EXPECT_FALSE(table_set_unfinished(base().c_str()));
                const bool is_new = files() == after && fs::exists(made()) && read_bytes(made()) == index;
                const bool is_old = files() == before && !fs::exists(made());
                EXPECT_TRUE(is_old || is_new);
                ++(is_new ? new_sets : old_sets);
            }
            std::cout << named(l) << (kill ? ", killed" : ", failed") << ": steps " << names.size() << ", old set "
                      << old_sets << ", new set " << new_sets << "\n";
        }
    }
    EXPECT_TRUE(take_errors().empty());
}

// A checkpoint syncs the set's folder only where a record made a file: the
// folder entry of a file a change made was never synced, and lasts only then.
TEST_F(MadeFileTest, ACheckpointSyncsTheFolderOnlyWhenARecordMadeAFile) {
    make_set();
    const auto checkpoint_syncs_folder = [&] {
        EXPECT_EQ(lock_table_set(base().c_str(), {}), 0);
        count_disk_steps();
        EXPECT_EQ(checkpoint_table_set(), 0);
        const std::vector<std::string> steps = counted_disk_steps();
        stop_counting_disk_steps();
        unlock_table_set();
        return std::any_of(steps.begin(), steps.end(), [](const std::string& n) { return n.rfind("sync folder", 0) == 0; });
    };
    ASSERT_EQ(change_and_commit(), 0);
    EXPECT_FALSE(checkpoint_syncs_folder());
    ASSERT_EQ(make_the_index(), 0);
    EXPECT_TRUE(checkpoint_syncs_folder());
    EXPECT_TRUE(take_errors().empty());
}

// Its name taken while the change was held (a file, or a link to a file
// elsewhere), or at the very moment the commit makes it: the commit is
// refused, nothing of the set changes, and what took the name is untouched.
TEST_F(MadeFileTest, ANameTakenMeanwhileIsRefusedAndLeftAsItIs) {
    make_set();
    before = files();
    const std::string elsewhere = dir.file("ELSEWHERE");
    static std::string planted_at;
    planted_at = made();
    const Bytes theirs{'t', 'h', 'e', 'i', 'r', 's'};
    static const Bytes* planted_bytes;
    planted_bytes = &theirs;
    const struct {
        const char* name;
        bool link;
        bool at_the_create_step;
    } cases[] = {{"a file", false, false}, {"a symbolic link", true, false}, {"a file, as the commit makes it", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(elsewhere, theirs);
        ASSERT_NO_FATAL_FAILURE(begin_making_the_index());
        if (c.link) fs::create_symlink(elsewhere, made());
        else if (!c.at_the_create_step) write_bytes(made(), theirs);
        if (c.at_the_create_step)
            set_table_write_hook([](const char* step, const std::string&) {
                if (std::string(step) == "create") write_bytes(planted_at, *planted_bytes);
                return true;
            });
        EXPECT_EQ(commit_table_change(), -1);
        set_table_write_hook(nullptr);
        close_all_tables();
        unlock_table_set();
        ASSERT_FALSE(reported_errors().empty());
        EXPECT_EQ(reported_errors()[0].details.back(), "File exists");
        take_errors();
        EXPECT_EQ(table_change_left(), ChangeLeft::nothing);
        EXPECT_FALSE(table_set_unfinished(base().c_str()));
        EXPECT_EQ(files(), before);
        EXPECT_EQ(fs::is_symlink(made()), c.link);
        EXPECT_EQ(read_bytes(made()), theirs);
        EXPECT_EQ(read_bytes(elsewhere), theirs);
        fs::remove(made());
    }
}

// The heart of it: a kill at every step of a commit. Whatever the step, the
// next taker of the lock finds the old set (killed before the record was
// written) or, writing the log's record again, the whole new one.
TEST_F(JournalTest, AKillAtAnyStepLeavesTheOldSetOrTheNewOne) {
  for (Left l : {Left::nothing, Left::spent}) {
    SCOPED_TRACE(named(l));
    reference_run(l);
    const int total = total_steps();
    int journal_in_place = 0;  // the step that writes the record (after the header of a new log)
    for (int i = 0; i < total && !journal_in_place; ++i)
        if (step_names[static_cast<std::size_t>(i)] == "sync S.WAL") journal_in_place = i;  // the record's write, just before
    ASSERT_GT(journal_in_place, 0);

    const TableSetHooks hooks = replaying();
    int old_sets = 0, new_sets = 0;
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n) + ": " + step_names[static_cast<std::size_t>(n - 1)]);
        put_back_the_old_set();
        // not killed: the test counted its steps wrong
        ASSERT_TRUE(run_killed_at_step(n, [&] { return change_and_commit(); }).killed);
        stop_counting_disk_steps();
        ASSERT_EQ(lock_table_set(base().c_str(), hooks), 0);
        unlock_table_set();
        EXPECT_FALSE(table_set_unfinished(base().c_str()));
        Files now = files();
        if (n <= journal_in_place) {
            EXPECT_EQ(now, before);
            ++old_sets;
        } else {
            EXPECT_EQ(now, after);
            ++new_sets;
        }
        expect_index_whole();
    }
    EXPECT_EQ(old_sets + new_sets, total);
    std::cout << named(l) << ": kill points: " << total << ", old set " << old_sets << ", new set " << new_sets << "\n";
  }
    EXPECT_TRUE(take_errors().empty());
}

// A write that fails (a full disk) at any step: the commit says so and what
// it left, and the set is the old one or, once the next taker has replayed
// the journal, the new one.
TEST_F(JournalTest, AFailedWriteAtAnyStepLeavesTheOldSetOrTheNewOne) {
  for (Left l : {Left::nothing, Left::spent}) {
    SCOPED_TRACE(named(l));
    reference_run(l);
    const TableSetHooks hooks = replaying();
    for (int n = 1; n <= total_steps(); ++n) {
        SCOPED_TRACE("failed at step " + std::to_string(n) + ": " + step_names[static_cast<std::size_t>(n - 1)]);
        put_back_the_old_set();
        count_disk_steps({n, false, 0});
        if (change_and_commit() == 0) {
            // A write in place that failed once was done again: the change is whole.
            EXPECT_EQ(files(), after);
            continue;
        }
        take_errors();
        // What the kit says the failure left is what the files show: nothing
        // at once; the change (or one that may be on the disk: here, where the
        // machine kept running, it is) once the next taker has read the log.
        const ChangeLeft said = table_change_left();
        EXPECT_FALSE(table_set_unfinished(base().c_str()));
        if (said == ChangeLeft::nothing) {
            EXPECT_EQ(files(), before);
        }
        ASSERT_EQ(lock_table_set(base().c_str(), hooks), 0);
        unlock_table_set();
        EXPECT_EQ(files(), said == ChangeLeft::nothing ? before : after);
        expect_index_whole();
    }
  }
    EXPECT_TRUE(take_errors().empty());
}

// After a commit that failed, the store makes no other change until the set
// is taken again: what the failure left is known only to the next taker.
TEST_F(JournalTest, AfterAFailedCommitNoChangeBeginsUntilTheSetIsTakenAgain) {
    make_set();
    before = files();
    ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
    ASSERT_EQ(begin_table_change(), 0);
    change_the_set(dir.path());
    set_table_write_hook([](const char* step, const std::string&) {
        errno = ENOSPC;
        return std::string(step) != "sync";
    });
    EXPECT_EQ(commit_table_change(), -1);
    set_table_write_hook(nullptr);
    close_all_tables();
    EXPECT_EQ(table_change_left(), ChangeLeft::nothing);
    EXPECT_EQ(take_errors(), std::vector<int>{160});
    EXPECT_EQ(begin_table_change(), -1) << "refused until the set is taken again";
    EXPECT_EQ(take_errors().size(), 1u);
    unlock_table_set();
    ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
    EXPECT_EQ(files(), before) << "the record was taken back";
    ASSERT_EQ(begin_table_change(), 0);
    change_the_set(dir.path());
    EXPECT_EQ(commit_table_change(), 0);
    close_all_tables();
    unlock_table_set();
    EXPECT_NE(files(), before);
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(JournalTest, AJournalCutShortIsRemovedAndNothingIsPutBack) {
    make_set();
    before = files();
    // The journal of an older version, whole: S.HOF's first 200 bytes as they were.
    const Bytes& hof = before["S.HOF"];
    const std::string journalled =
        journal_bytes("intent", {{"S.HOF", hof.size(), {{0, std::string(hof.begin(), hof.begin() + 200)}}}});
    const Bytes whole(journalled.begin(), journalled.end());

    Bytes flipped = whole;
    flipped[whole.size() / 2] ^= 1;
    const Bytes spoiled[] = {Bytes(whole.begin(), whole.end() - 1), Bytes(whole.begin(), whole.begin() + 12), Bytes{},
                             flipped};
    int replays = 0;
    static int* counter;
    counter = &replays;
    TableSetHooks hooks;
    hooks.replay = [](const std::string&) { return ++*counter, 0; };
    for (const Bytes& j : spoiled) {
        write_bytes(journal(), j);
        Files planted = files();
        for (auto& [name, bytes] : planted) write_bytes(dir.file(name), Bytes(bytes.size(), 0x55));  // not the old bytes
        ASSERT_EQ(lock_table_set(base().c_str(), hooks), 0);
        unlock_table_set();
        EXPECT_FALSE(fs::exists(journal()));
        for (const auto& [name, bytes] : planted) EXPECT_EQ(read_bytes(dir.file(name)), Bytes(bytes.size(), 0x55)) << name;
        put_back_the_old_set();
    }
    EXPECT_EQ(replays, 0);
    EXPECT_TRUE(take_errors().empty());
}

// ---- What others may leave at S.JNL.

// What lies at a path, to tell that it is left as it was: its kind, and a
// regular file's bytes.
std::string as_it_lies(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    std::string kind = std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_nlink);
    if (!S_ISREG(st.st_mode) || st.st_size > 4096) return kind;
    const Bytes bytes = read_bytes(path);
    return kind + " " + std::string(bytes.begin(), bytes.end());
}

// Whatever lies at the journal's name that cannot be the set's journal is
// refused with error 170, naming it and what to do, before any file is
// touched, and left as it is: never waited on, followed or written through,
// and never read whole, nor one that claims bytes it never stored (a sparse
// file: a journal is written whole and synced before anything changes). A
// file with a journal's head and nothing after it is one cut short by a
// crash, removed as always.
TEST_F(JournalTest, WhatCannotBeTheSetsJournalIsRefusedAndLeftUntouched) {
    make_set();
    before = files();
    const std::string notes = dir.file("notes.txt"), spent_like = dir.file("spent.txt");
    const Bytes notes_bytes(500, 'n');
    Bytes spent_bytes(500, 's');
    std::fill_n(spent_bytes.begin(), 8, 0);  // begins as a spent journal does
    write_bytes(notes, notes_bytes);
    write_bytes(spent_like, spent_bytes);
    const auto text = [](const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); };
    const auto planted = [&](const std::string& bytes) { return [&, bytes] { write_bytes(journal(), text(bytes)); }; };
    const std::uint64_t tib = std::uint64_t{1} << 40, eight_gib = std::uint64_t{1} << 33;
    const struct {
        const char* what;
        std::function<void()> plant;
        bool refused;  // else removed as a journal cut short
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal().c_str(), 0644), 0); }, true},
        {"a folder", [&] { fs::create_directory(journal()); }, true},
        {"a symbolic link to a journal",
         [&] {
             write_bytes(dir.file("elsewhere"), text(journal_bytes("", {{"S.HOF", 10, {{0, "XXXX"}}}})));
             fs::create_symlink(dir.file("elsewhere"), journal());
         },
         true},
        {"a hard link to a file that begins as a spent journal does", [&] { fs::create_hard_link(spent_like, journal()); }, true},
        {"a journal that cuts a file outside the set to nothing", planted(journal_bytes("", {{"notes.txt", 0, {}}})), true},
        {"a journal that removes a file outside the set", planted(journal_bytes("", {{"notes.txt", ~std::uint64_t{0}, {}}})),
         true},
        {"a journal that makes S.HOF 1 TiB", planted(journal_bytes("", {{"S.HOF", tib, {}}})), true},
        {"a journal that puts bytes at 8 GiB", planted(journal_bytes("", {{"S.HOF", 100, {{eight_gib, "XXXX"}}}})), true},
        {"a journal whose intent this program does not know", planted(journal_bytes("not ours", {})), true},
        {"text that is no journal", planted("my notes, saved under the wrong name\n"), true},
        {"2 GiB, sparse: a journal's first 8 bytes and nothing stored after",
         [&] {
             write_bytes(journal(), text("QUIZJNL1"));
             fs::resize_file(journal(), std::uintmax_t{2} << 30);
         },
         true},
        {"a journal's first 8 bytes and nothing after", planted("QUIZJNL1"), false},
    };
    long most_kib = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_back_the_old_set();
        c.plant();
        const std::string left_there = c.refused ? as_it_lies(journal()) : "";
        ChildProcess child([&](ChildSide&) {
            TableSetHooks hooks = replaying();
            hooks.journal_help = "Do this";
            const int r = change_and_commit("intent", hooks);
            const std::vector<TableError>& e = reported_errors();
            const bool refused = r == -1 && e.size() == 1 && e[0].number == 170 && e[0].details.front() == journal() &&
                                 e[0].details.back() == "Do this";
            const bool made = r == 0 && e.empty();
            for (const TableError& error : e)
                if (!refused) std::cerr << error.number << " " << error.details.back() << "\n";
            return refused ? 10 : made ? 11 : 12;
        });
        const ChildEnd end = child.end(std::chrono::seconds(20));  // a wait on the FIFO ends here
        ASSERT_GE(end.status, 0) << "it waited or crashed";
        EXPECT_EQ(end.status, c.refused ? 10 : 11) << "10: refused, 11: the change made";
        EXPECT_LT(end.most_memory_kib, 256 * 1024) << "kilobytes at the most";
        most_kib = std::max(most_kib, end.most_memory_kib);
        EXPECT_EQ(read_bytes(notes), notes_bytes);
        EXPECT_EQ(read_bytes(spent_like), spent_bytes);
        if (c.refused) {
            EXPECT_EQ(files(), before);
            EXPECT_EQ(as_it_lies(journal()), left_there);
        } else {
            EXPECT_FALSE(table_set_unfinished(base().c_str()));
            expect_index_whole();
        }
        fs::remove_all(journal());
    }
    std::cout << std::size(cases) << " things at S.JNL; the most memory taken: " << most_kib / 1024 << " MiB\n";
}

// A journal's or a log's record reaches the set's own file by the name the
// set finds for it, never by the record's spelling: beside S.HOF, "s.hof" is
// never written, cut, made or removed, whichever spelling the record gives.
TEST_F(JournalTest, AJournalOrALogReachesOnlyTheSetsOwnFileWhateverItsSpelling) {
    make_set();
    const std::string other = dir.file("s.hof");
    const Bytes other_bytes(600, 'o');
    const std::uint64_t made = ~std::uint64_t{0};
    using Plant = std::function<std::string(const std::string& spelling)>;
    const struct {
        const char* what;
        std::string at;
        Plant plant;
        std::int64_t size;  // of S.HOF after it; -1: removed
        bool writes;
    } cases[] = {
        {"a journal that writes", journal(), [](const std::string& n) { return journal_bytes("", {{n, 600, {{0, "PWNED!!!"}}}}); }, 600, true},
        {"a journal that truncates", journal(), [](const std::string& n) { return journal_bytes("", {{n, 8, {}}}); }, 8, false},
        {"a journal that removes", journal(), [&](const std::string& n) { return journal_bytes("", {{n, made, {}}}); }, -1, false},
        // A log gives a file that is no table whole 512-byte blocks only.
        {"a log that writes", log(), [](const std::string& n) { return log_header(7) + log_record(7, {{n, 600, 1024, {{0, "PWNED!!!"}}}}); }, 1024, true},
        {"a log that truncates", log(), [](const std::string& n) { return log_header(7) + log_record(7, {{n, 8, 512, {}}}); }, 512, false},
        {"a log that makes anew", log(), [&](const std::string& n) { return log_header(7) + log_record(7, {{n, made, 512, {{0, "PWNED!!!"}}}}); }, 512, true},
    };
    for (const auto& c : cases)
        for (const char* spelling : {"s.hof", "S.HOF", "S.hof"}) {
            SCOPED_TRACE(std::string(c.what) + " through " + spelling);
            write_bytes(other, other_bytes);
            write_bytes(dir.file("S.HOF"), Bytes(600, 'h'));
            const std::string planted = c.plant(spelling);
            write_bytes(c.at, Bytes(planted.begin(), planted.end()));
            ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
            unlock_table_set();
            fs::remove(log());
            EXPECT_EQ(read_bytes(other), other_bytes);
            EXPECT_FALSE(fs::exists(journal()));
            if (c.size < 0) {
                EXPECT_FALSE(fs::exists(dir.file("S.HOF")));
            } else {
                EXPECT_EQ(fs::file_size(dir.file("S.HOF")), static_cast<std::uintmax_t>(c.size));
            }
            if (c.writes) {
                EXPECT_EQ(read_bytes(dir.file("S.HOF"))[0], 'P');
            }
        }
    EXPECT_TRUE(take_errors().empty());
}

// However large a journal claims to be, what it never stored is refused at
// once: 12 GiB, sparse, whose three regions of 4 GiB each would otherwise be
// read through.
TEST_F(JournalTest, AHugeSparseJournalIsRefusedAtOnce) {
    make_set();
    std::string head = journal_bytes("", {{"S.HOF", 100, {}}});
    head.resize(head.size() - 8);  // no hash: the regions follow
    head[head.size() - 4] = 3;     // three of them, the first at 0 of 0xFFFFFFFF bytes
    head += std::string(8, '\0') + std::string(4, '\xff');
    write_bytes(journal(), Bytes(head.begin(), head.end()));
    fs::resize_file(journal(), std::uintmax_t{12} << 30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock_table_set(base().c_str(), the_set()), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(take_errors(), std::vector<int>{170});
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(fs::file_size(journal()), std::uintmax_t{12} << 30);
    std::cout << "a 12 GiB sparse journal refused in "
              << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
}

// What a log claims is bounded by what it holds and by what a table can be:
// a 12 GiB sparse log is refused at once; a real one whose record claims more
// than the file holds ends there (a torn tail), at once; a whole record that
// gives a file bytes past its size, or a size no table can have, is refused
// before any file is touched.
TEST_F(JournalTest, WhatALogClaimsIsBoundedAtOnce) {
    make_set();
    const Files set = files();
    const std::string head = log_header(1);
    const std::string huge_claim = log_record(1, {{"S.HOF", 100, 100, {{0, "x"}}}}, 0xFFFFFFFFFFull);
    const std::uint64_t hof = fs::file_size(dir.file("S.HOF")), hnx = fs::file_size(dir.file("S.HNX"));
    const Bytes hof_bytes = read_bytes(dir.file("S.HOF"));
    const std::uint64_t record = static_cast<unsigned char>(hof_bytes.at(10)) | static_cast<unsigned char>(hof_bytes.at(11)) << 8;
    const struct {
        const char* what;
        std::string bytes;
        std::uintmax_t sparse_size;  // 0: as written
        int result;
    } cases[] = {
        {"12 GiB, sparse", head + huge_claim.substr(0, 40), std::uintmax_t{12} << 30, -1},
        {"a hole in its last 64 KiB, as zeros it grew by may be kept", head, head.size() + 8192, 0},
        {"a hole before its last 64 KiB", head, head.size() + (256 << 10), -1},
        {"a record claiming a TiB in 1 MiB", head + huge_claim + std::string(1 << 20, 'z'), 0, 0},
        {"a region past the file's size", head + log_record(1, {{"S.HOF", 10, 4, {{0, "12345"}}}}), 0, -1},
        {"a region of 4 GiB", head + log_record(1, {{"S.HOF", 10, 0xFFFFFFFFull, {{0xFFFFFFF0ull, std::string(16, 'r')}}}}), 0, -1},
        {"a size past 4 GiB", head + log_record(1, {{"S.HOF", 10, 0x100000000ull, {}}}), 0, -1},
        // Sizes bounded by the set: a table's by its header, an index's by whole blocks, any by 1 GiB.
        {"a table at the size its header gives", head + log_record(1, {{"S.HOF", hof, hof, {}}}), 0, 0},
        {"a table one record past its header's count", head + log_record(1, {{"S.HOF", hof, hof + record, {}}}), 0, -1},
        {"a table of 4 GiB less a byte", head + log_record(1, {{"S.HOF", hof, 0xFFFFFFFFull, {}}}), 0, -1},
        {"an index at its size", head + log_record(1, {{"S.HNX", hnx, hnx, {}}}), 0, 0},
        {"an index with part of a block", head + log_record(1, {{"S.HNX", hnx, hnx + 100, {}}}), 0, -1},
        {"an index past 1 GiB in whole blocks", head + log_record(1, {{"S.HNX", hnx, (1ull << 30) + 512, {}}}), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(log(), Bytes(c.bytes.begin(), c.bytes.end()));
        if (c.sparse_size) fs::resize_file(log(), c.sparse_size);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lock_table_set(base().c_str(), the_set()), c.result);
        const auto took = std::chrono::steady_clock::now() - start;
        unlock_table_set();
        EXPECT_EQ(take_errors(), c.result < 0 ? std::vector<int>{170} : std::vector<int>{});
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_EQ(files(), set) << "no file touched";
        std::cout << c.what << ": " << (c.result < 0 ? "refused" : "ended") << " in "
                  << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
        fs::remove(log());
    }
}

// A log as the version before the mark left it (records from byte 24, no
// mark) is still read: a record of its generation is written again; one of an
// older generation (a log checkpointed as every program ends) is not; either
// way the log is rewritten in this layout, the program's end removes it, and
// the next change is made.
TEST_F(JournalTest, ALogWithoutAMarkIsWrittenAgainAndMadeAfresh) {
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "a record of its generation" : "a record of an older one");
        make_set();
        const Bytes hof = read_bytes(dir.file("S.HOF"));
        const std::string planted =
            unmarked_log_header(7) + log_record(live ? 7 : 6, {{"S.HOF", static_cast<std::uint64_t>(hof.size()),
                                                                static_cast<std::uint64_t>(hof.size()), {{12, "NEWBYTES"}}}});
        write_bytes(log(), Bytes(planted.begin(), planted.end()));
        ASSERT_TRUE(table_set_unfinished(base().c_str()));
        ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
        EXPECT_FALSE(table_set_unfinished(base().c_str()));
        const Bytes renewed = read_bytes(log());
        EXPECT_EQ(std::string(renewed.begin(), renewed.begin() + 8), "QUIZWAL2");
        unlock_table_set();
        EXPECT_EQ(remove_spent_table_journals(), 0);
        EXPECT_TRUE(take_errors().empty());
        const Bytes now = read_bytes(dir.file("S.HOF"));
        EXPECT_EQ(std::string(now.begin() + 12, now.begin() + 20), live ? "NEWBYTES" : std::string(hof.begin() + 12, hof.begin() + 20));
        EXPECT_FALSE(fs::exists(log())) << "checkpointed and removed as the program ends";
        write_bytes(dir.file("S.HOF"), hof);
        EXPECT_EQ(change_and_commit(""), 0);
        EXPECT_TRUE(take_errors().empty());
        expect_index_whole();
        fs::remove(log());
    }
}

// A set an older version left: its rollback journal (S.HOF's records as they
// were before a killed change spoiled them), or a first-layout log holding a
// record. The upgrade, cut by a power cut before any step (both models), is
// finished by the next program as a whole upgrade finishes it: the same
// files, and neither older format left.
TEST_F(JournalTest, AnUpgradeCutAtAnyStepIsFinishedByTheNextProgram) {
    make_set();
    const Files set = files();
    const Bytes& hof = set.at("S.HOF");
    const std::string records(hof.begin() + 97, hof.begin() + 200);
    struct Old {
        const char* what;
        std::string name, bytes;
    };
    const Old olds[] = {
        {"a rollback journal", "S.JNL", journal_bytes("", {{"S.HOF", hof.size(), {{97, records}}}})},
        {"a rollback journal whose change is carried out again", "S.JNL",
         journal_bytes("intent", {{"S.HOF", hof.size(), {{97, records}}}})},
        {"a first-layout log", "S.WAL",
         unmarked_log_header(7) + log_record(7, {{"S.HOF", hof.size(), hof.size(), {{12, "NEWBYTES"}}}})},
    };
    const TableSetHooks hooks = replaying();
    const auto upgrade = [&] {
        ASSERT_EQ(lock_table_set(base().c_str(), hooks), 0);
        unlock_table_set();
        ASSERT_EQ(remove_spent_table_journals(), 0);
        EXPECT_TRUE(take_errors().empty());
        EXPECT_FALSE(fs::exists(journal()) || fs::exists(log())) << "an older format left";
    };
    for (const Old& old : olds) {
        SCOPED_TRACE(old.what);
        Files planted = set;
        std::fill(planted["S.HOF"].begin() + 97, planted["S.HOF"].begin() + 200, 'X');  // what the journal puts back
        if (old.name == "S.WAL") planted = set;
        for (const auto& [name, bytes] : planted) write_bytes(dir.file(name), bytes);
        write_bytes(dir.file(old.name), Bytes(old.bytes.begin(), old.bytes.end()));
        const power_cut::Files start = power_cut::read_folder(dir.path());
        std::vector<DiskStep> steps;
        {
            power_cut::Recording recording;
            upgrade();
            steps = recording.steps();
        }
        const Files upgraded = files();
        EXPECT_EQ(old.name == "S.JNL", upgraded == set || old.bytes.find("intent") != std::string::npos);
        power_cut::Tally tally;
        const power_cut::Figures figures = power_cut::for_each_state(dir.path(), start, steps, [&](const power_cut::State& state) {
            tally.check(state, [&] {
                power_cut::write_state(dir.path(), state);
                upgrade();
                EXPECT_EQ(files(), upgraded);
            });
        }, power_cut::default_random_states, power_cut::CutPoints::every_step);
        tally.report(std::string("the upgrade from ") + old.what, figures);
        power_cut::write_folder(dir.path(), start);
    }
}

// A log with a second name (a hard link) is never read or written through:
// the set is refused, and the other name keeps its bytes.
TEST_F(JournalTest, TheLogIsNeverWrittenThroughAHardLink) {
    make_set();
    ASSERT_EQ(change_and_commit(""), 0);
    const std::string other = dir.file("OTHER");
    fs::create_hard_link(log(), other);
    const Bytes kept = read_bytes(other);
    before = files();
    EXPECT_EQ(change_and_commit(""), -1);
    EXPECT_EQ(take_errors(), std::vector<int>{170});
    EXPECT_EQ(read_bytes(other), kept);
    EXPECT_EQ(files(), before);
}

// What stops the set is moved aside as it lies, under the lock, only to a
// free name; the set then opens.
TEST_F(JournalTest, WhatStopsTheSetIsSetAsideToAFreeNameAndTheSetOpens) {
    make_set();
    ASSERT_EQ(::mkfifo(journal().c_str(), 0644), 0);
    const std::string taken = journal() + ".bad-1", free = journal() + ".bad-2";
    write_bytes(taken, Bytes(3, 't'));
    EXPECT_EQ(lock_table_set(base().c_str(), the_set()), -1);
    EXPECT_EQ(take_errors(), std::vector<int>{170});

    TableSetHooks leave = the_set();
    leave.leave_journal = true;
    ASSERT_EQ(lock_table_set(base().c_str(), leave), 0);
    EXPECT_EQ(set_aside_table_journal(taken), -1);
    EXPECT_EQ(take_errors(), std::vector<int>{160});
    EXPECT_EQ(read_bytes(taken), Bytes(3, 't'));
    EXPECT_EQ(set_aside_table_journal(free), 0);
    unlock_table_set();
    EXPECT_EQ(set_aside_table_journal(dir.file("ANY")), -1) << "only under the lock";
    EXPECT_EQ(take_errors(), std::vector<int>{160});

    EXPECT_TRUE(fs::is_fifo(free));
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal())));
    EXPECT_EQ(lock_table_set(base().c_str(), the_set()), 0);
    EXPECT_TRUE(take_errors().empty());
}

// The log a program leaves (here past its bound, which a game never
// checkpoints before its end) is checkpointed and removed as the program ends, unless
// another program holds the set's lock just then: there it stays, for the
// next to see to; one that may spend the syncs does so as it takes the lock.
TEST_F(JournalTest, TheLogIsCheckpointedWhenTheProgramEnds) {
    make_set();
    const auto past_bound = [&] {
        const table_journal::LogLook l = table_journal::look_log(log(), the_set().files);
        return l.records >= table_journal::log_bound_records || l.bytes >= table_journal::log_bound_bytes;
    };
    for (bool held_elsewhere : {true, false}) {
        SCOPED_TRACE(held_elsewhere ? "the lock held elsewhere" : "the lock free");
        ChildProcess child([&](ChildSide& side) {
            TableSetHooks later = the_set();
            later.checkpoint_now = false;
            do
                if (change_and_commit("", later) != 0) return 2;
            while (!past_bound());
            std::exit(side.ready() && side.wait_go() ? 0 : 1);  // as a program ends
        });
        ASSERT_TRUE(child.wait_ready()) << "the changes were not committed";
        EXPECT_TRUE(past_bound());
        int holder = ::open(dir.file("S.CFG").c_str(), O_RDONLY | O_CLOEXEC);
        if (held_elsewhere) {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        ASSERT_TRUE(child.go());
        const ChildEnd end = child.end();
        ::close(holder);
        ASSERT_EQ(end.status, 0);
        EXPECT_EQ(table_journal::look_log(log(), the_set().files).records > 0, held_elsewhere);
        EXPECT_EQ(fs::exists(log()), held_elsewhere) << "a set at rest has no log";
    }
    // Taken by a program that may spend the syncs, the log is checkpointed at once.
    ASSERT_EQ(change_and_commit(""), 0);
    EXPECT_EQ(table_journal::look_log(log(), the_set().files).records, 1);
    EXPECT_TRUE(take_errors().empty());
}

// A checkpoint whose sync fails (the tables' or the log's header's) keeps the
// log and says so, naming the sync; the next program writes the records again
// (the failed sync may have dropped the pages it was given) and checkpoints.
TEST_F(JournalTest, ACheckpointWhoseSyncFailsKeepsTheLogForTheNextProgram) {
    make_set();
    const auto table_writes = [] {
        const std::vector<std::string>& s = counted_disk_steps();
        return std::count_if(s.begin(), s.end(), [](const std::string& n) { return n.rfind("write S.H", 0) == 0; });
    };
    for (const char* failing : {"sync S.H", "sync S.WAL"}) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(change_and_commit("", the_set()), 0);
        const Files changed = files();
        count_disk_steps({0, false, EIO}, failing);
        EXPECT_EQ(remove_spent_table_journals(), -1);
        stop_counting_disk_steps();
        ASSERT_EQ(reported_errors().size(), 1u);
        const std::vector<std::string>& said = reported_errors()[0].details;
        EXPECT_NE(std::find(said.begin(), said.end(), "Sync"), said.end());
        EXPECT_EQ(said.back(), "S.WAL keeps the changes; the next program writes them again");
        take_errors();
        EXPECT_EQ(table_journal::look_log(log(), the_set().files).records, 1);

        count_disk_steps();  // the next program
        ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
        unlock_table_set();
        EXPECT_GT(table_writes(), 0) << "the records written again";
        EXPECT_EQ(remove_spent_table_journals(), 0);
        stop_counting_disk_steps();
        EXPECT_FALSE(fs::exists(log()));
        EXPECT_EQ(files(), changed);
    }
    EXPECT_TRUE(take_errors().empty());
}

// Only what was synced is trusted: every lock writes again every record since
// the last checkpoint but those the program wrote itself and knows the files
// hold, and none after the checkpoint. A change killed at any step is
// finished by the next program's lock (its record, once durable, is written
// again), and the set is the one before it or after it.
TEST_F(JournalTest, ALockWritesAgainEveryRecordSinceTheCheckpoint) {
    make_set();
    const auto writes_again = [&] {
        count_disk_steps();
        EXPECT_EQ(lock_table_set(base().c_str(), the_set()), 0);
        unlock_table_set();
        const std::vector<std::string>& s = counted_disk_steps();
        const auto n = std::count_if(s.begin(), s.end(), [](const std::string& n) { return n.rfind("write S.H", 0) == 0; });
        stop_counting_disk_steps();
        return n;
    };
    ASSERT_EQ(change_and_commit(), 0);
    EXPECT_EQ(writes_again(), 0) << "this program's own record, which it knows the files hold";
    {
        ChildProcess other([&](ChildSide&) { return writes_again() > 0 ? 0 : 1; });
        EXPECT_EQ(other.end().status, 0) << "another program (forked, with the log open) writes it again";
    }
    ASSERT_EQ(lock_table_set(base().c_str(), the_set()), 0);
    ASSERT_EQ(checkpoint_table_set(), 0);
    unlock_table_set();
    EXPECT_EQ(writes_again(), 0) << "after the checkpoint";

    const Files first = files();
    const Bytes checkpointed_log = read_bytes(log());
    count_disk_steps();
    ASSERT_EQ(change_and_commit(), 0);
    const std::vector<std::string> steps = counted_disk_steps();
    const Files second = files();
    ASSERT_EQ(remove_spent_table_journals(), 0);  // the program that made it ends
    int record_synced = 0;
    while (steps[static_cast<std::size_t>(record_synced)] != "sync S.WAL") ++record_synced;
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n) + ": " + steps[static_cast<std::size_t>(n - 1)]);
        for (const auto& [name, bytes] : first) write_bytes(dir.file(name), bytes);
        write_bytes(log(), checkpointed_log);
        ASSERT_TRUE(run_killed_at_step(n, [&] { return change_and_commit(); }).killed);
        writes_again();
        EXPECT_EQ(files(), n <= record_synced ? first : second);
        expect_index_whole();
    }
    EXPECT_TRUE(take_errors().empty());
}

// A disk may drop the writes that were never synced without a reboot, the
// files keeping their inodes (a USB stick pulled and put back): the log's
// durable record is written again at the next program's lock all the same.
TEST_F(JournalTest, TablesThatLostTheirUnsyncedWritesGetThemBackAtTheNextLock) {
    make_set();
    const Files before = files();
    const power_cut::Files folder_before = power_cut::read_folder(dir.path());
    std::vector<DiskStep> steps;
    {
        power_cut::Recording recording;
        ASSERT_EQ(change_and_commit(), 0);
        steps = recording.steps();
    }
    const Files after = files();
    ASSERT_NE(after, before);
    // Everything the change did but its writes to the tables: the log and its sync.
    std::vector<DiskStep> kept;
    for (const DiskStep& step : steps)
        if (step.kind != DiskStep::Kind::write || fs::path(step.path).filename() == "S.WAL") kept.push_back(step);
    const power_cut::Files cut = power_cut::replay(dir.path(), folder_before, kept);
    for (const auto& [name, bytes] : cut) write_bytes(dir.file(name), Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(log_records_for_another_program(the_set()), 1);
    EXPECT_EQ(files(), after);
    EXPECT_TRUE(take_errors().empty());
}

// The log grows ahead of its records in chunks of zeros, so that the next
// records are written over bytes the file has and their syncs change no size.
// The zeros end the log: after a cut that lost a record, the next record goes
// over them and the two read back in order; a log without zeros (as an
// earlier version left it) reads the same and grows at its next record.
TEST_F(JournalTest, TheLogGrowsAheadInZerosThatReadAsItsEnd) {
    make_set();
    TableSetHooks later = the_set();
    later.checkpoint_now = false;
    const auto log_look = [&] { return table_journal::look_log(log(), the_set().files); };
    constexpr std::uintmax_t chunk = 64 * 1024;

    ASSERT_EQ(change_and_commit("intent", later), 0);
    const std::uintmax_t grown = fs::file_size(log());
    const table_journal::LogLook one = log_look();
    EXPECT_EQ(one.records, 1);
    EXPECT_EQ(grown % chunk, 0u);
    EXPECT_LT(static_cast<std::uintmax_t>(one.bytes), grown);
    const Files first = files();
    const Bytes log_of_one = read_bytes(log());
    ASSERT_EQ(change_and_commit("intent", later), 0);
    EXPECT_EQ(fs::file_size(log()), grown) << "the second record grew the file";
    EXPECT_EQ(log_look().records, 2);
    const Files second = files();

    // A cut that kept the first record and the zeros, and lost the second.
    for (const auto& [name, bytes] : first) write_bytes(dir.file(name), bytes);
    write_bytes(log(), log_of_one);
    EXPECT_EQ(log_records_for_another_program(later), 1);
    EXPECT_EQ(files(), first);
    ASSERT_EQ(change_and_commit("intent", later), 0);
    EXPECT_EQ(log_look().records, 2);
    // Both written again in order by the next lock: the set after the second.
    for (const auto& [name, bytes] : before) write_bytes(dir.file(name), bytes);
    EXPECT_EQ(log_records_for_another_program(later), 2);
    EXPECT_EQ(files(), second);

    fs::resize_file(log(), static_cast<std::uintmax_t>(log_look().bytes));
    EXPECT_EQ(log_look().records, 2);
    ASSERT_EQ(change_and_commit("intent", later), 0);
    EXPECT_EQ(log_look().records, 3);
    EXPECT_EQ(fs::file_size(log()) % chunk, 0u);
    EXPECT_TRUE(take_errors().empty());
}

// What the kit keeps of the files (records read, index blocks, the headers)
// is read afresh when the lock is taken: another program may have changed them.
TEST_F(JournalTest, TakingTheLockForgetsWhatWasReadBefore) {
    make_set();
    TableHandle hof = open_table(dir.file("S.HOF").c_str());
    open_index(dir.file("S.HNX").c_str());
    ASSERT_EQ(d4seek("P10105"), 0);
    EXPECT_EQ(numeric_value(field_ref("POINTS")), 5.0);
    // Another program rewrites P10105's points and appends N10500.
    ChildProcess other([&](ChildSide&) {
        close_all_tables();
        int r = lock_table_set(base().c_str(), {}) == 0 && begin_table_change() == 0 ? 0 : 1;
        TableHandle t = open_table_for_writing(dir.file("S.HOF").c_str());
        open_index_for_writing(dir.file("S.HNX").c_str());
        d4seek("P10105");
        replace_field(field_ref("POINTS"), 55.0);
        write_record(record_number());
        append("N10500", 1);
        select_table(t);
        close_table();
        return r == 0 && commit_table_change() == 0 ? 0 : 1;
    });
    ASSERT_EQ(other.end().status, 0);

    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    select_table(hof);
    EXPECT_EQ(record_count(), 31);
    ASSERT_EQ(d4seek("P10105"), 0);
    EXPECT_EQ(numeric_value(field_ref("POINTS")), 55.0);
    EXPECT_EQ(d4seek("N10500"), 0);
    EXPECT_EQ(record_number(), 31);
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(JournalTest, TheLockWaitsForItsHolderAndSaysSoAfterASecond) {
    make_set();
    int holder = ::open(dir.file("S.CFG").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The holder lets go 1.3 s into the wait, on the machine's clock.
    const std::int64_t start = machine.now_us();
    machine.at(start + 1'300'000, [holder] { ::close(holder); });
    static int told;
    told = 0;
    TableSetHooks hooks;
    hooks.waiting = [] { ++told; };
    EXPECT_EQ(lock_table_set(base().c_str(), hooks), 0);
    const std::int64_t waited = machine.now_us() - start;
    EXPECT_GE(waited, 1'300'000);
    EXPECT_LT(waited, 2'500'000);
    EXPECT_EQ(told, 1);
    unlock_table_set();
    // Without a holder it is taken at once, and nobody is told.
    told = 0;
    const std::int64_t again = machine.now_us();
    EXPECT_EQ(lock_table_set(base().c_str(), hooks), 0);
    EXPECT_EQ(machine.now_us(), again);
    EXPECT_EQ(told, 0);
}

TEST_F(JournalTest, WritingIsRefusedUpFrontWhereItCouldNotBeDone) {
    make_set();
    DbfImage counted;
    counted.fields = {{"NAME", 'C', 6}, {"POINTS", 'N', 5}};
    counted.records = {" ANN       5", " BOB       7"};
    counted.count_override = 1;
    write_bytes(dir.file("UNCOUNT.DBF"), counted.bytes());
    EXPECT_LT(open_table_for_writing(dir.file("UNCOUNT").c_str()), 0);
    EXPECT_GE(open_table(dir.file("UNCOUNT").c_str()), 0) << "reading it is fine";
    EXPECT_EQ(take_errors(), std::vector<int>{230});
    EXPECT_EQ(write_record(0), -1);
    EXPECT_EQ(take_errors(), std::vector<int>{230});
    close_all_tables();

    // Never written through a symbolic link.
    fs::create_symlink(dir.file("S.HOF"), dir.file("LINK.DBF"));
    EXPECT_LT(open_table_for_writing(dir.file("LINK").c_str()), 0);
    EXPECT_EQ(take_errors(), std::vector<int>{120});
    EXPECT_GE(open_table(dir.file("LINK").c_str()), 0) << "reading through it is fine";
    close_all_tables();
}

TEST_F(JournalTest, AnUnwritableIndexIsRefusedForWriting) {
    make_set();
    {
        UnwritableFile index(dir.file("S.HNX"));
        if (!index.ok()) GTEST_SKIP() << "no way to make a file unwritable here";
        ASSERT_GE(open_table_for_writing(dir.file("S.HOF").c_str()), 0);
        EXPECT_LT(open_index_for_writing(dir.file("S.HNX").c_str()), 0);
        EXPECT_GE(open_index(dir.file("S.HNX").c_str()), 0) << "reading it is fine";
        EXPECT_EQ(take_errors(), std::vector<int>{120});
        close_all_tables();
    }
}

TEST_F(JournalTest, ATableInAFolderThatCannotTakeTheJournalIsRefusedForWriting) {
    make_set();
    {
        UnwritableFile folder(dir.path());
        ASSERT_TRUE(folder.ok());
        EXPECT_LT(open_table_for_writing(dir.file("S.HOF").c_str()), 0);
    }
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 120);
    EXPECT_EQ(reported_errors()[0].details.back(), "Its folder cannot be written");
}

}  // namespace
