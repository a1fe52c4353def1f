// quizmake's writing commands cut by a power failure at every sync: each
// command runs once with the table kit's steps recorded, the files are rebuilt
// as a cut could leave them (tests/support/power_cut.h), and the next
// quizmake must find the set as it was or as the command leaves it, every
// table sound, every earlier player once in both indexes of the hall of fame.
// Once the command's change is durable (its record in the set's log synced,
// or for new the journal of its placement spent), the set as it was is a
// made change lost.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "command_table.h"
#include "disk_steps.h"
#include "formats/files.h"
#include "game_fixture.h"
#include "hall_of_fame_files.h"
#include "base/messages.h"
#include "numbered_name.h"
#include "outside_readers.h"
#include "platform/tables/table_kit.h"
#include "power_cut.h"
#include "platform/store/store.h"
#include "set/set_name.h"

namespace {

namespace fs = std::filesystem;
using power_cut::Files;

std::string said;     // by the last quizmake, on standard error
std::string printed;  // by the last quizmake, on standard output

// One run of the program: the command, and what the program does as it ends.
int quizmake_program(const std::vector<std::string>& args) {
    std::ostringstream out;
    testing::internal::CaptureStderr();
    int status = quizmake_main(args, out);
    said = testing::internal::GetCapturedStderr();
    printed = out.str();
    remove_spent_table_journals();
    return status;
}

// A table's bytes without the date of its last change (new files are dated when they are built).
std::string undated(const std::string& name, std::string bytes) {
    const bool index = name.ends_with(".HPX") || name.ends_with(".HNX");
    if (!index && bytes.size() > 3) bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// The editor, played by a script: it renames one question of the listing and drops another.
const char* const editing_script =
    "sed -e 's/Question number 7?/Question number seven?/' -e '/Question number 13?/d' \"$1\" > \"$1.new\" &&"
    " cat \"$1.new\" > \"$1\" && rm \"$1.new\"\n";

struct QuizmakePowerCutTest : ::testing::Test {
    TempDir dir{power_cut::scratch_parent()};    // the set's folder: nothing else lies in it
    TempDir aside{power_cut::scratch_parent()};  // the input files, the editor and what export writes
    std::string base = dir.file("CUT");
    FileSet set, fresh;
    std::vector<std::string> earlier;  // the players of the hall of fame before any command
    bool outside = outside_readers_missing().empty();
    int outside_reads = 0;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(set_from_argument(base, set, error));
        ASSERT_TRUE(set_from_argument(dir.file("FRESH"), fresh, error));
        ASSERT_EQ(quizmake_program({"new", base}), 0);
        // Questions in every category, so that the import writes all six tables.
        std::string csv = "category,question,a,b,c,d,correct\n";
        for (int i = 0; i < 60; ++i)
            csv += std::to_string(i % 6 + 1) + ",Question number " + std::to_string(i) + "?,a,b,c,d,C\n";
        ASSERT_TRUE(write_file(aside.file("many.csv"), csv));
        ASSERT_TRUE(write_file(aside.file("editor.sh"), editing_script));
        // Earlier players in the hall of fame, from a game written aside.
        GameFiles side;
        for (int n = 0; n < 30; ++n) {
            side.champions.push_back({numbered_name("P", 10100 + n), 10.0 * n, static_cast<double>(n % 4), 1});
            earlier.push_back(side.champions.back().name);
        }
        write_game_files(aside.path(), "SIDE", side);
        for (const char* ext : {".HOF", ".HPX", ".HNX"})
            fs::copy_file(aside.file(std::string("SIDE") + ext), base + ext, fs::copy_options::overwrite_existing);
        setenv("VISUAL", ("sh " + aside.file("editor.sh")).c_str(), 1);
        setenv("TMPDIR", aside.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VISUAL");
        unsetenv("TMPDIR");
        close_all_tables();
    }

    // The ten files of a set as a folder holds them (undated for new, whose files are made anew).
    static Files set_files(const Files& folder, const FileSet& s, bool dated) {
        Files files;
        for (const std::string& path : s.all_files()) {
            const std::string name = fs::path(path).filename().string();
            if (auto it = folder.find(name); it != folder.end()) files[name] = dated ? it->second : undated(name, it->second);
        }
        return files;
    }

    // The header of table counts `by` records more (negative: fewer) than it does.
    static void recount(const std::string& table, int by) {
        std::string bytes;
        ASSERT_TRUE(read_file(table, bytes));
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(bytes.at(4 + i));
        n = static_cast<std::uint32_t>(static_cast<std::int64_t>(n) + by);
        for (int i = 0; i < 4; ++i) bytes.at(4 + i) = static_cast<char>(n >> 8 * i & 0xFF);
        ASSERT_TRUE(write_file(table, bytes));
    }
    // What reindex mends: the last three players were added after the indexes were built.
    void leave_three_players_unindexed() {
        ASSERT_NO_FATAL_FAILURE(recount(set.hof_file_name, -3));
        ASSERT_EQ(quizmake_program({"reindex", base}), 0);
        ASSERT_NO_FATAL_FAILURE(recount(set.hof_file_name, 3));
    }
    // What repair mends: three players and three questions behind their tables' counts.
    void uncount_some_records() {
        ASSERT_NO_FATAL_FAILURE(recount(set.hof_file_name, -3));
        ASSERT_EQ(quizmake_program({"reindex", base}), 0);
        ASSERT_NO_FATAL_FAILURE(recount(set.question_file_names[2], -3));
    }

    // Every table and index of the set sound, every record of its hall of
    // fame once in both indexes, each of players once in the hall; for a
    // sample, the outside software agreeing.
    void expect_set_sound(const FileSet& s, const std::vector<std::string>& players, bool sample) {
        std::vector<TableError> errors;
        std::vector<std::string> by_points;
        std::vector<HallOfFameRecord> hall;
        {
            CollectTableErrors collect(errors);
            use_game_files(dir.path(), fs::path(s.base_name).filename().string());
            for (const std::string& q : s.question_file_names) expect_table_file_sound(q);
            expect_game_files_sound();
            by_points = hall_of_fame_names_by_points();
            hall = hall_of_fame_records();
            close_all_tables();
        }
        for (const TableError& e : errors) ADD_FAILURE() << describe(e);
        for (const std::string& p : players)
            EXPECT_EQ(std::count(by_points.begin(), by_points.end(), p), 1) << p << " in the points index";
        if (!outside || !sample) return;
        OutsideSet o{{s.cfg_file_name, s.hof_file_name}, s.hof_file_name, s.hpx_file_name, s.hnx_file_name};
        for (const std::string& q : s.question_file_names) o.tables.push_back(q);
        ++outside_reads;
        expect_outside_software_reads(o, hall, players);
    }

    // Runs the command from the folder as it is, with no journal and with a
    // spent one before it, and leaves the folder as the command leaves it.
    void cut_through(const std::string& name, const FileSet& s, const std::vector<std::string>& args, bool dated,
                     bool sound_before) {
        const Files start = power_cut::read_folder(dir.path());
        Files after;
        for (bool spent : {false, true}) {
            Files before = start;
            if (spent) before[fs::path(s.base_name).filename().string() + ".JNL"] = power_cut::spent_journal();
            power_cut::write_folder(dir.path(), before);
            after = cut_from(name + (spent ? ", a spent journal before" : ""), s, args, dated, sound_before, before);
        }
        power_cut::write_folder(dir.path(), after);
    }

    // Runs the command under the recorder from before and then every state a
    // cut could leave, each followed by the next quizmake: export, which
    // first finishes what was left; where no set was, new again, which makes
    // the set or finds the whole of it (status 1), never a part in its way.
    // dated: whether the set's files keep their dates (not for new's).
    // sound_before: whether the set before the command passes the checks.
    // Returns the folder as the command left it.
    Files cut_from(const std::string& name, const FileSet& s, const std::vector<std::string>& args, bool dated,
                   bool sound_before, const Files& before) {
        SCOPED_TRACE(name);
        std::vector<DiskStep> steps;
        {
            power_cut::Recording recording;
            EXPECT_EQ(quizmake_program(args), 0) << said;
            steps = recording.steps();
        }
        const Files after = power_cut::read_folder(dir.path());
        EXPECT_EQ(power_cut::replay(dir.path(), before, steps), after) << "the record does not match what the run did";
        const Files old_set = set_files(before, s, dated), new_set = set_files(after, s, dated);
        EXPECT_EQ(new_set.size(), 10u);
        // new's hall of fame is empty; every other command keeps the players.
        const std::vector<std::string> players = dated ? earlier : std::vector<std::string>{};
        expect_set_sound(s, players, true);

        // Every command is one change made through the set's log (new's,
        // the new files' whole bytes, before they are moved in).
        auto changes_made = [&](int done) { return power_cut::log_commits(steps, done, s.base_name + ".WAL"); };
        const int commits = changes_made(static_cast<int>(steps.size()));
        EXPECT_EQ(commits, 1) << "changes made durable by the run";
        power_cut::Tally tally;
        int old_states = 0, new_states = 0;
        const power_cut::Figures figures = power_cut::for_each_state(dir.path(), before, steps, [&](const power_cut::State& state) {
            tally.check(state, [&] {
                power_cut::write_state(dir.path(), state);
                const bool made_anew = old_set.empty();
                const int status = quizmake_program(made_anew ? std::vector<std::string>{"new", s.base_name}
                                                              : std::vector<std::string>{"export", s.base_name, "-o", aside.file("out.csv")});
                EXPECT_FALSE(table_set_unfinished(s.base_name.c_str()));
                const Files now = set_files(power_cut::read_folder(dir.path()), s, dated);
                const bool is_new = now == new_set && status == (made_anew ? 1 : 0);
                const bool is_old = made_anew ? now == new_set && status == 0 : now == old_set && status == 0;
                EXPECT_TRUE(is_old || is_new) << "neither the set as it was nor as the command leaves it (status " << status << "):\n" << said;
                const int made = changes_made(state.done);
                if (is_old && !is_new && made > 0)
                    ADD_FAILURE() << "the set as it was, with " << made << " of the command's " << commits
                                  << " changes durable (status " << status << ")";
                if (is_new || made_anew || sound_before)
                    expect_set_sound(s, is_new || made_anew ? players : earlier, tally.checked() % 40 == 0);
                ++(is_new ? new_states : old_states);
            });
        });
        tally.report("quizmake " + name, figures);
        std::printf("quizmake %s: %d left the set as it was, %d as the command leaves it (%d changes made)\n",
                    name.c_str(), old_states, new_states, commits);
        return after;
    }
};

TEST_F(QuizmakePowerCutTest, EveryCommandLeavesTheSetAsItWasOrAsTheCommandLeavesIt) {
    cut_through("import", set, {"import", base, aside.file("many.csv")}, true, true);
    cut_through("set", set, {"set", base, "TITLE=Questions after the cut", "CAT2=Rivers", "CSOUND1=880"}, true, true);
    cut_through("edit", set, {"edit", base, "2"}, true, true);
    cut_through("delete", set, {"delete", base, "3", "1-2"}, true, true);
    ASSERT_NO_FATAL_FAILURE(leave_three_players_unindexed());
    cut_through("reindex", set, {"reindex", base}, true, false);
    // An index that is missing is made by the change that rebuilds it.
    fs::remove(set.hnx_file_name);
    cut_through("reindex, the name index missing", set, {"reindex", base}, true, false);
    ASSERT_NO_FATAL_FAILURE(uncount_some_records());
    cut_through("repair", set, {"repair", base}, true, false);
    ASSERT_NO_FATAL_FAILURE(uncount_some_records());
    fs::remove(set.hpx_file_name);
    cut_through("repair, the points index missing", set, {"repair", base}, true, false);
    // A label that moves when code page 437 becomes 850 (¢ is 0x9B, then 0xBD).
    ASSERT_EQ(quizmake_program({"set", base, "CAT4=\xC2\xA2" "ents"}), 0);
    cut_through("convert", set, {"convert", "--code-page", "850", base}, true, true);
    cut_through("new --force", set, {"new", "--force", base}, false, true);
    cut_through("new", fresh, {"new", fresh.base_name}, false, true);
    if (!note_outside_readers_missing("quizmake's changes"))
        std::printf("quizmake: %d sets read by dbfread and XBase::ndx\n", outside_reads);
}

// An import killed at its write to the last question table leaves a change to
// finish; the next quizmake's recovery is itself cut before each of its
// steps, and the quizmake after it must find what a whole recovery finds.
TEST_F(QuizmakePowerCutTest, ARecoveryCutShortIsFinishedByTheNext) {
    const std::vector<std::string> import{"import", base, aside.file("many.csv")};
    const std::vector<std::string> next{"export", base, "-o", aside.file("out.csv")};
    ASSERT_TRUE(run_killed_at_step("write CUT6.DBF", [&] { return quizmake_program(import); }, true).killed);
    ASSERT_TRUE(table_set_log_holds_changes(base.c_str()));  // the import, durable in the log only
    const Files killed = power_cut::read_folder(dir.path());
    ASSERT_EQ(quizmake_program(next), 0) << said;
    const Files recovered = set_files(power_cut::read_folder(dir.path()), set, true);
    power_cut::write_folder(dir.path(), killed);

    std::vector<DiskStep> steps;
    {
        power_cut::Recording recording;
        EXPECT_EQ(quizmake_program(next), 0) << said;
        steps = recording.steps();
    }
    power_cut::Tally tally;
    const power_cut::Figures figures = power_cut::for_each_state(dir.path(), killed, steps, [&](const power_cut::State& state) {
        tally.check(state, [&] {
            power_cut::write_state(dir.path(), state);
            EXPECT_EQ(quizmake_program(next), 0) << said;
            EXPECT_FALSE(table_set_unfinished(base.c_str()) || table_set_log_holds_changes(base.c_str()));
            EXPECT_TRUE(set_files(power_cut::read_folder(dir.path()), set, true) == recovered)
                << "the set is not as a whole recovery leaves it";
            expect_set_sound(set, earlier, tally.checked() % 20 == 0);
        });
    }, power_cut::default_random_states, power_cut::CutPoints::every_step);
    tally.report("quizmake recovery of a killed import, cut before each step", figures);
    note_outside_readers_missing("quizmake's recovery");
}

// Another program (python-dbf, say) appends a question to a table while the
// set's log holds an import its tables may lack: the table as it was before
// the import, or with the import written but not yet checkpointed. Nothing
// of ours writes over the append: check and the next lock name the table and
// keep the log, a reading command warns, and once the log is set aside the append is there.
TEST_F(QuizmakePowerCutTest, AnotherProgramsAppendAfterACutIsNeverWrittenOver) {
    const std::string table = set.question_file_names[0];
    std::string twelve = "category,question,a,b,c,d,correct\n";
    for (int i = 0; i < 12; ++i) twelve += "1,Asked before number " + std::to_string(i) + "?,a,b,c,d,B\n";
    ASSERT_TRUE(write_file(aside.file("twelve.csv"), twelve));
    ASSERT_EQ(quizmake_program({"import", base, aside.file("twelve.csv")}), 0) << said;
    for (const char* cut : {"write CUT1.DBF", "sync CUT1.DBF"}) {
        SCOPED_TRACE(cut);
        const Files start = power_cut::read_folder(dir.path());
        ASSERT_TRUE(run_killed_at_step(cut, [&] { return quizmake_program({"import", base, aside.file("many.csv")}); }, true)
                        .killed);
        ASSERT_TRUE(table_set_log_holds_changes(base.c_str()));
        // As python-dbf appends: the record where the end-of-file mark was,
        // the mark after it, the header's count one more.
        std::string bytes;
        ASSERT_TRUE(read_file(table, bytes));
        auto field = [&](std::size_t at, int width) {
            std::uint32_t v = 0;
            for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
            return v;
        };
        const std::uint32_t count = field(4, 4), header = field(8, 2), length = field(10, 2);
        const std::size_t end = header + std::size_t{count} * length;
        std::string appended = bytes.substr(0, end) + bytes.substr(end - length, length) + '\x1A';
        for (int i = 0; i < 4; ++i) appended.at(4 + i) = static_cast<char>((count + 1) >> 8 * i & 0xFF);
        ASSERT_TRUE(write_file(table, appended));

        // check names the table; a reading command warns that the log cannot
        // be used and shows the tables as they stand.
        const struct {
            std::vector<std::string> args;
            int status;
            const char* says;
        } commands[] = {{{"check", base}, 1, "CUT1.DBF was changed by another program after CUT.WAL"},
                        {{"export", base, "-o", aside.file("out.csv")}, 0, "CUT.WAL cannot be used as the set's log"}};
        for (const auto& [args, status, says] : commands) {
            EXPECT_EQ(quizmake_program(args), status) << args[0];
            EXPECT_NE((printed + said).find(says), std::string::npos) << args[0] << " said:\n" << printed << said;
            std::string now;
            ASSERT_TRUE(read_file(table, now));
            EXPECT_TRUE(now == appended) << args[0] << " wrote over the append";
            EXPECT_TRUE(table_set_log_holds_changes(base.c_str())) << args[0];
        }
        EXPECT_EQ(quizmake_program({"repair", "--set-aside-journal", base}), 0) << said;
        EXPECT_EQ(quizmake_program({"export", base, "-o", aside.file("out.csv")}), 0) << said;
        std::string now;
        ASSERT_TRUE(read_file(table, now));
        EXPECT_TRUE(now == appended) << "the append is gone once the log is set aside";
        power_cut::write_folder(dir.path(), start);
    }
}

}  // namespace
