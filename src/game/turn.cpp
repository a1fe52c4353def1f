#include "game/turn.h"

#include <cstring>
#include <string>

#include "game/question_rotation.h"
#include "game/melody.h"
#include "game/question_display.h"
#include "game/scoring.h"
#include "game/set_text.h"
#include "game/spinner.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/keys/pc_keys.h"
#include "platform/machine.h"
#include "platform/screen/entry_fields.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"

namespace {
constexpr int key_f1 = pc_key::read_code(pc_key::scan::f1);
constexpr int key_f3 = pc_key::read_code(pc_key::scan::f3);

// Hints sit on the bottom row outside every window and keep the colours already there.
void write_hint(int col, const std::string& text) {
    TextPage own_page(texts_page());
    bios_set_cursor(0, 24, col);
    screen_write_stdout(text);
}

// TRANSLATORS: a hint on the screen's last row, at most 11 columns.
const char* quit_hint() { return tr("F3 - QUIT"); }
// TRANSLATORS: a hint on the screen's last row, at most 21 columns.
const char* reveal_hint() { return tr("F1 - CORRECT ANSWER"); }

void show_quit_hint() { write_hint(69, quit_hint()); }
void erase_quit_hint() { write_hint(69, std::string(std::strlen(quit_hint()), ' ')); }
void show_reveal_hint() { write_hint(59, reveal_hint()); }
void erase_reveal_hint() { write_hint(59, std::string(std::strlen(reveal_hint()), ' ')); }

// The previous spin left its last slot highlighted.
void redraw_spinner_labels() {
    for (int cycle = 0; cycle < 3; ++cycle)
        for (int c = 1; c <= 6; ++c)
            wn_put_set_text(game.spinner_window, 6 * cycle + c, 0, game.category_tables[c - 1].label.c_str(),
                            game.window_attr);
}

// The turn prompt; returns 1 when the player chose to end the game.
int turn_prompt(int p) {
    show_quit_hint();
    // TRANSLATORS: the message line (40 columns) at a turn's start; %s is the player's name, up to 8 letters.
    wn_print_around_set_text(game.message_window, tr(" Your turn, %s.  Press any key."), game.players[p].name);
    std::int16_t quit_confirmed = 0;
    flush_keyboard();
    {
        const ExpectedInput turn(InputKind::turn);
        wait_key_pressed();
        erase_quit_hint();
        game.last_key = static_cast<std::int16_t>(read_key());
    }
    if (game.last_key != key_f3) return 0;
    wn_clr(game.message_window);
    quit_confirmed = 1;
    char buffer[3] = "  ";
    const ExpectedInput yes_no(InputKind::yes_no);
    TextPage own_page(texts_page());
    // TRANSLATORS: the message line after F3, with a one-letter field after it: at most 37 columns.
    // The letters are those of "YN" (yes and no keys).
    wn_gbool(2, 0, 0, game.message_window, 0, 1, tr("Would you like to quit now? (Y/N) : "), game.window_attr, ' ',
             &quit_confirmed, buffer, "", "");
    return quit_confirmed;
}

int answer_row(int key) {
    switch (key) {
    case 'a': case 'A': return 0;
    case 'b': case 'B': return 1;
    case 'c': case 'C': return 2;
    case 'd': case 'D': return 3;
    default: return -1;
    }
}

void mark_chosen_answer() {
    int row = answer_row(game.last_key);
    if (row >= 0) wn_putsa(game.answers_window, row, 0, "*", category_mark_attr[game.current_category - 1]);
}

void reward_correct_answer(int p) {
    game.turn_done = 0;  // the same player plays again
    // TRANSLATORS: the message line (40 columns) after a right answer, then the next text after it:
    // both together at most 39 columns.
    wn_print_own_text(game.message_window, "%s", tr("Correct.  "));
    play_melody(game.correct_melody);
    // TRANSLATORS: follows "Correct.  " on the message line; the points are 1 to 100.
    wn_print_own_text(game.message_window,
                      trn("You have won %d points.", "You have won %d points.", static_cast<unsigned long>(game.question_points)),
                      game.question_points);
    score_correct_answer(p);
    if (game.game_over == 1) game.turn_done = 1;
}

void report_miss(int p) {
    show_reveal_hint();
    // TRANSLATORS: the message line (40 columns) after a miss, then "Press any key.": both
    // together at most 39 columns.
    const char* sorry = game.answer_key == 0 ? tr("Sorry, time is up.  ") : tr("Sorry, wrong answer.  ");
    wn_print_own_text(game.message_window, "%s", sorry);
    play_melody(game.wrong_melody);
    wn_print_own_text(game.message_window, "%s", tr("Press any key."));
    // No flush here: a key typed during the melody ends the wait at once.
    {
        const ExpectedInput miss(InputKind::after_miss);
        wait_key_pressed();
        erase_reveal_hint();
        game.last_key = static_cast<std::int16_t>(read_key());
    }
    if (game.last_key == key_f1) {
        wn_clr(game.message_window);
        // TRANSLATORS: the message line (40 columns) after F1; %s is the letter A, B, C or D.
        wn_print_around_set_text(game.message_window, tr(" Correct answer was %s.  Press any key."),
                                 game.correct_answer.c_str());
        const ExpectedInput any_key(InputKind::any_key);
        wait_key_pressed();  // left waiting; the next turn's flush drops it
    }
    clear_countdown_bar();
    ++game.players[p].wrong;
    advance_question(game.current_category);
}
// While a turn lasts, its player's phone (in a room) answers what the game
// waits for; between turns only the host's keyboard does.
class ActiveSeat {
public:
    explicit ActiveSeat(int p) { machine().set_active_seat(p); }
    ~ActiveSeat() { machine().set_active_seat(-1); }
    ActiveSeat(const ActiveSeat&) = delete;
    ActiveSeat& operator=(const ActiveSeat&) = delete;
};
}  // namespace

void play_turn(int p) {
    const ActiveSeat seat(p);
    wn_clr(game.answers_window);
    wn_clr(game.questions_window);
    wn_clr(game.message_window);
    redraw_spinner_labels();
    if (turn_prompt(p)) {
        game.game_over = 1;
        game.turn_done = 1;
        return;
    }
    wn_clr(game.message_window);
    // TRANSLATORS: the message line, at most 40 columns.
    wn_print_own_text(game.message_window, "%s", tr(" Press any key to stop the spinner."));
    game.current_category = static_cast<std::int16_t>(spin());
    wait_hundredths(100);
    show_question(game.current_category - 1, p);
    int a = run_countdown(p);
    if (a >= 'a' && a <= 'z') a -= 32;
    game.answer_key = static_cast<std::uint8_t>(a);
    mark_chosen_answer();
    wn_clr(game.message_window);
    wn_locate(game.message_window, 0, 1);
    game.turn_done = 1;
    // One byte decides. Only a letter that stopped the countdown can win: a
    // countdown that ran out returns the last key it dropped, and a blank
    // dropped there must not match the blank CORRECT of a blank question.
    bool stopped_by_answer = game.answer_key >= 'A' && game.answer_key <= 'D';
    bool correct = stopped_by_answer && !game.correct_answer.empty() &&
                   game.answer_key == static_cast<std::uint8_t>(game.correct_answer[0]);
    if (correct)
        reward_correct_answer(p);
    else
        report_miss(p);
}
