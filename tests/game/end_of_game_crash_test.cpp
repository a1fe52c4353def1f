// The end of a whole game killed at every step that touches the disk, failed
// at every step by a full disk or an I/O error, and two games ending on one
// set at the same moment: the files stay sound, every earlier player stays
// reachable once, and a game's results are stored whole or not at all (whole
// whenever its journal was in place). After each kill, the files are read by
// xBase software this project did not write as well.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "numbered_name.h"
#include "data/game_tables.h"
#include "game/set_hold.h"
#include "disk_steps.h"
#include "game_fixture.h"
#include "game_program.h"
#include "game_screen_fixture.h"
#include "game_script.h"
#include "hall_of_fame_files.h"
#include "outside_readers.h"
#include "platform/store/store.h"

namespace {

namespace fs = std::filesystem;

// Keeps the last error page it was asked to show, and tells once when the
// line that says the game waits for the set's lock shows.
struct PageKeepingMachine : ScriptedMachine {
    std::string page;
    std::function<void()> on_waiting_line;
    void show_screen() override {
        ScriptedMachine::show_screen();
        if (screen_cols_text(1, 10, 22) == "Error Number:") page = screen_rows_trimmed(0, 24);
        if (on_waiting_line && screen_cols_text(2, 18, 57).find("Waiting for the tables to be free.") != std::string::npos)
            std::exchange(on_waiting_line, nullptr)();
    }
};

struct Outcome {
    std::vector<HallOfFameRecord> records;
    std::array<double, 6> pointers{};
    bool operator==(const Outcome&) const = default;
};

struct EndOfGameCrashTest : ::testing::Test {
    ScriptedMachine idle;  // in place between the games, each of which has its own
    TempDir dir;
    GameFiles files;
    int outside_reads = 0, outside_rejects = 0;  // sets read by the outside software, and rejected

    void SetUp() override {
        reset_program_state();
        // 47 earlier players in name order: the name index's right-hand leaf
        // is full, so storing ZOE splits it.
        for (int n = 0; n < 47; ++n) files.champions.push_back({numbered_name("P", 10100 + n), 10.0 * n, 1, 1});
    }
    void TearDown() override {
        set_table_write_hook(nullptr);
        close_all_tables();
    }

    std::string base() const { return (dir.path() / "QUIZ").string(); }

    void write_set() {
        write_game_files(dir.path(), "QUIZ", files);
        fs::remove(dir.path() / "QUIZ.JNL");
        fs::remove(dir.path() / "QUIZ.WAL");
    }

    // The first question's right answer in category c, and a wrong one.
    char right(int c) const { return files.questions[c - 1][0].correct[0]; }
    char wrong(int c) const { return right(c) == 'A' ? 'b' : 'a'; }

    std::string last_page;  // the last error page the program showed

    // Runs the whole program on the set as it is, on a machine of its own;
    // the exit status. ZOE scores 100 and misses; P10105 scores 90 and quits.
    // They play three categories from `first` on, moving each one's pointer by one.
    int play(const std::function<void(PageKeepingMachine&)>& prepare = {}, int first = 1) {
        PageKeepingMachine m;
        reset_for_play();
        GameScript script{m};
        m.keys("2\rzoe\rp10105\rn\r");
        script.answered_turn(first, right(first), 0);
        script.answered_turn(first + 1, wrong(first + 1), 10);
        script.after_miss(keys::ch(' '));
        script.answered_turn(first + 2, right(first + 2), 10);
        script.quit();
        if (prepare) prepare(m);
        testing::internal::CaptureStdout();  // the banner
        int status = run_game_program(base(), (dir.path() / "quiz").string());
        testing::internal::GetCapturedStdout();
        last_page = m.page;
        install_machine(&idle);
        return status;
    }

    // The next start-up, as far as the set is made ready: the line where the
    // message window stands, a second in.
    std::string next_start_line() {
        ScriptedMachine m;
        reset_for_play();
        use_game_files(dir.path(), "QUIZ");
        std::string line;
        m.at(hundredths(100), [&] { line = screen_cols_text(2, 18, 57); });
        kit_screen_setup();
        prepare_game_set();
        install_machine(&idle);
        return line;
    }

    std::map<std::string, std::string> set_bytes() const {
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("QUIZ", 0) != 0 || name == "QUIZ.JNL" || name == "QUIZ.WAL") continue;
            std::ifstream in(e.path(), std::ios::binary);
            bytes[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return bytes;
    }

    // Plays in a child process killed before disk step kill_at; true when it was.
    bool play_killed_at(int kill_at) {
        return run_killed_at_step(kill_at, [&] { return play(); }).killed;
    }

    // What the next program to open the set finds, after it has finished what
    // the killed one left.
    Outcome next_open() {
        TableErrorLog log;
        use_game_files(dir.path(), "QUIZ");
        EXPECT_EQ(lock_table_set(game.file_set.base_name.c_str(), game_set_hooks(game.file_set.base_name, nullptr)), 0);
        unlock_table_set();
        EXPECT_FALSE(table_set_unfinished(game.file_set.base_name.c_str()));
        expect_game_files_sound();
        hall_of_fame_names_by_points();
        Outcome now{hall_of_fame_records(), saved_question_pointers()};
        for (const TableError& e : log.errors) ADD_FAILURE() << "error " << e.number << " " << e.text;
        expect_outside_software_reads_set(now);
        return now;
    }

    // Only now, after the lock above: a journal a kill left is put back by our
    // next open, and the outside software knows nothing of journals.
    void expect_outside_software_reads_set(const Outcome& now) {
        if (!outside_readers_missing().empty()) return;
        OutsideSet set;
        auto file = [&](const std::string& name) { return (dir.path() / name).string(); };
        set.tables = {file("QUIZ.CFG"), file("QUIZ.HOF")};
        for (int c = 1; c <= 6; ++c) set.tables.push_back(file("QUIZ" + std::to_string(c) + ".DBF"));
        set.hof = file("QUIZ.HOF");
        set.hpx = file("QUIZ.HPX");
        set.hnx = file("QUIZ.HNX");
        std::vector<std::string> earlier;
        for (const FixtureChampion& c : files.champions) earlier.push_back(c.name);
        ++outside_reads;
        if (!expect_outside_software_reads(set, now.records, earlier)) ++outside_rejects;
    }

    // What the outside software made of the sets, for the test's output; a
    // note when it is missing (the kit's own checks have run all the same).
    void report_outside_reads(const char* test) {
        if (note_outside_readers_missing(test)) return;
        std::printf("%s: %d sets read by dbfread and XBase::ndx, %d rejected or wrong\n", test, outside_reads,
                    outside_rejects);
    }

    // The outcome of a game that was not killed, and the names of its disk steps.
    Outcome reference(std::vector<std::string>& step_names) {
        write_set();
        count_disk_steps();
        EXPECT_EQ(play(), 0);
        stop_counting_disk_steps();
        step_names = counted_disk_steps();
        return next_open();
    }
};

TEST_F(EndOfGameCrashTest, AKillAtAnyStepLeavesTheOldResultsOrAllTheNewOnes) {
    write_set();
    use_game_files(dir.path(), "QUIZ");
    const Outcome before{hall_of_fame_records(), saved_question_pointers()};
    const auto name_index_size = fs::file_size(dir.path() / "QUIZ.HNX");
    std::vector<std::string> names;
    const Outcome after = reference(names);
    EXPECT_EQ(fs::file_size(dir.path() / "QUIZ.HNX"), name_index_size + 512) << "a block was split";
    ASSERT_EQ(after.records.size(), 48u);
    EXPECT_EQ(after.records[5], (HallOfFameRecord{"P10105", 140, 2, 1}));
    EXPECT_EQ(after.records[47], (HallOfFameRecord{"ZOE   ", 100, 1, 1}));
    int journal_in_place = 0;
    for (std::size_t i = 0; i < names.size() && !journal_in_place; ++i)
        if (names[i] == "sync QUIZ.WAL") journal_in_place = static_cast<int>(i);  // the record's write, just before
    ASSERT_GT(journal_in_place, 0);

    int old_results = 0, new_results = 0;
    for (int n = 1; n <= static_cast<int>(names.size()); ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n) + ": " + names[static_cast<std::size_t>(n - 1)]);
        write_set();
        ASSERT_TRUE(play_killed_at(n));
        Outcome now = next_open();
        EXPECT_EQ(now, n <= journal_in_place ? before : after);
        ++(now == before ? old_results : new_results);
    }
    std::printf("end of a game: %zu kill points, %d left the old results, %d all the new ones\n", names.size(),
                old_results, new_results);
    report_outside_reads("end of a game (with the reference game)");
}

// A full disk, or an I/O error, at each step of the end of the game in turn
// (the checkpoint's as the program ends, after the champions, among them):
// the error page names the cause and what became of the results, and the
// program ends with status 1. Before the journal is durable nothing is
// stored, byte for byte; after, the next start stores the results and says so.
TEST_F(EndOfGameCrashTest, AFailedStepAtTheEndSaysWhyAndLosesNothingTheJournalHeld) {
    write_set();
    const auto before = set_bytes();
    std::vector<std::string> names;
    const Outcome after = reference(names);
    // Start-up makes the log, its name made durable by its folder's sync; the
    // end's record is durable with the log's first sync.
    std::size_t started = 0, journal_durable = 0;
    for (std::size_t i = 0; i < names.size() && !started; ++i)
        if (names[i].rfind("sync folder", 0) == 0) started = i + 1;
    for (std::size_t i = started; i < names.size() && !journal_durable; ++i)
        if (names[i] == "sync QUIZ.WAL") journal_durable = i + 1;
    ASSERT_GT(started, 0u);
    ASSERT_GT(journal_durable, started);
    for (std::size_t i = 0; i + 1 < started; ++i)
        EXPECT_NE(names[i].find("QUIZ.WAL"), std::string::npos) << "start-up writes nothing but the log: " << names[i];
    const std::string not_stored = "The results of this game were not stored.";
    const std::string stored_later = "The results of this game will be stored at the next start.";
    const std::string stored_now = " The last game's results were stored.";

    int lost = 0, kept = 0;
    for (std::size_t n = 1; n <= names.size(); ++n) {
        for (int error : {ENOSPC, EIO}) {
            SCOPED_TRACE("step " + std::to_string(n) + ": " + names[n - 1] + " fails with " + std::strerror(error));
            write_set();
            count_disk_steps({static_cast<int>(n), false, error});
            const int status = play([](ScriptedMachine& m) { m.key(keys::enter); });  // the key the page waits for
            stop_counting_disk_steps();
            if (status == 0) {
                // A write in place that failed and was tried again: the results stand.
                EXPECT_EQ(next_open(), after);
                ++kept;
                continue;
            }
            if (last_page.find("QUIZ.WAL keeps the changes; the next program writes them again") != std::string::npos) {
                // The step was the checkpoint's as the game ended, after the champions: the
                // results stand, and the log keeps them for the next program.
                if (names[n - 1].rfind("sync ", 0) == 0) {
                    EXPECT_NE(last_page.find("\n          Sync\n"), std::string::npos) << last_page;
                }
                EXPECT_EQ(next_open(), after);
                ++kept;
                continue;
            }
            EXPECT_NE(last_page.find(std::string("\n          ") + std::strerror(error) + "\n"), std::string::npos) << last_page;
            if (n <= started) {
                // The game is not begun: nothing was played, nothing stored.
                EXPECT_EQ(last_page.find("results"), std::string::npos) << last_page;
                EXPECT_EQ(set_bytes(), before);
                ++lost;
                continue;
            }
            const bool journal_held = n > journal_durable;
            // A write of the log's record again, at the lock before the champions, fails plainly.
            if (last_page.find("\n          Log\n") == std::string::npos) {
                EXPECT_NE(last_page.find(journal_held ? stored_later : not_stored), std::string::npos) << last_page;
            }
            // The log holds the results: the next start writes them to the tables.
            EXPECT_FALSE(table_set_unfinished(game.file_set.base_name.c_str()));
            const std::string line = next_start_line();
            EXPECT_EQ(line.find(stored_now), std::string::npos) << line;
            if (journal_held)
                EXPECT_EQ(next_open(), after);
            else
                EXPECT_EQ(set_bytes(), before);
            ++(journal_held ? kept : lost);
        }
    }
    std::printf("end of a game: %zu steps failed in turn with ENOSPC and EIO: %d left nothing stored, %d stored at the next start\n",
                names.size(), lost, kept);
}

// Killed again while the next program puts the files back and stores the results anew.
TEST_F(EndOfGameCrashTest, AKillDuringRecoveryIsRecoveredInTurn) {
    std::vector<std::string> names;
    const Outcome after = reference(names);
    int in_the_middle = 0;  // the first write to the hall of fame's file
    for (std::size_t i = 0; i < names.size() && !in_the_middle; ++i)
        if (names[i] == "write QUIZ.HOF") in_the_middle = static_cast<int>(i) + 1;
    ASSERT_GT(in_the_middle, 0);
    write_set();
    ASSERT_TRUE(play_killed_at(in_the_middle));
    const fs::path saved = dir.path() / "saved";
    fs::create_directory(saved);
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.is_regular_file()) fs::copy_file(e.path(), saved / e.path().filename());

    int recovery_steps = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("recovery killed at step " + std::to_string(n));
        for (const auto& e : fs::directory_iterator(saved))
            fs::copy_file(e.path(), dir.path() / e.path().filename(), fs::copy_options::overwrite_existing);
        const ChildEnd end = run_killed_at_step(n, [&] {
            use_game_files(dir.path(), "QUIZ");
            const std::string& base = game.file_set.base_name;
            return lock_table_set(base.c_str(), game_set_hooks(base, nullptr)) == 0 ? 0 : 1;
        });
        if (!end.killed) {
            EXPECT_EQ(end.status, 0);
            recovery_steps = n - 1;
            break;
        }
        EXPECT_EQ(next_open(), after);
    }
    EXPECT_GE(recovery_steps, 5);
    std::printf("recovery: %d kill points, each recovered in turn\n", recovery_steps);
    report_outside_reads("recovery (with the reference game)");
}

// Two games on one set reach their ends together (held at the lock by the
// test until both wait for it): each stores its results, neither loses the
// other's, players or the pointers of the categories it played (the first
// game categories 1 to 3, the second 4 to 6).
TEST_F(EndOfGameCrashTest, TwoGamesEndingAtOnceKeepBothResults) {
    int pointers_kept = 0;
    for (int trial = 1; trial <= 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        write_set();
        int holder = ::open((dir.path() / "QUIZ.CFG").c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<std::unique_ptr<ChildProcess>> games;
        for (int n = 0; n < 2; ++n) {
            // Each child, once past its start-up, says so and waits to be let
            // on to its end; there it says so again once it waits for the lock.
            games.push_back(std::make_unique<ChildProcess>([&, n](ChildSide& side) {
                ::close(holder);
                return play(
                    [&](PageKeepingMachine& m) {
                        m.at(hundredths(50), [&] {
                            if (!side.ready() || !side.wait_go()) ::_exit(4);
                            m.on_waiting_line = [&] {
                                if (!side.ready()) ::_exit(4);
                            };
                        });
                    },
                    1 + 3 * n);
            }));
        }
        for (auto& g : games) ASSERT_TRUE(g->wait_ready()) << "a game did not get past its start-up";
        // Both are past start-up: the lock is held until both wait for it at their ends.
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        for (auto& g : games) ASSERT_TRUE(g->go());
        for (auto& g : games) ASSERT_TRUE(g->wait_ready()) << "a game did not wait for the lock";
        ::close(holder);
        for (auto& g : games) EXPECT_EQ(g->end().status, 0);
        Outcome now = next_open();
        ASSERT_EQ(now.records.size(), 48u);
        EXPECT_EQ(now.records[5], (HallOfFameRecord{"P10105", 50 + 2 * 90, 3, 1}));
        EXPECT_EQ(now.records[47], (HallOfFameRecord{"ZOE   ", 200, 2, 2}));
        EXPECT_EQ(now.pointers, (std::array<double, 6>{2, 2, 2, 2, 2, 2}));
        pointers_kept += now.pointers == std::array<double, 6>{2, 2, 2, 2, 2, 2};
    }
    std::printf("two games ending at once: both pointer advances kept in %d of 10 trials\n", pointers_kept);
    report_outside_reads("two games ending at once, 10 trials");
}

}  // namespace
