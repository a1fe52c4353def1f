#include "globals.h"

std::string base_name;
std::string cfg_file_name;
std::string hof_file_name;
std::string hpx_file_name;
std::string hnx_file_name;
std::string question_file_names[6];
bool retrace_sync_switch = false;
bool bios_output_switch = false;

GameConfig game_config;
Melody correct_melody;
Melody wrong_melody;
Melody victory_melody;
std::int16_t border_attr = 0;
std::int16_t window_attr = 0;
std::int16_t backdrop_attr = 0;
std::int16_t name_attr = 0;

CategoryTable category_tables[6];
Player players[4];
std::int16_t player_count = 0;

std::int16_t game_over = 0;
std::int16_t turn_done = 0;
std::int16_t current_category = 0;
std::int16_t last_key = 0;
std::uint8_t answer_key = 0;
std::string correct_answer;
std::int16_t question_points = 0;

WindowHandle title_window = 0;
WindowHandle counter_window = 0;
WindowHandle message_window = 0;
WindowHandle questions_window = 0;
WindowHandle answers_window = 0;
WindowHandle players_window = 0;
WindowHandle spinner_window = 0;
WindowHandle winner_window = 0;
WindowHandle champions_window = 0;
WindowHandle waiting_window = 0;
bool results_replayed = false;

void reset_globals() {
    base_name.clear();
    cfg_file_name.clear();
    hof_file_name.clear();
    hpx_file_name.clear();
    hnx_file_name.clear();
    for (auto& n : question_file_names) n.clear();
    retrace_sync_switch = bios_output_switch = false;
    game_config = {};
    correct_melody = wrong_melody = victory_melody = {};
    border_attr = window_attr = backdrop_attr = name_attr = 0;
    for (auto& c : category_tables) c = {};
    for (auto& p : players) p = {};
    player_count = 0;
    game_over = turn_done = current_category = last_key = question_points = 0;
    answer_key = 0;
    correct_answer.clear();
    title_window = counter_window = message_window = questions_window = answers_window = 0;
    players_window = spinner_window = winner_window = champions_window = waiting_window = 0;
    results_replayed = false;
}
