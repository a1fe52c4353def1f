#include <gtest/gtest.h>

#include "game/question_display.h"
#include "game_screen_fixture.h"

namespace {

struct CountdownTest : GameScreenTest {
    // Bar cells in the order they empty: cell i is row i / 5, column 5 + i % 5.
    static Cell bar_cell(int i) { return cell(game.counter_window, i / 5, 5 + i % 5); }
    // How many cells from the top are blank; every later one must still be full.
    static int cleared_cells() {
        int cleared = 0;
        while (cleared < 100 && bar_cell(cleared).ch == ' ') ++cleared;
        for (int i = cleared; i < 100; ++i) {
            EXPECT_EQ(bar_cell(i).ch, 0xFE) << "cell " << i;
            if (bar_cell(i).ch != 0xFE) break;
        }
        for (int i = 0; i < 100; ++i) EXPECT_EQ(bar_cell(i).attr, 2) << "cell " << i;
        return cleared;
    }
    int ticks() const {
        int n = 0;
        for (const auto& t : m.tones) {
            EXPECT_EQ(t.hertz, 200);
            EXPECT_EQ(t.length_us, hundredths(1));
            ++n;
        }
        return n;
    }
};

// Cell i's key test comes after i cells of 30 + 1 hundredths and its own wait of 30.
constexpr std::int64_t poll_time(int i) { return hundredths(30 * (i + 1) + i); }

TEST_F(CountdownTest, AnAnswerKeyStopsTheBarAndItsCellsArePoints) {
    const struct {
        std::int64_t typed_at;
        char key;
        int cell;    // the cell at whose test the key is seen
        int points;
    } cases[] = {
        {hundredths(29), 'b', 0, 100},                // during the first wait
        {poll_time(22) + hundredths(5), 'A', 23, 77},  // seen at row 4, column 8
        {poll_time(98) + hundredths(1), 'd', 99, 1},   // during the last wait
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.points);
        ScriptedMachine fresh;
        SetUp();
        fresh.key_at(c.typed_at, keys::ch(c.key));
        game.question_points = -7;
        EXPECT_EQ(run_countdown(), c.key);
        EXPECT_EQ(game.last_key, c.key);
        EXPECT_EQ(game.question_points, c.points);
        EXPECT_EQ(fresh.now_us(), poll_time(c.cell));
        EXPECT_EQ(cleared_cells(), c.cell);
        EXPECT_EQ(fresh.tones.size(), static_cast<std::size_t>(c.cell));
    }
}

TEST_F(CountdownTest, APhonesTapCountsWhenItReachedTheHostLessItsTripsCredit) {
    // A tap seen at a cell's test, credited back before the previous test,
    // has the previous cell's points; never more than the first cell's.
    const struct {
        std::int64_t reached_at;
        int seat;  // -1: the host's keyboard, which gets no credit
        std::int64_t credit_us;
        int points;
    } cases[] = {
        {poll_time(22) + hundredths(5), 0, 40'000, 77},   // credited to after cell 22's test
        {poll_time(22) + hundredths(5), 0, 60'000, 78},   // credited to before it
        {poll_time(22) + hundredths(5), 2, 50'000, 78},   // at it: as a key typed then
        {poll_time(22) + hundredths(5), -1, 0, 77},       // the keyboard: the cell whose test saw it
        {hundredths(10), 0, 150'000, 100},                // before the countdown: the most there is
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.credit_us);
        ScriptedMachine fresh;
        SetUp();
        if (c.seat < 0)
            fresh.key_at(c.reached_at, keys::ch('B'));
        else
            fresh.seat_key_at(c.reached_at, keys::ch('B'), c.seat, c.credit_us);
        EXPECT_EQ(run_countdown(), 'B');
        EXPECT_EQ(game.question_points, c.points);
        EXPECT_EQ(fresh.now_us(), c.points == 100 ? poll_time(0) : poll_time(23));  // seen when it came
    }
}

TEST_F(CountdownTest, AnAwayPhoneHoldsTheCountdownWithTheTimeLeftUntilItIsBackOrTheHostAnswers) {
    const std::int64_t held_at = poll_time(10);  // the first test after the phone went away
    const struct {
        std::int64_t back_at;    // the phone is back
        std::int64_t key_at;     // an answer key
        int points;
        std::int64_t seen_at;
    } cases[] = {
        // Back after 20 s: cell 10 empties, cell 11's 0.31 s runs, and its test sees the answer.
        {held_at + seconds(20), held_at + seconds(20.1), 89, held_at + seconds(20) + hundredths(31)},
        // The host answers for ANNA while her phone is away: the points of the cell held.
        {held_at + seconds(60), held_at + seconds(5), 90, held_at + seconds(5)},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.points);
        ScriptedMachine fresh;
        SetUp();
        strcpy(game.players[1].name, "ANNA");
        std::string while_held;
        int ticks_while_held = -1;
        fresh.at(poll_time(9) + hundredths(1), [&] { fresh.phone_away = true; });
        fresh.at(held_at + seconds(1), [&] {
            while_held = row_text(game.message_window, 0);
            ticks_while_held = static_cast<int>(fresh.tones.size());
        });
        fresh.at(c.back_at, [&] { fresh.phone_away = false; });
        fresh.key_at(c.key_at, keys::ch('C'));
        EXPECT_EQ(run_countdown(1), 'C');
        EXPECT_EQ(while_held, " Waiting for ANNA's phone...");
        EXPECT_EQ(ticks_while_held, 10);  // the bar stood still
        EXPECT_EQ(game.question_points, c.points);
        EXPECT_EQ(fresh.now_us(), c.seen_at);
        EXPECT_EQ(row_text(game.message_window, 0), " ANNA, select answer A, B, C, or D.");
    }
}

// A phone silent on purpose cannot stop the count: a question holds 20 s in
// all, then its count runs on and out as it would.
TEST_F(CountdownTest, ASilentPhoneHoldsAQuestionsCountdown20SecondsInAllThenItRunsOut) {
    const std::int64_t held_at = poll_time(10);
    const struct {
        const char* what;
        std::int64_t back_at;   // the phone is back (for a moment)
        std::int64_t gone_at;   // and silent again, for good
    } cases[] = {
        {"silent for a minute", held_at + seconds(60), held_at + seconds(60)},
        {"15 s, back for 1 s, silent again", held_at + seconds(15), held_at + seconds(16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMachine fresh;
        SetUp();
        strcpy(game.players[1].name, "ANNA");
        fresh.at(poll_time(9) + hundredths(1), [&] { fresh.phone_away = true; });
        fresh.at(c.back_at, [&] { fresh.phone_away = false; });
        fresh.at(c.gone_at, [&] { fresh.phone_away = true; });
        EXPECT_EQ(run_countdown(1), 0);
        EXPECT_EQ(cleared_cells(), 100);
        EXPECT_EQ(fresh.now_us(), seconds(31.00) + seconds(20));
        EXPECT_EQ(row_text(game.message_window, 0), " ANNA, select answer A, B, C, or D.");
    }
}

TEST_F(CountdownTest, RunningOutAfterNoKeyReturnsZeroAndLeavesTheBarBlankAfter31Seconds) {
    m.key_at(0, keys::ch('a'));  // typed before the countdown: flushed
    game.question_points = 42;
    EXPECT_EQ(run_countdown(), 0);
    EXPECT_EQ(game.last_key, 0);
    EXPECT_EQ(game.question_points, 42);
    EXPECT_EQ(cleared_cells(), 100);
    EXPECT_EQ(m.now_us(), seconds(31.00));
    EXPECT_EQ(ticks(), 100);
}

TEST_F(CountdownTest, OtherKeysAreTakenAndDroppedAndTheLastOneIsTheResult) {
    m.key_at(hundredths(100), keys::ch('x'));
    m.key_at(hundredths(200), keys::ch('7'));
    m.key_at(hundredths(300), keys::enter);
    game.question_points = 42;
    EXPECT_EQ(run_countdown(), 13);
    EXPECT_EQ(game.question_points, 42);
    EXPECT_EQ(cleared_cells(), 100);
    EXPECT_EQ(m.now_us(), seconds(31.00));
}

TEST_F(CountdownTest, XThenTimeOutReturnsX) {
    m.key_at(hundredths(50), keys::ch('x'));
    EXPECT_EQ(run_countdown(), 'x');
    EXPECT_EQ(cleared_cells(), 100);
}

TEST_F(CountdownTest, ExtendedKeysAreJudgedByteByByte) {
    // F7 to F10 carry the scan codes of A to D, Ctrl+F4 that of a; F1 answers nothing.
    const struct {
        Keystroke key;
        int result;
        int points;
    } cases[] = {
        {keys::f(7), 'A', 99},
        {keys::f(8), 'B', 99},
        {keys::f(9), 'C', 99},
        {keys::f(10), 'D', 99},
        {make_keystroke(0x61, 0), 'a', 99},
        {keys::f(1), 0x3B, 42},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.result);
        ScriptedMachine fresh;
        SetUp();
        game.question_points = 42;
        fresh.key_at(hundredths(10), c.key);
        // The 0 byte is taken at the first cell's test, the scan code at the second's.
        EXPECT_EQ(run_countdown(), c.result);
        EXPECT_EQ(game.question_points, c.points);
        EXPECT_EQ(cleared_cells(), c.points == 99 ? 1 : 100);
    }
}

}  // namespace
