/*
 * Opens the six category question tables and checks their fields, moves a category's table to its
 * next record after each question, and collects the records that moved so they can be written back
 * to the configuration table once every table is closed.
 */
#include "game/question_rotation.h"

#include <string>

#include "data/required_field.h"
#include "globals.h"
#include "platform/machine.h"

void open_question_tables() {
    static const char* const lines[3] = {"LINE_1", "LINE_2", "LINE_3"};
    static const char* const answers[4] = {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"};
    for (int c = 0; c < 6; ++c) {
        CategoryTable& cat = game.category_tables[c];
        const std::string& name = game.file_set.question_file_names[c];
        cat.table = open_table(name.c_str());
        // A table that cannot be opened ends the program with status 1 before any field lookup.
        if (cat.table < 0) program_exit(1);
        for (int i = 0; i < 3; ++i) cat.line_fields[i] = required_field(name, lines[i]);
        for (int i = 0; i < 4; ++i) cat.answer_fields[i] = required_field(name, answers[i]);
        cat.correct_field = required_field(name, "CORRECT");
    }
}

void advance_question(int category) {
    if (skip_records(1) == 3) go_record(1);  // past the last record: start the table again
    // Category is 1-based here (1..6), so its slot is category - 1.
    game.category_tables[category - 1].current_record = static_cast<double>(record_number());
}

PointerMoves moved_question_pointers() {
    PointerMoves moves;
    // Categories still at their starting record are left out, so only moved pointers are written.
    for (int c = 0; c < 6; ++c)
        if (game.category_tables[c].current_record != game.category_tables[c].start_record)
            moves[c] = game.category_tables[c].current_record;
    return moves;
}

void save_question_pointers() {
    close_all_tables();
    write_question_pointers(game.file_set.cfg_file_name, moved_question_pointers());
}

