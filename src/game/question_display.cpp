#include "game/question_display.h"

#include <cstdint>

#include "data/table_numbers.h"
#include "game/set_text.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/ascii.h"
#include "platform/machine.h"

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
    wn_clr(game.message_window);
    wn_locate(game.message_window, 0, 1);
    wn_print_set_text(game.message_window, game.players[p].name);
    wn_printf(game.message_window, ", select answer A, B, C, or D.");
}

int poll_answer_key() {
    if (!key_pressed()) return 0;
    game.last_key = static_cast<std::int16_t>(read_key_byte());
    return is_answer_letter(game.last_key) ? game.last_key : 0;
}

int run_countdown() {
    game.last_key = 0;
    // Keys typed during the spin and the reading pause count for nothing.
    flush_keyboard();
    for (int row = 0; row < bar_rows; ++row)
        wn_putsa(game.counter_window, row, bar_first_col, countdown_block, counter_attr);
    const ExpectedInput answer(InputKind::answer);
    for (int row = 0; row < bar_rows; ++row) {
        for (int col = bar_first_col; col <= bar_last_col; ++col) {
            wait_hundredths(30);
            if (poll_answer_key()) {
                game.question_points = static_cast<std::int16_t>(105 - 5 * row - col);
                return game.last_key & 0xFF;
            }
            play_tone(200, 1);
            wn_putsa(game.counter_window, row, col, " ", counter_attr);
        }
    }
    return game.last_key & 0xFF;
}
