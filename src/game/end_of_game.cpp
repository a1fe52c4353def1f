#include "game/end_of_game.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "data/game_tables.h"
#include "data/hall_of_fame.h"
#include "game/question_rotation.h"
#include "data/required_field.h"
#include "game/set_hold.h"
#include "game/winner.h"
#include "game/set_text.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/store/store.h"
#include "platform/texts.h"

namespace {

constexpr int champions_shown = 10;
// How long the champions stay up unless a key ends it: just under 20 s.
constexpr int champions_hundredths = 1999;

void champions_heading() {
    struct Text {
        int row, col;
        std::string text;
    };
    const Text texts[] = {
        // TRANSLATORS: the champions' heading, from the window's 21st column: at most 40 columns.
        {1, 20, tr("THE ALL-TIME CHAMPIONS:")},
        // TRANSLATORS: the first line of the champions' column heads, each head over its column: the
        // heads start at columns 1, 11, 20, 32 and 42 and each has up to 9 columns (the last 10).
        {3, 10, tr("Player    Total    Questions   Number    Percent")},
        // TRANSLATORS: the second line of the column heads, laid out as the first.
        {4, 10, tr("Name      Points   Answered    Correct   Correct")},
    };
    for (const Text& t : texts) {
        wn_locate(game.champions_window, t.row, t.col);
        wn_print_own_text(game.champions_window, "%s", t.text.c_str());
    }
    wn_locate(game.champions_window, 5, 5);
    wn_printf(game.champions_window, "%s", std::string(53, '\xC4').c_str());
}

// One line of the list from the hall-of-fame record in the buffer.
void champion_line(int place, const HallOfFameFields& fields) {
    wn_locate(game.champions_window, 6 + place - 1, 5);
    const HallOfFameRow row = hall_of_fame_row(fields);
    wn_printf(game.champions_window, "%2d.  ", place);
    wn_print_set_text(game.champions_window, row.name.c_str());
    wn_printf(game.champions_window, "%10lld    %6lld    %6lld    %6lld", row.points, row.answered, row.correct, row.percent);
}

// The champions from the selected hall of fame, through its selected points index.
void list_champions() {
    // Found already when the results were stored.
    const HallOfFameFields fields = hall_of_fame_fields();
    game.champions_window = window_open(0, 3, 8, 62, 17, game.window_attr, game.border_attr);
    if (go_bottom() < 0) program_exit(1);
    champions_heading();
    for (int place = 1; place <= champions_shown; ++place) {
        champion_line(place, fields);
        // Result 1: the backward skip passed the first entry, so every record is listed.
        if (skip_records(-1) == 1) break;
    }
}

// Shows the champions for about 20 seconds, or until a key.
void wait_for_reader() {
    bios_park_cursor();
    flush_keyboard();
    const ExpectedInput any_key(InputKind::any_key);
    wait_hundredths_for_key(champions_hundredths);
    flush_keyboard();
}

}  // namespace

void store_results() {
    upper_case_names();
    // A set that cannot be written keeps its hall of fame as it stands (start-up said so).
    if (game.read_only_set) {
        lock_game_set();
        open_hall_of_fame_to_list(game.file_set);
        unlock_table_set();
        return;
    }
    // One game at a time stores its results, and all of them or none: the
    // journal keeps what this end is about to store until it is stored.
    lock_game_set();
    TableChange change(end_of_game_intent(game.file_set, moved_question_pointers(), game.players, game.player_count));
    if (!change.ok()) program_exit(1);
    save_question_pointers();
    IndexHandle points_index = -1;
    // Storing pads the names; the winner's screen, still to come, centres them as typed.
    Player stored[std::size(game.players)];
    std::copy(std::begin(game.players), std::end(game.players), stored);
    store_in_hall_of_fame(game.file_set, stored, game.player_count, points_index);
    // A list of champions without this game's players would mislead: the
    // error page says why the results could not be stored, and where they are.
    const ChangeFailureLines lost{"The results of this game were not stored.",
                                  "The results of this game will be stored at the next start.",
                                  "The results of this game will be stored at the next start."};
    if (change.commit(lost) < 0) {
        end_table_set_work();
        program_exit(1);
    }
    select_index(points_index);
    unlock_table_set();
}

void end_of_game() {
    // Read under the set's lock: another game may have stored its results
    // since this one did.
    lock_game_set();
    list_champions();
    unlock_table_set();
    wait_for_reader();
    close_all_tables();
    // The set's log is checkpointed now, after the champions: a sync that
    // fails is said on the error page.
    if (remove_spent_table_journals() != 0) program_exit(1);
    kit_screen_restore();
    program_exit(0);
}
