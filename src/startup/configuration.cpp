/*
 * Reads record 1 of the configuration table into the game globals: each category's start record
 * and label, the game name and title, four screen attributes and three six-note melodies. The
 * pointer, label, name and title fields are looked up before the record is read; any field that is
 * missing ends the program, as does failing to open or close the table.
 */
#include "startup/configuration.h"

#include <string>

#include "data/required_field.h"
#include "data/table_numbers.h"
#include "globals.h"
#include "platform/machine.h"
#include "startup/game_code_page.h"

namespace {
// A configured number as the game's 16-bit integer: the nearest limit keeps a
// too-large attribute or length harmless.
std::int16_t read_int16(const char* field) {
    return table_int16(numeric_value(required_field(game.file_set.cfg_file_name, field)));
}

// Names are a letter, a word and the note number: for n = 2 and the wrong melody, WSOUND2, WLEN2
// and WDELAY2 fill wrong_melody.notes[1].
void read_melody_notes() {
    Melody* melodies[3] = {&game.correct_melody, &game.wrong_melody, &game.victory_melody};
    const char* prefixes = "CWV";
    for (int n = 1; n <= 6; ++n) {
        std::string digit = std::to_string(n);
        for (int m = 0; m < 3; ++m) {
            Note& note = melodies[m]->notes[n - 1];
            std::string p(1, prefixes[m]);
            note.frequency = read_int16((p + "SOUND" + digit).c_str());
            note.length = read_int16((p + "LEN" + digit).c_str());
            note.pause = read_int16((p + "DELAY" + digit).c_str());
        }
    }
}
}  // namespace

void load_configuration() {
    if (open_table(game.file_set.cfg_file_name.c_str()) < 0) program_exit(1);
    // Must follow open_table, since the code page comes from the selected table's header.
    take_game_code_page();

    FieldRef pointers[6], labels[6];
    for (int n = 1; n <= 6; ++n)
        pointers[n - 1] = required_field(game.file_set.cfg_file_name, ("QUEST" + std::to_string(n) + "PTR").c_str());
    for (int n = 1; n <= 6; ++n)
        labels[n - 1] = required_field(game.file_set.cfg_file_name, ("CAT" + std::to_string(n)).c_str());
    FieldRef name = required_field(game.file_set.cfg_file_name, "NAME");
    FieldRef title = required_field(game.file_set.cfg_file_name, "TITLE");

    go_record(1);  // a table without records reads as blanks: zeros and empty texts
    for (int c = 0; c < 6; ++c)
        game.category_tables[c].current_record = game.category_tables[c].start_record = numeric_value(pointers[c]);
    for (int c = 0; c < 6; ++c) game.category_tables[c].label = text_value(labels[c]);
    game.game_config.game_name = text_value(name);
    game.game_config.title = text_value(title);

    game.border_attr = read_int16("ATRBORDER");
    game.window_attr = read_int16("ATRWINDOW");
    game.backdrop_attr = read_int16("ATRBDROP");
    game.name_attr = read_int16("ATRNAME");
    read_melody_notes();

    if (close_table() < 0) program_exit(1);
}
