// Whole games from the program's entry to its exit on the scripted machine,
// checked on their screens, their tones and the files they leave.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "game_screen_fixture.h"
#include "game_script.h"
#include "hall_of_fame_files.h"
#include "game_program.h"
#include "journal_bytes.h"
#include "unwritable_file.h"

namespace {

struct Shot {
    std::int64_t at_us;
    std::string text;  // 25 rows of 80 code page 437 bytes, each row ended by a newline
};

struct WholeGameTest : ::testing::Test {
    ScriptedMachine m;
    TempDir dir;
    GameFiles files;
    GameScript script{m};
    std::vector<Shot> shots;
    std::chrono::steady_clock::duration real_time{};

    static constexpr std::int64_t shot_every = hundredths(25);
    static constexpr std::int64_t last_shot = seconds(1000);  // a script that runs dry still ends

    void SetUp() override { reset_for_play(); }
    void TearDown() override { close_all_tables(); }

    void take_shots(std::int64_t t) {
        if (t > last_shot) return;
        m.at(t, [this, t] {
            std::string text;
            for (int r = 0; r < 25; ++r) text += screen_bytes(r, 0, 80) + "\n";
            shots.push_back({t, text});
            take_shots(t + shot_every);
        });
    }

    // Runs the program on the game set, made and then prepared; returns its exit status.
    int run_program(const std::function<void()>& prepare = {}) {
        write_game_files(dir.path(), "QUIZ", files);
        if (prepare) prepare();
        take_shots(0);
        auto started = std::chrono::steady_clock::now();
        int status = run_game_program((dir.path() / "QUIZ").string(), (dir.path() / "bin" / "quizwheel").string());
        real_time = std::chrono::steady_clock::now() - started;
        return status;
    }

    // The first screen that shows the text, or nullptr.
    const Shot* first_showing(const std::string& text) const {
        for (const Shot& s : shots)
            if (s.text.find(text) != std::string::npos) return &s;
        return nullptr;
    }
    bool ever_shown(const std::string& text) const { return first_showing(text) != nullptr; }
    // Columns col to col + length - 1 of row r of a screen shot.
    static std::string shot_cells(const Shot& s, int r, int col, int length) {
        return s.text.substr(static_cast<std::size_t>(r * 81 + col), static_cast<std::size_t>(length));
    }
    // A line of the champions list: interior row 6 + i, from interior column 5.
    static std::string champion_line(const Shot& s, int i) { return shot_cells(s, 4 + 6 + i, 14, 51); }
    // Interior row r of the winner window.
    static std::string winner_row(const Shot& s, int r) { return shot_cells(s, 6 + r, 26, 29); }

    // Every file of the set's folder and its bytes.
    std::map<std::string, std::string> folder_bytes() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[e.path().filename().string()] = bytes.str();
        }
        return out;
    }

    // One player who quits at once, on a set whose `unwritable` (its folder:
    // "") cannot be written, with `log` at QUIZ.WAL when it is not empty.
    // The set's files as they were before the game, and after.
    struct ReadOnlyRun {
        int status = -1;
        std::map<std::string, std::string> before, after;
    };
    ReadOnlyRun play_read_only(const std::string& unwritable, const std::string& log) {
        files.champions = {{"ANN   ", 500, 10, 5}};
        m.keys("1\r");
        m.keys("bob\r");
        m.keys("n\r");
        script.quit();
        ReadOnlyRun r;
        std::optional<UnwritableFile> locked;
        r.status = run_program([&] {
            if (!log.empty()) std::ofstream(dir.file("QUIZ.WAL"), std::ios::binary) << log;
            r.before = folder_bytes();
            locked.emplace(unwritable.empty() ? dir.path().string() : dir.file(unwritable));
        });
        EXPECT_TRUE(locked->ok()) << "the test cannot make " << unwritable << " unwritable";
        locked.reset();
        r.after = folder_bytes();
        return r;
    }
    void expect_played_read_only(const ReadOnlyRun& r) {
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(ever_shown(" Read-only: results cannot be stored."));
        const Shot* champions = first_showing("THE ALL-TIME CHAMPIONS:");
        ASSERT_NE(champions, nullptr);
        EXPECT_EQ(champion_line(*champions, 0), " 1.  ANN          500        15        10        66");
        EXPECT_EQ(champion_line(*champions, 1), std::string(51, ' ')) << "Bob is not stored";
        for (const auto& [name, bytes] : r.before) EXPECT_TRUE(r.after.count(name) && r.after.at(name) == bytes) << name << " written";
        EXPECT_EQ(r.after.size(), r.before.size()) << "a file made";
    }

    std::vector<int> frequencies() const {
        std::vector<int> out;
        for (const auto& t : m.tones) out.push_back(t.hertz);
        return out;
    }
    // Index of the first tone of a run of frequencies first, first+1, ..., first+count-1, or -1.
    int rising_run(int first, int count) const {
        for (std::size_t i = 0; i + count <= m.tones.size(); ++i) {
            bool run = true;
            for (int k = 0; k < count && run; ++k) run = m.tones[i + k].hertz == first + k;
            if (run) return static_cast<int>(i);
        }
        return -1;
    }

    // The game waits on the machine's clock alone. One that slept or spun
    // through its pauses for real would take at least as long as the scripted
    // clock says it played (a minute or so here); half that is far beyond
    // what a loaded machine adds to a game that does not.
    void expect_no_real_waits() {
        const std::chrono::microseconds played{m.now_us()};
        EXPECT_LT(real_time, played / 2) << "a game of " << played.count() / 1'000'000 << " s on the scripted clock took "
                                         << std::chrono::duration_cast<std::chrono::milliseconds>(real_time).count()
                                         << " ms of real time";
    }
};

// Category c's question n has the fixture's right answer "ABCD"[(c + n) % 4].

TEST_F(WholeGameTest, OnePlayerWinsAllSixCategories) {
    files.pointers[0] = 3;  // category 1 asks its last question, then wraps
    m.keys("1\r");
    m.keys("bob\r");
    m.keys("y\r");
    script.answered_turn(1, 'A', 0);   // 100 points
    script.answered_turn(2, 'd', 1);   // 99
    script.answered_turn(3, 'A', 2);   // 98
    script.answered_turn(4, 'b', 3);   // 97
    script.answered_turn(5, 'C', 4);   // 96
    script.answered_turn(6, 'D', 5);   // 95
    EXPECT_EQ(run_program(), 0);
    expect_no_real_waits();

    ASSERT_TRUE(ever_shown("Question 1.3 line 1"));
    const Shot* winner = first_showing("THE WINNER IS");
    ASSERT_NE(winner, nullptr);
    EXPECT_EQ(winner_row(*winner, 4), "            BOB              ");
    EXPECT_EQ(winner_row(*winner, 6), "       WITH 585 POINTS       ");
    const Shot* champions = first_showing("THE ALL-TIME CHAMPIONS:");
    ASSERT_NE(champions, nullptr);
    EXPECT_EQ(champion_line(*champions, 0), " 1.  BOB          585         6         6       100");
    EXPECT_EQ(champion_line(*champions, 1), std::string(51, ' '));

    EXPECT_EQ(hall_of_fame_records(), (std::vector<HallOfFameRecord>{{"BOB   ", 585, 6, 0}}));
    EXPECT_EQ(hall_of_fame_names_by_points(), std::vector<std::string>{"BOB   "});
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{1, 2, 2, 2, 2, 2}));
    // The shell's screen is back.
    EXPECT_EQ(screen_text(), [] {
        std::string blank;
        for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
        return blank;
    }());

    // The first spin: key seen at slot 2, run-out 10, stopped on slot 13 after 1.47 s.
    int spin_start = rising_run(50, 1);
    ASSERT_GE(spin_start, 0);
    EXPECT_EQ(m.tones[spin_start + 12].hertz, 50);
    EXPECT_EQ(m.tones[spin_start + 13].hertz, 1000);  // the question's beep follows
    EXPECT_EQ(m.tones[spin_start + 12].start_us + hundredths(1) - m.tones[spin_start].start_us,
              hundredths(3 + 2 + 141 + 1));
    // The first count-up: 100 points in 2 s, 100 Hz to 199 Hz.
    int count_up = rising_run(100, 100);
    ASSERT_GE(count_up, 0);
    EXPECT_EQ(m.tones[count_up + 99].start_us + hundredths(2) - m.tones[count_up].start_us, seconds(2));
    // Six correct melodies and the victory melody five times, untouched by a key.
    std::vector<int> f = frequencies();
    EXPECT_EQ(std::count(f.begin(), f.end(), 523), 6);
    EXPECT_EQ(std::count(f.begin(), f.end(), 660), 5);
    EXPECT_EQ(std::vector<int>(f.end() - 6, f.end()), (std::vector<int>{660, 680, 700, 720, 740, 760}));
    EXPECT_EQ(std::count(f.begin(), f.end(), 220), 0);
}

TEST_F(WholeGameTest, ThreePlayersAndTheSecondQuits) {
    files.champions = {{"ANN   ", 500, 10, 5}, {"ZED   ", 200, 4, 4}};
    m.keys("3\r");
    m.keys("ann\r");
    m.keys("bob\r");
    m.keys("cy\r");
    m.keys("n\r");                       // sound off: no tone at all
    script.answered_turn(1, 'C', 0);      // Ann: 100
    script.answered_turn(2, 'a', 10);     // Ann misses (D is right)
    script.after_miss(keys::ch(' '));
    script.quit();                        // Bob quits; Cy never plays
    EXPECT_EQ(run_program(), 0);
    expect_no_real_waits();

    EXPECT_TRUE(m.tones.empty());
    EXPECT_FALSE(ever_shown("Your turn, Cy"));
    const Shot* winner = first_showing("THE WINNER IS");
    ASSERT_NE(winner, nullptr);
    EXPECT_EQ(winner_row(*winner, 4), "            ANN              ");
    EXPECT_EQ(winner_row(*winner, 6), "       WITH 100 POINTS       ");
    const Shot* champions = first_showing("THE ALL-TIME CHAMPIONS:");
    ASSERT_NE(champions, nullptr);
    EXPECT_EQ(champion_line(*champions, 0), " 1.  ANN          600        17        11        64");
    EXPECT_EQ(champion_line(*champions, 1), " 2.  ZED          200         8         4        50");
    EXPECT_EQ(champion_line(*champions, 2), " 3.  CY             0         0         0         0");
    EXPECT_EQ(champion_line(*champions, 3), " 4.  BOB            0         0         0         0");
    EXPECT_EQ(champion_line(*champions, 4), std::string(51, ' '));

    EXPECT_EQ(hall_of_fame_records(), (std::vector<HallOfFameRecord>{
                                          {"ANN   ", 600, 11, 6},
                                          {"ZED   ", 200, 4, 4},
                                          {"BOB   ", 0, 0, 0},
                                          {"CY    ", 0, 0, 0},
                                      }));
    EXPECT_EQ(hall_of_fame_names_by_points(), (std::vector<std::string>{"ANN   ", "ZED   ", "CY    ", "BOB   "}));
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{2, 2, 1, 1, 1, 1}));
}

TEST_F(WholeGameTest, ATieAfterATimeOutRevealedWithF1AndTheTurnGoingRound) {
    m.keys("2\r");
    m.keys("ann\r");
    m.keys("bob\r");
    m.keys("y\r");
    script.answered_turn(3, 'A', 0);   // Ann: 100
    script.timed_out_turn(4);          // Ann: time is up (B was right)
    m.key_after(seconds(60), keys::f(1));
    m.key_after(seconds(3), keys::ch('k'));
    script.answered_turn(5, 'c', 0);   // Bob: 100
    script.answered_turn(1, 'a', 0);   // Bob misses (C was right)
    script.after_miss(keys::ch(' '));
    // Back to Ann, who ends the game level; her prompt waits long enough to be seen.
    m.key_after(seconds(10), keys::f(3));
    m.keys("y\r");
    EXPECT_EQ(run_program(), 0);
    expect_no_real_waits();

    const Shot* time_up = first_showing(" Sorry, time is up.  Press any key.");
    ASSERT_NE(time_up, nullptr);
    EXPECT_EQ(shot_cells(*time_up, 24, 59, 19), "F1 - CORRECT ANSWER");
    const Shot* reveal = first_showing(" Correct answer was B.  Press any key.");
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(shot_cells(*reveal, 24, 59, 19), std::string(19, ' '));  // the hint went with the key

    // The countdown that ran out: 100 ticks, the last ending 31 s after the bar was drawn.
    int first_tick = -1;
    for (std::size_t i = 0; i + 100 <= m.tones.size() && first_tick < 0; ++i) {
        bool run = true;
        for (int k = 0; k < 100 && run; ++k) run = m.tones[i + k].hertz == 200;
        if (run) first_tick = static_cast<int>(i);
    }
    ASSERT_GE(first_tick, 0);
    const auto& first = m.tones[first_tick];
    const auto& last = m.tones[first_tick + 99];
    EXPECT_EQ(last.start_us + last.length_us - (first.start_us - hundredths(30)), seconds(31));
    EXPECT_EQ(m.tones[first_tick + 100].hertz, 220);  // the wrong melody at once

    const Shot* last_prompt = first_showing("Your turn, Ann.  Press any key.");
    const Shot* bob_missed = first_showing("Sorry, wrong answer.  ");
    ASSERT_NE(last_prompt, nullptr);
    ASSERT_NE(bob_missed, nullptr);
    EXPECT_GT(last_prompt->at_us, bob_missed->at_us);  // from the last player back to the first
    const Shot* tie = first_showing("WE HAVE A TIE!");
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(winner_row(*tie, 2), "       THE WINNERS ARE:      ");
    EXPECT_EQ(winner_row(*tie, 4), "           ANN               ");
    EXPECT_EQ(winner_row(*tie, 5), "           BOB               ");
    EXPECT_EQ(winner_row(*tie, 6), std::string(29, ' '));

    EXPECT_EQ(hall_of_fame_records(), (std::vector<HallOfFameRecord>{{"ANN   ", 100, 1, 1}, {"BOB   ", 100, 1, 1}}));
    // Equal totals: the entry added last comes first.
    EXPECT_EQ(hall_of_fame_names_by_points(), (std::vector<std::string>{"BOB   ", "ANN   "}));
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{2, 1, 2, 2, 2, 1}));
}

// A player without a keyboard gets only the keys the game asks for: each key
// must come while the game asks for a kind of input that offers it, and the
// game asks for nothing while it is busy (after an answer, as a spin runs out).
TEST_F(WholeGameTest, EachKeyComesWhileTheGameAsksForItsKindOfInput) {
    m.key_at(seconds(9), keys::ch(' '));  // cuts the title's last pause short
    m.keys("1\r");
    m.keys("bob\r");
    m.keys("y\r");
    script.answered_turn(1, 'A', 0);  // a miss (C is right)
    script.after_miss(keys::f(1));
    script.after_miss(keys::ch('k'));
    script.declined_quit_then_answered(2, 'D', 0);  // right
    script.quit();
    m.key_after(hundredths(10), keys::ch('k'));  // during the victory melody
    m.key_after(seconds(2), keys::ch(' '));      // ends the champions list
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(m.keys_left(), 0u);

    auto key_name = [](Keystroke k) {
        const int ch = k & 0xFF;
        if (ch == 0) return "F" + std::to_string((k >> 8) - 0x3A);
        return ch == '\r' ? std::string("Enter") : std::string(1, static_cast<char>(ch));
    };
    std::vector<std::string> typed;
    for (const auto& [key, kind] : m.keys_typed) typed.push_back(key_name(key) + " " + input_kind_name(kind));
    EXPECT_EQ(typed, (std::vector<std::string>{
                         "  any_key",
                         "1 player_count", "Enter player_count",
                         "b name", "o name", "b name", "Enter name",
                         "y yes_no", "Enter yes_no",
                         "x turn", "  any_key", "A answer", "F1 after_miss", "k any_key",
                         "F3 turn", "N yes_no", "Enter yes_no", "  any_key", "D answer",
                         "F3 turn", "Y yes_no", "Enter yes_no",
                         "k any_key", "  any_key",
                     }));

    std::vector<std::string> asked;
    for (InputKind kind : m.expected_inputs) asked.push_back(input_kind_name(kind));
    const std::string busy = "none";
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "any_key", busy, "player_count", busy, "name", busy, "yes_no", busy,
                         "turn", busy, "any_key", busy, "answer", busy, "after_miss", busy, "any_key", busy,
                         "turn", busy, "yes_no", busy, "any_key", busy, "answer", busy,
                         "turn", busy, "yes_no", busy, "any_key", busy, "any_key", busy,
                     }));
}

// A key typed on behind the game's last answer is still waiting when the end
// of the game writes the hall of fame; an error page there must not take it as
// its answer, or the player never sees that the results were not saved. No
// winner is announced over results that were not stored.
TEST_F(WholeGameTest, AnErrorPageAtTheEndWaitsForAFreshKey) {
    m.keys("1\r");
    m.keys("bob\r");
    m.keys("n\r");
    script.quit();
    m.key_after(0, keys::ch('k'));           // typed on behind the quit's answer
    m.key_after(seconds(8), keys::ch(' '));  // the answer to the page
    m.at(hundredths(50), [this] { std::filesystem::remove(dir.path() / "QUIZ.HPX"); });
    EXPECT_EQ(run_program(), 1);

    const Shot* page = first_showing("Error Number:    120");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(first_showing("THE WINNER IS"), nullptr);
    for (const Shot& s : shots) {
        if (s.at_us >= page->at_us && s.at_us < page->at_us + seconds(7)) {
            EXPECT_NE(s.text.find("Press a key ..."), std::string::npos) << "gone at " << s.at_us;
        }
    }
    EXPECT_EQ(m.keys_left(), 0u);
    EXPECT_TRUE(hall_of_fame_records().empty());
}

// A set on read-only media (a CD, a school's read-only share): here its
// folder, or one file the end of the game writes, cannot be written. The game
// is played, says at the start that its results cannot be stored, lists the
// champions as they stand and ends well, having written nothing.
TEST_F(WholeGameTest, ASetInAFolderThatCannotBeWrittenIsPlayed) {
    expect_played_read_only(play_read_only("", ""));
}

TEST_F(WholeGameTest, ASetWithAnIndexThatCannotBeWrittenIsPlayed) {
    expect_played_read_only(play_read_only("QUIZ.HNX", ""));
}

// A log a program left after its last checkpoint, holding nothing now.
TEST_F(WholeGameTest, AnEmptyLogOnReadOnlyMediaIsPlayedWith) {
    std::string log = log_header(7);
    log.resize(64 * 1024, '\0');  // the zeros the log grows by
    expect_played_read_only(play_read_only("", log));
}

// A log holding a change the tables may lack cannot be written to them there:
// the page says what it is and what to do, and no advice that cannot work there.
TEST_F(WholeGameTest, ALogHoldingChangesOnReadOnlyMediaIsSaidAsWhatItIs) {
    files.champions = {{"ANN   ", 500, 10, 5}};
    m.key_after(seconds(5), keys::enter);
    int status = -1;
    std::optional<UnwritableFile> locked;
    status = run_program([&] {
        const std::string hof = folder_bytes()["QUIZ.HOF"];
        const std::uint64_t size = hof.size();
        std::ofstream(dir.file("QUIZ.WAL"), std::ios::binary)
            << log_header(1) + log_record(1, {{"QUIZ.HOF", size, size, {{0, hof.substr(0, 1)}}}});
        locked.emplace(dir.path().string());
        ASSERT_TRUE(locked->ok());
    });
    locked.reset();
    EXPECT_EQ(status, 1);
    const Shot* page = first_showing("Error Number:    170");
    ASSERT_NE(page, nullptr);
    std::string words;
    for (int r = 4; r < 12; ++r) {
        std::string row = shot_cells(*page, r, 10, 70);
        words += row.substr(0, row.find_last_not_of(' ') + 1) + " ";
    }
    EXPECT_NE(words.find("QUIZ.WAL holds 1 change not yet in the tables, and its folder cannot be written: copy the "
                         "set to a folder you can write and run quizmake check there"),
              std::string::npos)
        << words;
    EXPECT_EQ(words.find("set-aside"), std::string::npos) << words;
}

}  // namespace
