// A complete small game written into a temporary directory through the table
// kit: the configuration table, six question tables and the hall of fame with
// its points and name indexes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tables/table_kit.h"
#include "table_error_log.h"
#include "temp_dir.h"

struct FixtureQuestion {
    std::string lines[3];
    std::string answers[4];
    std::string correct;  // "A" to "D" (any case, any width up to the field's)
};

struct FixtureNote {
    double frequency = 0, length = 0, pause = 0;
};

struct FixtureChampion {
    std::string name;  // stored as given (the game stores upper case, 6 wide)
    double points = 0, correct = 0, wrong = 0;
};

struct GameFiles {
    std::string labels[6] = {"HISTORY", "SCIENCE", "SPORT", "ARTS", "NATURE", "MUSIC"};
    std::string game_name = "QUIZ";
    std::string title = "The Quiz Game";
    double border_attr = 0x1E, window_attr = 0x1F, backdrop_attr = 0x17, name_attr = 0x1B;
    FixtureNote melodies[3][6];  // correct, wrong, victory
    double pointers[6] = {1, 1, 1, 1, 1, 1};
    std::vector<FixtureQuestion> questions[6];
    int correct_width = 1;  // of the question tables' CORRECT field
    std::vector<FixtureChampion> champions;
    // The configuration table's fields; a test may drop one or change a width.
    std::vector<FieldSpec> config_layout;
    bool config_has_record = true;
    // The language-driver byte of every table's header: the code page of the
    // set's text, which the texts above are given in. 0 names none.
    std::uint8_t language_driver = 0;

    GameFiles();  // short melodies, three questions per category
};

// A made-up question: "<category label> question <n>", answers "<n>A".."<n>D", correct letter given.
FixtureQuestion fixture_question(int category, int n, char correct);

// Writes <dir>/<BASE>.CFG, <BASE>1.DBF .. <BASE>6.DBF, <BASE>.HOF, .HPX (POINTS, not
// unique) and .HNX (NAME) and closes them all. Needs no machine unless the kit fails.
void write_game_files(const std::filesystem::path& dir, const std::string& base, const GameFiles& game);

// Forms the game's file set for the tables written by write_game_files (dir/base).
void use_game_files(const std::filesystem::path& dir, const std::string& base);
