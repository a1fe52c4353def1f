#include "game/question_display.h"

#include <algorithm>
#include <cstdint>

#include "data/table_numbers.h"
#include "game/set_text.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/ascii.h"
#include "platform/machine.h"
#include "platform/texts.h"

namespace {
constexpr int bar_rows = 20;
constexpr int bar_first_col = 5;
constexpr int bar_last_col = 9;

// A field the table lacks reads as an empty text rather than a null pointer.
const char* field_text(FieldRef field) {
    const char* text = text_value(field);
    return text ? text : "";
}

bool is_answer_letter(int byte) {
    int upper = (byte >= 'a' && byte <= 'z') ? byte - 32 : byte;
    return upper >= 'A' && upper <= 'D';
}
}  // namespace

void show_question(int c, int p) {
    const CategoryTable& cat = game.category_tables[c];
    select_table(cat.table);
    // A pointer no record number holds names no record either: kept at the
    // nearest end, not wrapped onto a real record.
    go_record(table_int32(cat.current_record));
    play_tone(1000, 5);
    for (int line = 0; line < 3; ++line) {
        wn_locate(game.questions_window, line, 1);
        wn_print_set_text(game.questions_window, field_text(cat.line_fields[line]));
    }
    wait_hundredths(300);  // time to read the question before the answers come
    for (int a = 0; a < 4; ++a) {
        wn_locate(game.answers_window, a, 1);
        wn_printf(game.answers_window, "%c. ", 'A' + a);
        wn_print_set_text(game.answers_window, field_text(cat.answer_fields[a]));
    }
    game.correct_answer = ascii_upper(field_text(cat.correct_field));
    show_answer_prompt(p);
}

void show_answer_prompt(int p) {
    wn_clr(game.message_window);
    wn_locate(game.message_window, 0, 1);
    // TRANSLATORS: the message line (40 columns) while the countdown runs; %s is the player's name,
    // up to 8 letters. The answers keep their letters A to D.
    wn_print_around_set_text(game.message_window, tr("%s, select answer A, B, C, or D."), game.players[p].name);
}

namespace {
// poll_answer_key, giving the source of the key it took too.
int poll_answer(KeySource& source) {
    if (!key_pressed()) return 0;
    const KeyByte taken = read_key_byte_and_source();
    source = taken.source;
    int key = taken.byte;
    // A Cyrillic or Greek layout's letter on the A to D keys answers as that key.
    if (const char latin = layout_answer_letter(game.code_page, static_cast<std::uint8_t>(key))) key = latin;
    game.last_key = static_cast<std::int16_t>(key);
    return is_answer_letter(game.last_key) ? game.last_key : 0;
}
}  // namespace

int poll_answer_key() {
    KeySource source;
    return poll_answer(source);
}

namespace {
constexpr int bar_cells = bar_rows * (bar_last_col - bar_first_col + 1);
// How often a held countdown looks whether the phone is back.
constexpr std::int64_t phone_look_us = 250'000;
// The most a question's countdown holds for a silent phone, all holds
// together: a player cannot stop the count at will to look the answer up.
constexpr std::int64_t most_held_us = 20'000'000;

// The points of an answer seen at a cell's test: 100 at the first, one less at each.
std::int16_t cell_points(int cell) { return static_cast<std::int16_t>(100 - cell); }

// The cell an answer counts at. A phone's tap counts when it reached the host,
// less the time credited for its trip: a tap that, so credited, came before
// the previous cell's test counts at that cell, as a key typed then would.
int answered_cell(int cell, std::int64_t previous_look_us, const KeySource& source) {
    if (source.seat < 0 || cell == 0) return cell;
    return source.at_us - source.credit_us <= previous_look_us ? cell - 1 : cell;
}

// The active player's phone has gone quiet: the countdown holds its time, the
// screen says whom it waits for, until the phone is back, a key comes (the
// host's keyboard answers for any player) or the question's holds reach
// their most. Whether it held; held_us counts the question's holds.
bool hold_for_phone(int p, std::int64_t& held_us) {
    if (held_us >= most_held_us || !machine().active_phone_away()) return false;
    const std::int64_t from = machine().now_us();
    const std::int64_t until = from + (most_held_us - held_us);
    wn_clr(game.message_window);
    wn_locate(game.message_window, 0, 1);
    // TRANSLATORS: the message line (40 columns) in a room; %s is the player's name, up to 8 letters.
    wn_print_around_set_text(game.message_window, tr("Waiting for %s's phone..."), game.players[p].name);
    while (machine().active_phone_away() && !key_pressed() && machine().now_us() < until)
        machine().wait_for_key_until_us(std::min(until, machine().now_us() + phone_look_us));
    held_us += machine().now_us() - from;
    show_answer_prompt(p);
    return true;
}
}  // namespace

int run_countdown(int p) {
    game.last_key = 0;
    // Keys typed during the spin and the reading pause count for nothing.
    flush_keyboard();
    for (int row = 0; row < bar_rows; ++row)
        wn_putsa(game.counter_window, row, bar_first_col, countdown_block, counter_attr);
    const ExpectedInput answer(InputKind::answer);
    std::int64_t previous_look_us = machine().now_us();
    std::int64_t held_us = 0;
    for (int cell = 0; cell < bar_cells; ++cell) {
        wait_hundredths(30);
        int at = cell;
        KeySource source;
        bool answered = poll_answer(source);
        if (answered)
            at = answered_cell(cell, previous_look_us, source);
        else if (hold_for_phone(p, held_us))
            answered = poll_answer_key();  // an answer while held has this cell's points
        if (answered) {
            game.question_points = cell_points(at);
            return game.last_key & 0xFF;
        }
        previous_look_us = machine().now_us();
        play_tone(200, 1);
        wn_putsa(game.counter_window, cell / 5, bar_first_col + cell % 5, " ", counter_attr);
    }
    return game.last_key & 0xFF;
}
