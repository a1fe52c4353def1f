// The one set of global records the game shares: the file set, the
// configuration, the categories, the players, the turn state and the windows.
#pragma once

#include <cstdint>
#include <string>

#include "data/display_values.h"
#include "data/player.h"
#include "platform/tables/table_kit.h"
#include "platform/screen/window_kit.h"

// ---- File set: every data file of a game is named from one base name.
extern std::string base_name;
extern std::string cfg_file_name;
extern std::string hof_file_name;
extern std::string hpx_file_name;
extern std::string hnx_file_name;
extern std::string question_file_names[6];  // categories 1..6 at 0..5
extern bool retrace_sync_switch;
extern bool bios_output_switch;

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
extern GameConfig game_config;
extern Melody correct_melody;
extern Melody wrong_melody;
extern Melody victory_melody;
extern std::int16_t border_attr;
extern std::int16_t window_attr;
extern std::int16_t backdrop_attr;
extern std::int16_t name_attr;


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
extern CategoryTable category_tables[6];

// ---- Players.
extern Player players[4];
extern std::int16_t player_count;
// sound_on lives with the tones (machine/delay.h).

// ---- Turn state.
extern std::int16_t game_over;
extern std::int16_t turn_done;
extern std::int16_t current_category;  // 1..6
extern std::int16_t last_key;
extern std::uint8_t answer_key;
extern std::string correct_answer;
extern std::int16_t question_points;

// ---- Windows.
extern WindowHandle title_window;
extern WindowHandle counter_window;
extern WindowHandle message_window;
extern WindowHandle questions_window;
extern WindowHandle answers_window;
extern WindowHandle players_window;
extern WindowHandle spinner_window;
extern WindowHandle winner_window;
extern WindowHandle champions_window;
extern WindowHandle waiting_window;  // the line shown while another program holds the set's lock

// A game that could not store its results left them in the set's journal, and
// start-up has just stored them.
extern bool results_replayed;

// Puts every global back as at program start (tests run several games in one process).
void reset_globals();
