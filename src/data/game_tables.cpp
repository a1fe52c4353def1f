#include "data/game_tables.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "data/hall_of_fame.h"
#include "data/question_tables.h"
#include "globals.h"
#include "platform/machine.h"

namespace {

// The intent's first line: what it is and the form it is written in.
constexpr const char* intent_heading = "quiz end of game 1";
constexpr const char* waiting_text = " Waiting for the tables to be free.";
// Before the configuration is read the colours are not known yet.
constexpr int plain_attr = 0x07;

WindowHandle waiting_window = 0;

// A line where the message window stands; the lock's taker closes it.
void show_waiting() {
    if (waiting_window) return;  // still shown from the wait for the set's use
    int attr = window_attr ? window_attr : plain_attr;
    int border = border_attr ? border_attr : plain_attr;
    waiting_window = window_open(0, 1, 17, 40, 1, attr, border);
    wn_puts(waiting_window, 0, 0, waiting_text);
}

// A name as "=" and two hex digits a byte, so that an empty name or one with blanks stays one word.
std::string hex(const char* text) {
    std::string out = "=";
    char digits[3];
    for (const char* c = text; *c; ++c) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(*c));
        out += digits;
    }
    return out;
}

bool unhex(const std::string& text, char* out, std::size_t room) {
    if (text.empty() || text[0] != '=' || text.size() % 2 != 1 || text.size() / 2 >= room) return false;
    std::size_t n = 0;
    for (std::size_t i = 1; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2 || value == 0) return false;
        out[n++] = static_cast<char>(value);
    }
    out[n] = '\0';
    return true;
}

template <typename Number>
bool number(std::istringstream& in, Number& out) {
    std::string word;
    if (!(in >> word)) return false;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && end == word.data() + word.size();
}

// The globals an intent sets, taken from it; false when it is not one of ours.
bool read_intent(const std::string& intent) {
    std::istringstream in(intent);
    std::string line, word;
    if (!std::getline(in, line) || line != intent_heading) return false;
    if (!std::getline(in, line)) return false;
    std::istringstream pointers(line);
    if (!(pointers >> word) || word != "pointers") return false;
    for (CategoryTable& c : category_tables)
        if (!number(pointers, c.current_record)) return false;
    player_count = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (player_count == 4 || !(fields >> word) || word != "player" || !(fields >> word)) return false;
        Player& p = players[player_count];
        p = {};
        if (!unhex(word, p.name, sizeof p.name) || !number(fields, p.points) || !number(fields, p.correct) ||
            !number(fields, p.wrong))
            return false;
        ++player_count;
    }
    return true;
}

// What replaying takes from the game's globals, given back afterwards.
struct SavedGlobals {
    Player players_then[4];
    std::int16_t count_then = player_count;
    double pointers_then[6];
    SavedGlobals() {
        std::memcpy(static_cast<void*>(players_then), static_cast<const void*>(players), sizeof players);
        for (int c = 0; c < 6; ++c) pointers_then[c] = category_tables[c].current_record;
    }
    ~SavedGlobals() {
        std::memcpy(static_cast<void*>(players), static_cast<const void*>(players_then), sizeof players);
        player_count = count_then;
        for (int c = 0; c < 6; ++c) category_tables[c].current_record = pointers_then[c];
    }
};

void close(TableHandle table) {
    select_table(table);
    close_table();
}

}  // namespace

TableSetHooks game_set_hooks(void (*waiting)()) { return {waiting, replay_end_of_game}; }

void lock_game_set() {
    int locked = lock_table_set(base_name.c_str(), game_set_hooks(show_waiting));
    if (waiting_window) wn_close(waiting_window);
    waiting_window = 0;
    if (locked < 0) program_exit(1);
}

void prepare_game_set() {
    // The set is in use from here until the program ends: a change that
    // rewrites what the game reads waits for it, or waits to be done first.
    if (use_table_set(base_name.c_str(), game_set_hooks(show_waiting)) < 0) program_exit(1);
    lock_game_set();
    // The end of the game writes these: a game whose results could not be
    // stored is better not begun.
    if (open_table_for_writing(cfg_file_name.c_str()) < 0) program_exit(1);
    close_table();
    if (open_table_for_writing(hof_file_name.c_str()) < 0 || open_index_for_writing(hpx_file_name.c_str()) < 0 ||
        open_index_for_writing(hnx_file_name.c_str()) < 0)
        program_exit(1);
    close_table();
    unlock_table_set();
}

std::string end_of_game_intent() {
    std::ostringstream out;
    out << intent_heading << "\npointers";
    char text[32];
    for (const CategoryTable& c : category_tables) {
        auto end = std::to_chars(text, text + sizeof text, c.current_record).ptr;
        out << ' ' << std::string(text, end);
    }
    for (int p = 0; p < player_count; ++p) {
        const Player& player = players[p];
        out << "\nplayer " << hex(player.name) << ' ' << player.points << ' ' << player.correct << ' '
            << player.wrong;
    }
    return out.str();
}

int replay_end_of_game(const std::string& intent) {
    SavedGlobals saved;
    if (!read_intent(intent)) return -1;
    TableHandle cfg = write_question_pointers();
    IndexHandle points_index = -1;
    TableHandle hof = store_in_hall_of_fame(points_index);
    close(hof);
    close(cfg);
    return 0;
}
