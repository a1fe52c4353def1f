// The end of a game, two ends in a row, and the recovery of one a kill cut
// short, cut by a power failure: the run is recorded once, the files rebuilt
// as a cut could leave them (tests/support/power_cut.h), and the next program
// to open the set must find the old results or all the new ones, the files
// sound and every earlier player once in both indexes of the hall of fame.
// Once a change's sync of the set's log has returned, the change is made:
// a cut after it must find the new results, never the old.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/game_tables.h"
#include "data/player.h"
#include "disk_steps.h"
#include "game_fixture.h"
#include "game_program.h"
#include "game_screen_fixture.h"
#include "game_script.h"
#include "hall_of_fame_files.h"
#include "numbered_name.h"
#include "outside_readers.h"
#include "power_cut.h"
#include "platform/store/store.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::vector<HallOfFameRecord> records;
    std::array<double, 6> pointers{};
    bool operator==(const Outcome&) const = default;
};

// Results a cut may leave, named, until `refused_from` changes are durable
// in the set's log: from then on they would be a made change lost.
struct Accepted {
    std::string name;
    Outcome outcome;
    int refused_from = std::numeric_limits<int>::max();
};

struct EndOfGamePowerCutTest : ::testing::Test {
    ScriptedMachine idle;  // in place between the games, each of which has its own
    TempDir dir{power_cut::scratch_parent()};
    GameFiles files;
    std::vector<std::string> earlier;
    int outside_reads = 0;

    void SetUp() override {
        reset_program_state();
        // 47 earlier players in name order: the name index's right-hand leaf
        // is full, so storing ZOE splits it.
        for (int n = 0; n < 47; ++n) {
            files.champions.push_back({numbered_name("P", 10100 + n), 10.0 * n, 1, 1});
            earlier.push_back(files.champions.back().name);
        }
        write_game_files(dir.path(), "QUIZ", files);
    }
    void TearDown() override {
        set_table_write_hook(nullptr);
        close_all_tables();
    }

    std::string base() const { return dir.file("QUIZ"); }

    // The whole program, on a machine of its own, for one player who answers
    // the first category's next question (C is right for its first, D for its
    // second), scores 100 and quits: a new player (ZOE) or one the hall of
    // fame knows (P10105).
    int play(const char* player, char answer = 'C') {
        ScriptedMachine m;
        reset_for_play();
        GameScript script{m};
        m.keys(std::string("1\r") + player + "\rn\r");
        script.answered_turn(1, answer, 0);
        script.quit();
        testing::internal::CaptureStdout();  // the banner
        int status = run_game_program(base(), dir.file("quiz"));
        testing::internal::GetCapturedStdout();
        install_machine(&idle);
        return status;
    }

    // What the next program finds once it has taken the set's lock (which
    // finishes what was left), checked: sound files, every record once in
    // both indexes, every earlier player once; for a sample, the outside software too.
    Outcome next_open(bool sample) {
        TableErrorLog log;
        use_game_files(dir.path(), "QUIZ");
        EXPECT_EQ(lock_table_set(game.file_set.base_name.c_str(), game_set_hooks(game.file_set.base_name, nullptr)), 0);
        unlock_table_set();
        remove_spent_table_journals();
        EXPECT_FALSE(table_set_unfinished(game.file_set.base_name.c_str()));
        expect_game_files_sound();
        const std::vector<std::string> names = hall_of_fame_names_by_points();
        for (const std::string& p : earlier)
            EXPECT_EQ(std::count(names.begin(), names.end(), p), 1) << p << " in the points index";
        Outcome now{hall_of_fame_records(), saved_question_pointers()};
        close_all_tables();
        for (const TableError& e : log.errors) ADD_FAILURE() << "error " << e.number << " " << e.text;
        if (sample && outside_readers_missing().empty()) {
            OutsideSet set{{dir.file("QUIZ.CFG"), dir.file("QUIZ.HOF")}, dir.file("QUIZ.HOF"), dir.file("QUIZ.HPX"),
                           dir.file("QUIZ.HNX")};
            for (int c = 1; c <= 6; ++c) set.tables.push_back(dir.file("QUIZ" + std::to_string(c) + ".DBF"));
            ++outside_reads;
            expect_outside_software_reads(set, now.records, earlier);
        }
        return now;
    }

    // The outside software reads the set as the last program left it, with no
    // program of ours opening it first: the tables are written in place.
    void expect_outside_reads_as_left(const Outcome& now) {
        if (!outside_readers_missing().empty()) return;
        OutsideSet set{{dir.file("QUIZ.CFG"), dir.file("QUIZ.HOF")}, dir.file("QUIZ.HOF"), dir.file("QUIZ.HPX"),
                       dir.file("QUIZ.HNX")};
        for (int c = 1; c <= 6; ++c) set.tables.push_back(dir.file("QUIZ" + std::to_string(c) + ".DBF"));
        ++outside_reads;
        expect_outside_software_reads(set, now.records, earlier);
    }

    // Every state a cut during run() leaves, each opened by the next program,
    // which must find one of the outcomes accepted (in the order the run
    // passes them) that the log's syncs before the cut have not refused; the
    // figures say how many states left each.
    void cut_through(const std::string& name, const std::function<void()>& run, const std::vector<Accepted>& accepted,
                     power_cut::CutPoints points = power_cut::CutPoints::syncs) {
        SCOPED_TRACE(name);
        const power_cut::Files before = power_cut::read_folder(dir.path());
        std::vector<DiskStep> steps;
        {
            power_cut::Recording recording;
            run();
            steps = recording.steps();
        }
        ASSERT_EQ(power_cut::replay(dir.path(), before, steps), power_cut::read_folder(dir.path()))
            << "the record does not match what the run did";
        // Each outcome refused is refused by a change of the run: none is
        // left uncounted, or the refusals would mean nothing.
        const long refusing = std::count_if(accepted.begin(), accepted.end(), [](const Accepted& a) {
            return a.refused_from != std::numeric_limits<int>::max();
        });
        EXPECT_EQ(power_cut::log_commits(steps, static_cast<int>(steps.size()), dir.file("QUIZ.WAL")), refusing)
            << "changes made durable by the log's syncs";
        power_cut::Tally tally;
        std::vector<int> left(accepted.size());
        const power_cut::Figures figures = power_cut::for_each_state(dir.path(), before, steps, [&](const power_cut::State& state) {
            tally.check(state, [&] {
                power_cut::write_state(dir.path(), state);
                const Outcome now = next_open(tally.checked() % 40 == 0);
                auto found = std::find_if(accepted.begin(), accepted.end(), [&](const Accepted& a) { return a.outcome == now; });
                const int made = power_cut::log_commits(steps, state.done, dir.file("QUIZ.WAL"));
                if (found == accepted.end()) ADD_FAILURE() << "results that are none of those accepted";
                else if (made >= found->refused_from)
                    ADD_FAILURE() << found->name << " found, with " << made << " changes durable in the log";
                else ++left[static_cast<std::size_t>(found - accepted.begin())];
            });
        }, power_cut::default_random_states, points);
        tally.report(name, figures);
        std::string figures_left;
        for (std::size_t i = 0; i < accepted.size(); ++i)
            figures_left += (i ? ", " : "") + std::to_string(left[i]) + " left " + accepted[i].name;
        std::printf("%s: %s\n", name.c_str(), figures_left.c_str());
    }

    // The results of a game as the next program finds them, from the set as
    // it is now, which is left as the game left it. The outside software
    // reads them before any program of ours opens the set again.
    Outcome reference_game(const char* player, char answer = 'C') {
        EXPECT_EQ(play(player, answer), 0);
        const power_cut::Files left = power_cut::read_folder(dir.path());
        Outcome after = next_open(false);
        power_cut::write_folder(dir.path(), left);
        expect_outside_reads_as_left(after);
        return after;
    }
};

TEST_F(EndOfGamePowerCutTest, TheEndOfAGameKeepsTheOldResultsOrAllTheNewOnes) {
    const power_cut::Files start = power_cut::read_folder(dir.path());
    const Outcome before = next_open(true);
    for (const char* player : {"zoe", "p10105"}) {
        const Outcome after = reference_game(player);
        ASSERT_NE(after, before);
        for (bool spent : {false, true}) {
            power_cut::Files from = start;
            if (spent) from["QUIZ.JNL"] = power_cut::spent_journal();
            power_cut::write_folder(dir.path(), from);
            const std::string name = std::string("end of a game, ") + (player[0] == 'z' ? "a new player" : "a known player") +
                                     (spent ? ", a spent journal before" : "");
            cut_through(name, [&] { EXPECT_EQ(play(player), 0); }, {{"the old results", before, 1}, {"all the new ones", after}});
        }
        power_cut::write_folder(dir.path(), start);
    }
    if (!note_outside_readers_missing("end of a game"))
        std::printf("end of a game: %d sets read by dbfread and XBase::ndx\n", outside_reads);
}

// Two games end one after the other, the second's change made while the
// first's may still be only in the log: a cut leaves no results, the first
// game's, or both games', never the second's without the first's.
TEST_F(EndOfGamePowerCutTest, TwoEndsInARowKeepTheirOrder) {
    const Outcome before = next_open(true);
    const power_cut::Files start = power_cut::read_folder(dir.path());
    const Outcome first = reference_game("zoe");
    const Outcome both = reference_game("p10105", 'D');
    ASSERT_NE(both, first);
    power_cut::write_folder(dir.path(), start);
    cut_through("two ends of a game in a row", [&] {
        EXPECT_EQ(play("zoe"), 0);
        EXPECT_EQ(play("p10105", 'D'), 0);
    }, {{"the old results", before, 1}, {"the first game's", first, 2}, {"both games'", both}});
    note_outside_readers_missing("two ends in a row");
}

// Three players' results stored one after another under the set's lock, as
// the end of a game stores them, with nothing between them (the log holds
// each change), then the program's end, which checkpoints what the log
// holds: the files synced, the log started afresh. A cut leaves the results
// of some first changes, never a later one without those before it.
TEST_F(EndOfGamePowerCutTest, AProgramsEndCheckpointsEveryChangeInOrder) {
    const char* const players[] = {"ZOE", "P10105", "YVES"};
    auto store_one = [&](const char* name) {
        Player p;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        p.points = 100;
        p.correct = 1;
        TableErrorLog log;
        use_game_files(dir.path(), "QUIZ");
        const std::string intent = end_of_game_intent(game.file_set, {}, &p, 1);
        ASSERT_EQ(lock_table_set(game.file_set.base_name.c_str(), game_set_hooks(game.file_set.base_name, nullptr)), 0);
        {
            TableChange change(intent);
            EXPECT_TRUE(change.ok() && replay_end_of_game(game.file_set.base_name, intent) == 0 && change.commit() == 0);
        }
        unlock_table_set();
        EXPECT_TRUE(log.errors.empty());
    };
    // The results up to the nth change are refused once change n + 1 is durable.
    std::vector<Accepted> accepted{{"no new results", next_open(true), 1}};
    const power_cut::Files start = power_cut::read_folder(dir.path());
    for (const char* name : players) {
        store_one(name);
        const int n = static_cast<int>(accepted.size());
        accepted.push_back({std::string("the results up to ") + name + "'s", next_open(false), n + 1});
    }
    accepted.back().refused_from = std::numeric_limits<int>::max();
    power_cut::write_folder(dir.path(), start);
    cut_through("three changes and the program's end", [&] {
        for (const char* name : players) store_one(name);
        remove_spent_table_journals();
    }, accepted);
    note_outside_readers_missing("three changes and the program's end");
}

// A game killed as it wrote its results leaves its change to finish; the
// recovery that finishes it is itself cut before each of its steps, and the
// next program must still store the results.
TEST_F(EndOfGamePowerCutTest, ARecoveryCutShortIsRecoveredInTurn) {
    const power_cut::Files start = power_cut::read_folder(dir.path());
    const Outcome after = reference_game("zoe");
    power_cut::write_folder(dir.path(), start);
    // Killed at its first write to the hall of fame's table.
    ASSERT_TRUE(run_killed_at_step("write QUIZ.HOF", [&] {
                    play("zoe");
                    return 3;
                }).killed);
    ASSERT_TRUE(table_set_log_holds_changes(base().c_str()));  // the results, durable in the log
    cut_through("recovery, cut before each step", [&] {
        TableErrorLog log;
        use_game_files(dir.path(), "QUIZ");
        EXPECT_EQ(lock_table_set(game.file_set.base_name.c_str(), game_set_hooks(game.file_set.base_name, nullptr)), 0);
        unlock_table_set();
        remove_spent_table_journals();
        EXPECT_TRUE(log.errors.empty());
    }, {{"all the new ones", after}}, power_cut::CutPoints::every_step);
    note_outside_readers_missing("recovery");
}

}  // namespace
