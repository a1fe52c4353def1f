// The power-cut simulation's model of the file system (tests/support/power_cut.h),
// on small records written by hand, and the kit's recorder on a real run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "platform/tables/table_kit.h"
#include "power_cut.h"
#include "program_state.h"
#include "temp_dir.h"

namespace {

using Kind = DiskStep::Kind;

// Every state a cut leaves, each as "NAME=bytes" pairs.
std::set<std::string> states_of(const TempDir& dir, const power_cut::Files& before, std::vector<DiskStep> steps) {
    // The steps are written with bare names, so each path and rename target is pointed into the
    // temporary folder first; taking the steps by value leaves the caller's list unchanged.
    for (DiskStep& s : steps) {
        s.path = dir.file(s.path);
        if (!s.to.empty()) s.to = dir.file(s.to);
    }
    std::set<std::string> seen;
    // The callback runs once per state a cut could leave, and the set drops repeats, so the caller
    // compares exactly which outcomes are possible, not how often each arises.
    power_cut::for_each_state(dir.path(), before, steps, [&](const power_cut::State& state) {
        std::string text;
        // Files are joined in the order the state holds them, so "X= Y=" also checks entry order;
        // a state with no files gives the empty string.
        for (const auto& [name, bytes] : state.files) text += (text.empty() ? "" : " ") + name + "=" + bytes;
        seen.insert(text);
    });
    return seen;
}

// A write carries an offset and bytes; step() builds every other kind with offset 0 and no bytes,
// so a truncate, which needs its new size in the offset, is built by hand.
DiskStep write(const std::string& name, std::int64_t offset, const std::string& bytes) { return {Kind::write, name, {}, offset, bytes}; }
DiskStep step(Kind kind, const std::string& name, const std::string& to = {}) { return {kind, name, to, 0, {}}; }

TEST(PowerCutModel, KeepsWhatWasSyncedAndEntriesInOrder) {
    TempDir dir;
    const struct {
        const char* what;
        power_cut::Files before;
        std::vector<DiskStep> steps;
        std::set<std::string> states;
    } cases[] = {
        {"an unsynced write may be lost under a name that is kept",
         {{"A", "old"}},
         {write("A", 0, "new"), step(Kind::rename, "A", "B")},
         {"A=old", "A=new", "B=old", "B=new"}},
        {"a synced write is never lost, a rename without a folder sync may be",
         {{"A", "old"}},
         {write("A", 0, "new"), step(Kind::sync, "A"), step(Kind::rename, "A", "B")},
         {"A=old", "A=new", "B=new"}},
        {"a name made durable by its folder's sync keeps the bytes synced before",
         {},
         {step(Kind::create, "N"), write("N", 0, "x"), step(Kind::sync, "N"), step(Kind::sync_folder, "."),
          write("N", 0, "y")},
         {"", "N=", "N=x", "N=y"}},
        {"entries are kept in the order they were made",
         {},
         {step(Kind::create, "X"), step(Kind::create, "Y")},
         {"", "X=", "X= Y="}},
        {"a removal synced is never undone",
         {{"A", "a"}, {"B", "b"}},
         {step(Kind::remove, "A"), step(Kind::sync_folder, "."), step(Kind::remove, "B")},
         {"A=a B=b", "B=b", ""}},
        {"a change of size is lost or kept like a write",
         {{"A", "abcdef"}},
         {{Kind::truncate, "A", {}, 2, {}}, write("A", 4, "z")},
         {"A=abcdef", "A=ab", "A=abcdzf", "A=ab\\0\\0z"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> want;
        for (std::string s : c.states) {
            // "\0" in the table is two characters, a backslash and a zero, turned here into one
            // real NUL byte: truncating "abcdef" to 2 and then writing "z" at offset 4 leaves
            // bytes 2 and 3 as zeros, "ab\0\0z".
            for (std::size_t at; (at = s.find("\\0")) != std::string::npos;) s.replace(at, 2, 1, '\0');
            want.insert(s);
        }
        EXPECT_EQ(states_of(dir, c.before, c.steps), want) << c.what;
    }
}

TEST(PowerCutModel, TearsAWriteAtSectors) {
    TempDir dir;
    // 1024 bytes are two 512-byte sectors, so besides all old and all new the model must offer
    // both mixes, old then new and new then old.
    const std::string a(1024, 'a'), b(1024, 'b');
    const std::set<std::string> states = states_of(dir, {{"A", a}}, {write("A", 0, b)});
    // Each of the four contents must turn up exactly once; the check after this loop starts at
    // offset 2 to skip the "A=" prefix.
    for (const std::string& s : {a, b, b.substr(0, 512) + a.substr(512), a.substr(0, 512) + b.substr(512)})
        EXPECT_EQ(states.count("A=" + s), 1u) << s.substr(0, 1) << " then " << s.substr(512, 1);
    // Each sector all old or all new.
    for (const std::string& s : states)
        for (std::size_t at = 2; at < s.size(); at += 512)
            EXPECT_TRUE(s.substr(at, 512) == a.substr(0, 512) || s.substr(at, 512) == b.substr(0, 512)) << at;
}

// What the kit's recorder saw of a run, replayed, is what the run left.
TEST(PowerCutModel, TheKitsRecordOfARunReplaysToWhatItLeft) {
    reset_program_state();
    TempDir dir;
    std::vector<DiskStep> steps;
    {
        // The recording is scoped so its steps are taken before it ends, covering only what the
        // kit did on the disk inside this block.
        power_cut::Recording recording;
        for (const char* name : {"ONE", "TWO"}) {
            // Two tables of two records each, with a name index beside each, so four files are
            // left in the folder.
            ASSERT_GE(create_table(dir.file(name).c_str(), {{"NAME", 'C', 6}, {"POINTS", 'N', 5}}), 0);
            for (const char* who : {"ANNA", "BOB"}) {
                go_record(0);
                replace_field(field_ref("NAME"), who);
                replace_field(field_ref("POINTS"), 120);
                ASSERT_EQ(write_record(0), 0);
            }
            ASSERT_GE(create_index(dir.file(std::string(name) + "X").c_str(), "NAME", false), 0);
        }
        ASSERT_EQ(close_all_tables(), 0);
        steps = recording.steps();
    }
    const power_cut::Files left = power_cut::read_folder(dir.path());
    EXPECT_EQ(left.size(), 4u);
    // Replaying every recorded step from an empty folder must rebuild exactly the files the run
    // left.
    EXPECT_EQ(power_cut::replay(dir.path(), {}, steps), left);
    // Nothing was synced: a cut at the end may leave no file at all.
    bool none = false;
    // Nothing was synced, so at least one state must hold no file at all.
    power_cut::for_each_state(dir.path(), {}, steps, [&](const power_cut::State& s) { none = none || s.files.empty(); });
    EXPECT_TRUE(none);
}

// Every state is given twice: after a new boot, whose files are made anew,
// and in the same boot, whose disk dropped the writes under the same inodes.
TEST(PowerCutModel, GivesEachStateAfterANewBootAndInTheSameBoot) {
    TempDir dir;
    const std::vector<DiskStep> steps = {write(dir.file("A"), 0, "new")};
    std::vector<power_cut::Restart> restarts;
    std::vector<bool> same_inode;
    power_cut::for_each_state(dir.path(), {{"A", "old"}}, steps, [&](const power_cut::State& state) {
        // The folder is reset to "A=old" before each state, so comparing inodes shows whether
        // write_state reused the file or made it anew.
        power_cut::write_folder(dir.path(), {{"A", "old"}});
        struct stat before {}, after {};
        ::stat(dir.file("A").c_str(), &before);
        power_cut::write_state(dir.path(), state);
        ::stat(dir.file("A").c_str(), &after);
        restarts.push_back(state.restart);
        same_inode.push_back(before.st_ino == after.st_ino);
    });
    // Two contents, old and new, each given after a new boot and then in the same boot, make four
    // states in alternating order.
    ASSERT_EQ(restarts.size(), 4u) << "the old bytes and the new, each twice";
    for (std::size_t i = 0; i < restarts.size(); ++i) {
        EXPECT_EQ(restarts[i], i % 2 ? power_cut::Restart::same_boot : power_cut::Restart::new_boot);
        // The inode is kept exactly when the restart is in the same boot.
        EXPECT_EQ(same_inode[i], restarts[i] == power_cut::Restart::same_boot);
    }
}

}  // namespace
