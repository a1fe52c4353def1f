#include "game/end_of_game.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/game_tables.h"
#include "data/hall_of_fame.h"
#include "game/question_rotation.h"
#include "data/table_layouts.h"
#include "game_fixture.h"
#include "hall_of_fame_files.h"
#include "numbered_name.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/screen/screen.h"
#include "platform/tables/table_kit.h"
#include "startup/table_error_page.h"
#include "platform/store/store.h"
#include "platform/screen/window_kit.h"
#include "program_state.h"
#include "scripted.h"
#include "startup/configuration.h"

// A row as the list shows it, where a test fails.
std::ostream& operator<<(std::ostream& os, const HallOfFameRow& r) {
    return os << '"' << r.name << "\" " << r.points << ' ' << r.answered << ' ' << r.correct << ' ' << r.percent;
}

namespace {

struct Result {
    const char* name;
    int points, correct, wrong;
};

using Record = HallOfFameRecord;

struct HallOfFameTest : ::testing::Test {
    ScriptedMachine m;
    TempDir dir;
    GameFiles files;
    std::vector<std::string> list;  // the champions window's interior rows, taken during the final wait

    void SetUp() override {
        reset_program_state();
        set_table_error_handler(table_error_page);  // as the game has it from start-up
    }
    void TearDown() override {
        close_all_tables();
        set_table_error_handler(nullptr);
    }

    // Plays the end of a game with these results; returns the exit status.
    int finish(std::initializer_list<Result> results) {
        prepare(results);
        return run();
    }
    void prepare(std::initializer_list<Result> results) {
        write_game_files(dir.path(), "QUIZ", files);
        use_game_files(dir.path(), "QUIZ");
        load_configuration();
        screen_put(0, 0, '$', 7);  // the shell's screen, to be put back
        kit_screen_setup();
        open_question_tables();
        game.player_count = 0;
        for (const Result& r : results) {
            Player& p = game.players[game.player_count++];
            std::strncpy(p.name, r.name, sizeof p.name - 1);
            p.points = static_cast<std::int16_t>(r.points);
            p.correct = static_cast<std::int16_t>(r.correct);
            p.wrong = static_cast<std::int16_t>(r.wrong);
        }
        m.at(hundredths(5), [this] {
            for (int row = 0; row < 17; ++row) {
                std::string text;
                for (int col = 0; col < 62; ++col) text += static_cast<char>(screen_get(4 + row, 9 + col).ch);
                list.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
            }
        });
    }
    int run() {
        try {
            store_results();
            end_of_game();
        } catch (const ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

    std::vector<std::string> list_lines() const {
        std::vector<std::string> lines;
        for (int row = 6; row < 16; ++row)
            if (!list[row].empty()) lines.push_back(list[row].substr(5));
        return lines;
    }
};

// The line the champions list and quizmake's hof show of one record. Totals a
// hand-edited table holds beyond 32 bits are pinned one by one before the
// answered are added up: the answered then never equal the correct while
// there were wrong answers (summed first and pinned after, BIG showed
// 2147483647 answered and 100 percent).
TEST(HallOfFameRowTest, AnsweredAreTheCorrectAndTheWrongAsEachIsRead) {
    struct Case {
        const char* name;
        double points, correct, wrong;
        HallOfFameRow row;
    };
    const Case cases[] = {
        {"ANN   ", 900, 7, 2, {"ANN   ", 900, 9, 7, 77}},
        {"CY    ", 0, 0, 0, {"CY    ", 0, 0, 0, 0}},
        {"BIG   ", 5, 3e9, 5, {"BIG   ", 5, 2147483652LL, 2147483647, 99}},
        {"HUGE  ", 5e9, 2e9, 2e9, {"HUGE  ", 2147483647, 4000000000LL, 2000000000, 50}},
    };
    ScriptedMachine m;
    TempDir dir;
    reset_program_state();
    const std::string table = dir.file("ROWS.HOF");
    ASSERT_GE(create_table(table.c_str(), {{"NAME", 'C', 6}, {"POINTS", 'N', 12}, {"CORRECT", 'N', 12},
                                           {"WRONG", 'N', 12}}),
              0);
    const HallOfFameFields fields{field_ref("NAME"), field_ref("POINTS"), field_ref("CORRECT"), field_ref("WRONG")};
    for (const Case& c : cases) {
        go_record(0);
        replace_field(fields.name, c.name);
        replace_field(fields.points, c.points);
        replace_field(fields.correct, c.correct);
        replace_field(fields.wrong, c.wrong);
        write_record(0);
    }
    for (int r = 1; r <= static_cast<int>(std::size(cases)); ++r) {
        SCOPED_TRACE(cases[r - 1].name);
        go_record(r);
        EXPECT_EQ(hall_of_fame_row(fields), cases[r - 1].row);
    }
    close_all_tables();
}

TEST_F(HallOfFameTest, ANewNameIsAppendedAndAKnownNameAddsUp) {
    files.champions = {{"BOB   ", 100, 3, 4}, {"ANN   ", 50, 1, 1}};
    EXPECT_EQ(finish({{"CAROL", 120, 2, 1}, {"ANN", 30, 1, 0}}), 0);
    EXPECT_EQ(hall_of_fame_records(), (std::vector<Record>{{"BOB   ", 100, 3, 4}, {"ANN   ", 80, 2, 1},
                                              {"CAROL ", 120, 2, 1}}));
    EXPECT_STREQ(game.players[0].name, "CAROL");  // as typed still, for the winner's screen that follows
    EXPECT_EQ(hall_of_fame_names_by_points(), (std::vector<std::string>{"CAROL ", "BOB   ", "ANN   "}));
}

TEST_F(HallOfFameTest, TwoPlayersOfOneNameShareOneRecord) {
    files.champions = {{"BOB   ", 100, 3, 4}};
    EXPECT_EQ(finish({{"BOB", 200, 5, 1}, {"AL", 0, 0, 0}, {"BOB", 7, 1, 2}}), 0);
    EXPECT_EQ(hall_of_fame_records(), (std::vector<Record>{{"BOB   ", 307, 9, 7}, {"AL    ", 0, 0, 0}}));
    EXPECT_EQ(hall_of_fame_names_by_points(), (std::vector<std::string>{"BOB   ", "AL    "}));
}

TEST_F(HallOfFameTest, TheListShowsEveryRecordOnceWithItsPercentage) {
    files.champions = {{"ANN   ", 900, 7, 2}, {"CY    ", 0, 0, 0}};
    EXPECT_EQ(finish({{"BOB", 150, 2, 1}}), 0);
    ASSERT_EQ(list.size(), 17u);
    EXPECT_EQ(list[1], std::string(20, ' ') + "THE ALL-TIME CHAMPIONS:");
    EXPECT_EQ(list[3], std::string(10, ' ') + "Player    Total    Questions   Number    Percent");
    EXPECT_EQ(list[4], std::string(10, ' ') + "Name      Points   Answered    Correct   Correct");
    EXPECT_EQ(list[5], std::string(5, ' ') + std::string(53, '\xC4'));
    EXPECT_EQ(list_lines(), (std::vector<std::string>{
                                " 1.  ANN          900         9         7        77",
                                " 2.  BOB          150         3         2        66",
                                " 3.  CY             0         0         0         0",
                            }));
    EXPECT_EQ(list[9], "");
}

TEST_F(HallOfFameTest, MoreThanTenShowsTheTenHighestAndEqualTotalsShowTheLastAddedFirst) {
    for (int i = 1; i <= 12; ++i)
        files.champions.push_back({numbered_name("P", i, 6), 10.0 * i, 1, 0});
    files.champions.push_back({"TIE   ", 60, 1, 0});  // added after P6 with the same total
    // P3 reaches 60 in this game: its entry moves, behind both others of 60.
    EXPECT_EQ(finish({{"P3", 30, 0, 1}}), 0);
    std::vector<std::string> names;
    for (const std::string& line : list_lines()) names.push_back(line.substr(5, 6));
    EXPECT_EQ(names, (std::vector<std::string>{"P12   ", "P11   ", "P10   ", "P9    ", "P8    ", "P7    ",
                                               "P3    ", "TIE   ", "P6    ", "P5    "}));
}

// KARL's old total ends the points index's first leaf and CAROL's equal total
// begins the next. When KARL's entry moves on, the branch key above the first
// leaf follows its new last key, or readers seeking 160 from the root miss CAROL.
TEST_F(HallOfFameTest, AKnownPlayerWhoseOldTotalEndedALeafLeavesEveryBranchKeyExact) {
    for (int n = 1; n <= 40; ++n) files.champions.push_back({numbered_name("P", n, 6), 10.0 * n, 1, 0});
    files.champions[15] = {"KARL  ", 160, 1, 0};  // the 16th entry of 31: the last of the first leaf
    files.champions[16] = {"CAROL ", 160, 1, 0};
    EXPECT_EQ(finish({{"KARL", 5, 1, 0}}), 0);
    expect_game_files_sound();
    const std::vector<std::string> names = hall_of_fame_names_by_points();
    ASSERT_EQ(names.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 23, names.begin() + 26),
              (std::vector<std::string>{"KARL  ", "CAROL ", "P15   "}));
}

TEST_F(HallOfFameTest, TheFinalWaitEndsAtAKeyWhichIsDroppedAndTheScreenComesBack) {
    m.key_at(hundredths(100), keys::ch('k'));
    EXPECT_EQ(finish({{"BOB", 1, 1, 0}}), 0);
    EXPECT_EQ(m.now_us(), hundredths(100));
    EXPECT_FALSE(key_pressed());
    EXPECT_EQ(screen_get(0, 0).ch, '$');
    EXPECT_EQ(screen_get(10, 14).ch, ' ');  // the list is gone
}

TEST_F(HallOfFameTest, WithoutAKeyTheListStaysNineteenPointNineNineSeconds) {
    m.key_at(0, keys::ch('k'));  // waiting since the victory melody: dropped
    EXPECT_EQ(finish({{"BOB", 1, 1, 0}}), 0);
    EXPECT_EQ(m.now_us(), hundredths(1999));
}

TEST_F(HallOfFameTest, AMissingIndexEndsTheProgramWithStatusOne) {
    m.key(keys::ch(' '));  // read by the error page
    prepare({{"BOB", 5, 1, 0}});
    std::filesystem::remove(dir.path() / "QUIZ.HNX");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(hall_of_fame_records().empty());
}

TEST_F(HallOfFameTest, AHallOfFameWithoutAFieldEndsTheProgramWithStatusOne) {
    m.key(keys::ch(' '));  // read by the error page
    prepare({{"BOB", 5, 1, 0}});
    std::vector<FieldSpec> layout = hall_of_fame_layout();
    layout.pop_back();  // no WRONG
    ASSERT_GE(create_table(game.file_set.hof_file_name.c_str(), layout), 0);
    ASSERT_GE(create_index(game.file_set.hpx_file_name.c_str(), points_index_key, false), 0);
    ASSERT_GE(create_index(game.file_set.hnx_file_name.c_str(), name_index_key, false), 0);
    close_table();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(m.keys_left(), 0u);  // the error page was shown and took its key
}

// What the journal keeps of an end of a game is enough to store it again,
// names with blanks and empty ones included; the globals stay as they were.
// Only the pointers the game moved are stored: another game's advance since
// this one began stays.
TEST_F(HallOfFameTest, TheEndOfAGameIsStoredAgainFromItsIntent) {
    files.champions = {{"BOB   ", 100, 3, 4}};
    prepare({{"CAROL", 120, 2, 1}, {"BOB", 30, 1, 0}, {"A B", 7, 1, 0}, {"", 0, 0, 2}});
    const double pointers[6] = {3, 1, 2, 1, 4, 1};
    for (int c = 0; c < 6; ++c) game.category_tables[c].current_record = pointers[c];
    const std::string intent =
        end_of_game_intent(game.file_set, moved_question_pointers(), game.players, game.player_count);
    EXPECT_EQ(intent.substr(0, intent.find("\nplayer")), "quiz end of game 2\npointers 3 - 2 - 4 -");
    close_all_tables();
    game.players[0].points = 1;
    game.category_tables[0].current_record = 9;
    files.pointers[1] = 3;  // another game moved category 2 on meanwhile
    write_game_files(dir.path(), "QUIZ", files);

    ASSERT_EQ(lock_table_set(game.file_set.base_name.c_str(), {}), 0);
    ASSERT_EQ(begin_table_change(intent), 0);
    EXPECT_EQ(replay_end_of_game(game.file_set.base_name, intent), 0);
    EXPECT_EQ(commit_table_change(), 0);
    unlock_table_set();
    EXPECT_EQ(hall_of_fame_records(), (std::vector<Record>{{"BOB   ", 130, 4, 4}, {"CAROL ", 120, 2, 1},
                                                           {"A B   ", 7, 1, 0}, {"      ", 0, 0, 2}}));
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{3, 3, 2, 1, 4, 1}));
    EXPECT_STREQ(game.players[0].name, "CAROL");
    EXPECT_EQ(game.players[0].points, 1);
    EXPECT_EQ(game.category_tables[0].current_record, 9);

    // A journal a game of the first form left: every pointer as it was in that game.
    EXPECT_EQ(replay_end_of_game(game.file_set.base_name,
                                 "quiz end of game 1\npointers 5 1 1 1 1 2\nplayer =414E4E 10 1 0"),
              0);
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{5, 1, 1, 1, 1, 2}));
    EXPECT_EQ(hall_of_fame_records().back(), (Record{"ANN   ", 10, 1, 0}));
}

// An intent that is not ours, or holds a number no table of the set can take,
// is refused before anything is written (a NaN pointer once became "*****").
TEST_F(HallOfFameTest, AnIntentWithANumberTheTablesCannotTakeIsRefused) {
    prepare({});
    close_all_tables();
    const std::vector<Record> records = hall_of_fame_records();
    const std::array<double, 6> pointers = saved_question_pointers();
    const std::string player = "\nplayer =414E4E ";
    const std::string moved = "quiz end of game 2\npointers ";
    for (const std::string& refused : std::vector<std::string>{
             "",
             "quiz end of game 3\npointers - - - - - -",
             moved + "- -",
             moved + "- - - - - - 7",
             moved + "nan - - - - -",
             moved + "inf - - - - -",
             moved + "2.5 - - - - -",
             moved + "-1 - - - - -",
             moved + "1e5 - - - - -",
             moved + "0x10 - - - - -",
             "quiz end of game 1\npointers - 1 1 1 1 1",  // the first form has every pointer
             moved + "2 - - - - -" + player + "nan 1 0",
             moved + "2 - - - - -" + player + "40000 1 0",
             moved + "2 - - - - -" + player + "5 -1 0",
             moved + "2 - - - - -" + player + "5 1",
             moved + "2 - - - - -" + player + "5 1 0" + player + "5 1 0" + player + "5 1 0" + player + "5 1 0" +
                 player + "5 1 0",
         }) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(replay_end_of_game(game.file_set.base_name, refused), -1);
        EXPECT_EQ(saved_question_pointers(), pointers);
        EXPECT_EQ(hall_of_fame_records(), records);
    }
    // The largest a pointer's field holds, and a category without questions.
    EXPECT_EQ(replay_end_of_game(game.file_set.base_name, moved + "99999 0 - - - -" + player + "0 0 0"), 0);
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{99999, 0, 1, 1, 1, 1}));
}

// A number the end of the game could not store stops it before anything is written.
TEST_F(HallOfFameTest, TheEndOfAGameRefusesToRecordANumberItCouldNotStore) {
    m.key(keys::ch(' '));  // read by the error page
    prepare({{"BOB", 5, 1, 0}});
    game.category_tables[3].current_record = largest_question_pointer + 1;
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(hall_of_fame_records().empty());
    EXPECT_EQ(saved_question_pointers(), (std::array<double, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(m.keys_left(), 0u);  // the error page was shown and took its key
}

// Another program holds the set's lock (another game ending, quizmake): the
// end of the game waits for it, says so after a second, and then stores its results.
struct WaitingHallOfFameTest : HallOfFameTest {
    // Installed after the fixture's own machine: the one the program uses.
    static std::string row_now() {
        std::string row;
        for (int col = 18; col < 58; ++col) row += static_cast<char>(screen_get(2, col).ch);
        return row;
    }
    struct Watcher : ScriptedMachine {
        std::vector<std::string> message_rows;  // the message window's row, each time the screen is shown
        void show_screen() override {
            message_rows.push_back(row_now());
            ScriptedMachine::show_screen();
        }
    } watcher;
};

TEST_F(WaitingHallOfFameTest, AnotherProgramsLockIsWaitedForWithALineAfterASecond) {
    prepare({{"BOB", 5, 1, 0}});
    int holder = ::open(game.file_set.cfg_file_name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The holder lets go 1.3 s into the wait, on the machine's clock.
    const std::int64_t released = watcher.now_us() + 1'300'000;
    watcher.at(released, [holder] { ::close(holder); });
    std::string during_the_list;
    watcher.at(released + hundredths(5), [&] { during_the_list = row_now(); });
    EXPECT_EQ(run(), 0);
    const std::string line = " Waiting for the tables to be free.     ";
    auto shown = std::find(watcher.message_rows.begin(), watcher.message_rows.end(), line);
    ASSERT_NE(shown, watcher.message_rows.end());
    EXPECT_EQ(during_the_list, std::string(40, ' ')) << "the line goes once the lock is taken";
    EXPECT_EQ(hall_of_fame_records(), (std::vector<Record>{{"BOB   ", 5, 1, 0}}));
}

}  // namespace
