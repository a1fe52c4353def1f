// The one set of records the game shares: the file set, the configuration,
// the categories, the players, the turn state, the windows and the spinner.
// They are members of one struct, read as `game.player_count` and so on
// everywhere, so that `game = GameState{}` puts all of them back as at program
// start (tests run several games in one process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/display_values.h"
#include "data/player.h"
#include "data/set_files.h"
#include "platform/tables/table_kit.h"
#include "platform/screen/window_kit.h"

// ---- Configuration.
struct Note {
    std::int16_t frequency = 0;  // hertz; 0 or less sounds nothing
    std::int16_t length = 0;     // hundredths
    std::int16_t pause = 0;      // hundredths of silence after the tone
};
struct Melody {
    Note notes[6];
};
struct GameConfig {
    std::string game_name;  // NAME, as stored (trailing blanks kept)
    std::string title;      // TITLE, as stored
};

// ---- Categories: element c-1 is category c.
struct CategoryTable {
    TableHandle table = -1;
    FieldRef line_fields[3] = {-1, -1, -1};
    FieldRef answer_fields[4] = {-1, -1, -1, -1};
    FieldRef correct_field = -1;
    double current_record = 0;  // next question's record number, as stored
    double start_record = 0;    // current_record as read when the game started
    std::string label;          // CATn, as stored (trailing blanks kept)
};

struct GameState {
    // File set: every data file of a game is named from one base name.
    FileSet file_set;
    bool retrace_sync_switch = false;
    bool bios_output_switch = false;
    // The code page of the set's text (platform/code_pages.h), as its
    // configuration table names it; named is false for a header that leaves
    // it 0 or holds a byte we do not know, read as code page 437.
    int code_page = 0;
    bool code_page_named = false;
    // The languages the command line asks for (--language), most wanted first;
    // empty: the locale's.
    std::vector<std::string> languages;

    // Configuration.
    GameConfig game_config;
    Melody correct_melody;
    Melody wrong_melody;
    Melody victory_melody;
    std::int16_t border_attr = 0;
    std::int16_t window_attr = 0;
    std::int16_t backdrop_attr = 0;
    std::int16_t name_attr = 0;

    CategoryTable category_tables[6];

    // Players (sound_on lives with the tones, in the machine's state).
    Player players[4];
    std::int16_t player_count = 0;

    // Turn state.
    std::int16_t game_over = 0;
    std::int16_t turn_done = 0;
    std::int16_t current_category = 0;  // 1..6
    std::int16_t last_key = 0;
    std::uint8_t answer_key = 0;
    std::string correct_answer;
    std::int16_t question_points = 0;

    // Windows.
    WindowHandle title_window = 0;
    WindowHandle counter_window = 0;
    WindowHandle message_window = 0;
    WindowHandle questions_window = 0;
    WindowHandle answers_window = 0;
    WindowHandle players_window = 0;
    WindowHandle spinner_window = 0;
    WindowHandle winner_window = 0;
    WindowHandle champions_window = 0;
    WindowHandle waiting_window = 0;  // the line shown while another program holds the set's lock

    // A game that could not store its results left them in the set's journal,
    // and start-up has just stored them.
    bool results_replayed = false;
    // The set cannot be written (read-only media, an immutable file): the game
    // is played, and its results are not stored.
    bool read_only_set = false;

    // The spinner, set at the start of every spin (game/spinner.h).
    std::int16_t spin_delay = 2;
    std::int16_t spin_stopping = 0;
    std::int16_t spin_run_out = 0;
    // Never reseeded: the run-outs of a program run follow one fixed sequence.
    std::uint32_t spin_random_state = 1;
};
extern GameState game;
