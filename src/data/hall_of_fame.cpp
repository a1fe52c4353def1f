#include "data/hall_of_fame.h"

#include <cstring>
#include <string>

#include "data/game_tables.h"
#include "data/question_tables.h"
#include "data/required_field.h"
#include "data/table_numbers.h"
#include "globals.h"
#include "machine/delay.h"
#include "machine/keyboard.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/store/store.h"

namespace {
HallOfFameFields hof_fields;

constexpr int champions_shown = 10;

void champions_heading() {
    struct Text {
        int row, col;
        std::string text;
    };
    const Text texts[] = {
        {1, 20, "THE ALL-TIME CHAMPIONS:"},
        {3, 10, "Player    Total    Questions   Number    Percent"},
        {4, 10, "Name      Points   Answered    Correct   Correct"},
        {5, 5, std::string(53, '\xC4')},
    };
    for (const Text& t : texts) {
        wn_locate(champions_window, t.row, t.col);
        wn_printf(champions_window, "%s", t.text.c_str());
    }
}

// One line of the list from the hall-of-fame record in the buffer.
void champion_line(int place) {
    wn_locate(champions_window, 6 + place - 1, 5);
    const char* stored_name = text_value(hof_fields.name);
    std::string name = stored_name ? stored_name : "";
    long points = table_int32(numeric_value(hof_fields.points));
    double correct_total = numeric_value(hof_fields.correct);
    double answered_total = numeric_value(hof_fields.wrong) + numeric_value(hof_fields.correct);
    long correct = table_int32(correct_total);
    long answered = table_int32(answered_total);
    long percent = answered == 0 ? 0 : static_cast<long>(static_cast<long long>(correct) * 100 / answered);
    wn_printf(champions_window, "%2d.  %s%10ld    %6ld    %6ld    %6ld", place, name.c_str(), points, answered,
              correct, percent);
}

void list_champions() {
    champions_window = window_open(0, 3, 8, 62, 17, window_attr, border_attr);
    if (go_bottom() < 0) program_exit(1);
    champions_heading();
    for (int place = 1; place <= champions_shown; ++place) {
        champion_line(place);
        // Result 1: the backward skip passed the first entry, so every record is listed.
        if (skip_records(-1) == 1) break;
    }
}

// Shows the champions for about 20 seconds, or until a key.
void wait_for_reader() {
    bios_park_cursor();
    flush_keyboard();
    for (int count = 1; count < 2000 && !key_pressed(); ++count) wait_hundredths(1);
    flush_keyboard();
}
}  // namespace

void add_to_hall_of_fame(int p, const HallOfFameFields& f) {
    char* name = players[p].name;
    std::size_t length = std::strlen(name);
    while (length < 6) name[length++] = ' ';
    name[6] = '\0';
    if (d4seek(name) != 0) {
        go_record(0);
        replace_field(f.name, name);
        replace_field(f.points, static_cast<double>(players[p].points));
        replace_field(f.correct, static_cast<double>(players[p].correct));
        replace_field(f.wrong, static_cast<double>(players[p].wrong));
        write_record(0);
    } else {
        replace_field(f.points, numeric_value(f.points) + players[p].points);
        replace_field(f.correct, numeric_value(f.correct) + players[p].correct);
        replace_field(f.wrong, numeric_value(f.wrong) + players[p].wrong);
        write_record(record_number());
    }
}

TableHandle store_in_hall_of_fame(IndexHandle& points_index) {
    TableHandle hof = open_table_for_writing(hof_file_name.c_str());
    if (hof < 0) program_exit(1);
    // A table without one of these would be written and listed through a
    // reference to nothing, so it stops the program like a table that cannot be opened.
    hof_fields.name = required_field(hof_file_name, "NAME");
    hof_fields.points = required_field(hof_file_name, "POINTS");
    hof_fields.correct = required_field(hof_file_name, "CORRECT");
    hof_fields.wrong = required_field(hof_file_name, "WRONG");
    points_index = open_index_for_writing(hpx_file_name.c_str());
    if (points_index < 0) program_exit(1);
    IndexHandle name_index = open_index_for_writing(hnx_file_name.c_str());
    if (name_index < 0) program_exit(1);
    select_index(name_index);
    // Each player is stored before the next is looked up, so two players of
    // one name add up in one record.
    for (int p = 0; p < player_count; ++p) add_to_hall_of_fame(p, hof_fields);
    return hof;
}

void end_of_game() {
    // One game at a time stores its results, and all of them or none: the
    // journal keeps what this end is about to store until it is stored.
    lock_game_set();
    if (begin_table_change(end_of_game_intent()) < 0) program_exit(1);
    save_question_pointers();
    IndexHandle points_index = -1;
    store_in_hall_of_fame(points_index);
    // A list of champions without this game's players would mislead: the
    // error page says why the results could not be stored, and where they are.
    const ChangeFailureLines lost{"The results of this game were not stored.",
                                  "The results of this game will be stored at the next start.", ""};
    if (commit_table_change(lost) < 0) {
        end_table_set_work();
        program_exit(1);
    }
    select_index(points_index);
    list_champions();
    unlock_table_set();
    wait_for_reader();
    close_all_tables();
    kit_screen_restore();
    program_exit(0);
}
