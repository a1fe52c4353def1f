// The end of a whole game killed at every step that touches the disk, and two
// games ending on one set at the same moment: the files stay sound, every
// earlier player stays reachable once, and a game's results are stored whole
// or not at all (whole whenever its journal was in place). After each, the
// files are read by xBase software this project did not write as well.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "numbered_name.h"
#include "data/game_tables.h"
#include "game_fixture.h"
#include "game_program.h"
#include "game_screen_fixture.h"
#include "game_script.h"
#include "hall_of_fame_files.h"
#include "outside_readers.h"

namespace {

namespace fs = std::filesystem;

struct Steps {
    std::vector<std::string> names;
    int kill_at = 0;  // 0: never
};
Steps steps;

bool count_step(const char* step, const std::string& path) {
    steps.names.push_back(std::string(step) + " " + fs::path(path).filename().string());
    if (static_cast<int>(steps.names.size()) == steps.kill_at) ::kill(::getpid(), SIGKILL);
    return true;
}

struct Outcome {
    std::vector<HallOfFameRecord> records;
    std::array<double, 6> pointers{};
    bool operator==(const Outcome&) const = default;
};

struct EndOfGameCrashTest : ::testing::Test {
    ScriptedMachine idle;  // in place between the games, each of which has its own
    TempDir dir;
    GameFiles game;
    int outside_reads = 0, outside_rejects = 0;  // sets read by the outside software, and rejected

    void SetUp() override {
        // 47 earlier players in name order: the name index's right-hand leaf
        // is full, so storing ZOE splits it.
        for (int n = 0; n < 47; ++n) game.champions.push_back({numbered_name("P", 10100 + n), 10.0 * n, 1, 1});
    }
    void TearDown() override {
        set_table_write_hook(nullptr);
        close_all_tables();
    }

    std::string base() const { return (dir.path() / "QUIZ").string(); }

    void write_set() {
        write_game_files(dir.path(), "QUIZ", game);
        fs::remove(dir.path() / "QUIZ.JNL");
    }

    // Runs the whole program on the set as it is, on a machine of its own;
    // the exit status. ZOE scores 100 and misses; P10105 scores 90 and quits.
    int play(const std::function<void(ScriptedMachine&)>& prepare = {}) {
        ScriptedMachine m;
        reset_for_play();
        GameScript script{m};
        m.keys("2\rzoe\rp10105\rn\r");
        script.answered_turn(1, 'C', 0);
        script.answered_turn(2, 'a', 10);
        script.after_miss(keys::ch(' '));
        script.answered_turn(3, 'A', 10);
        script.quit();
        if (prepare) prepare(m);
        testing::internal::CaptureStdout();  // the banner
        int status = run_game_program(base(), (dir.path() / "quiz").string());
        testing::internal::GetCapturedStdout();
        install_machine(&idle);
        return status;
    }

    // Plays in a child process killed before disk step kill_at; true when it was.
    bool play_killed_at(int kill_at) {
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            steps = {};
            steps.kill_at = kill_at;
            set_table_write_hook(count_step);
            play();
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // What the next program to open the set finds, after it has finished what
    // the killed one left.
    Outcome next_open() {
        TableErrorLog log;
        use_game_files(dir.path(), "QUIZ");
        EXPECT_EQ(lock_table_set(base_name.c_str(), game_set_hooks(nullptr)), 0);
        unlock_table_set();
        EXPECT_FALSE(table_set_unfinished(base_name.c_str()));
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
        for (const FixtureChampion& c : game.champions) earlier.push_back(c.name);
        ++outside_reads;
        if (!expect_outside_software_reads(set, now.records, earlier)) ++outside_rejects;
    }

    // What the outside software made of the sets, for the test's output; a
    // skip when it is missing (the kit's own checks have run all the same).
    void report_outside_reads(const char* test) {
        if (!outside_readers_missing().empty())
            GTEST_SKIP() << test << ": the kit's own checks ran, but not those of outside xBase software: "
                         << outside_readers_missing();
        std::printf("%s: %d sets read by dbfread and XBase::ndx, %d rejected or wrong\n", test, outside_reads,
                    outside_rejects);
    }

    // The outcome of a game that was not killed, and the names of its disk steps.
    Outcome reference(std::vector<std::string>& step_names) {
        write_set();
        steps = {};
        set_table_write_hook(count_step);
        EXPECT_EQ(play(), 0);
        set_table_write_hook(nullptr);
        step_names = steps.names;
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
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == "write QUIZ.JNL") journal_in_place = static_cast<int>(i) + 1;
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
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            steps = {};
            steps.kill_at = n;
            set_table_write_hook(count_step);
            use_game_files(dir.path(), "QUIZ");
            int locked = lock_table_set(base_name.c_str(), game_set_hooks(nullptr));
            ::_exit(locked == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            recovery_steps = n - 1;
            break;
        }
        EXPECT_EQ(next_open(), after);
    }
    EXPECT_GT(recovery_steps, 10);
    std::printf("recovery: %d kill points, each recovered in turn\n", recovery_steps);
    report_outside_reads("recovery (with the reference game)");
}

// Two games on one set reach their ends together (held at the lock by the
// test until both wait for it): each stores its results, neither loses the other's.
TEST_F(EndOfGameCrashTest, TwoGamesEndingAtOnceKeepBothResults) {
    for (int trial = 1; trial <= 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        write_set();
        int holder = ::open((dir.path() / "QUIZ.CFG").c_str(), O_RDONLY | O_CLOEXEC);
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(stdout);
        pid_t games[2];
        for (pid_t& g : games) {
            // Each child, once past its start-up, says so and waits to be let on to its end.
            g = ::fork();
            if (g == 0) {
                ::close(holder);
                ::_exit(play([&](ScriptedMachine& m) {
                    m.at(hundredths(50), [&] {
                        char go_on;
                        if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &go_on, 1) != 1) ::_exit(4);
                    });
                }));
            }
        }
        char c;
        for (int i = 0; i < 2; ++i) ASSERT_EQ(::read(ready[0], &c, 1), 1);
        // Both are past start-up: the lock is held until both wait for it at their ends.
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        ASSERT_EQ(::write(go[1], "gg", 2), 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(holder);
        for (pid_t g : games) {
            int status = 0;
            ::waitpid(g, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
        Outcome now = next_open();
        ASSERT_EQ(now.records.size(), 48u);
        EXPECT_EQ(now.records[5], (HallOfFameRecord{"P10105", 50 + 2 * 90, 3, 1}));
        EXPECT_EQ(now.records[47], (HallOfFameRecord{"ZOE   ", 200, 2, 2}));
    }
    report_outside_reads("two games ending at once, 10 trials");
}

}  // namespace
