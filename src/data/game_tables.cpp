#include "data/game_tables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "data/hall_of_fame.h"
#include "data/question_tables.h"
#include "data/table_layouts.h"
#include "globals.h"
#include "machine/delay.h"
#include "machine/keyboard.h"
#include "platform/machine.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/store/store.h"

namespace {

// The intent's first line: what it is and the form it is written in. The
// first form held all six pointers, each to be written where it differed from
// the table; the second holds only those the game moved ("-" for the others).
constexpr const char* intent_heading = "quiz end of game 2";
constexpr const char* first_intent_heading = "quiz end of game 1";
constexpr const char* waiting_text = " Waiting for the tables to be free.";
constexpr const char* stored_text = " The last game's results were stored.";
constexpr int stored_text_hundredths = 300;
// Before the configuration is read the colours are not known yet.
constexpr int plain_attr = 0x07;

WindowHandle waiting_window = 0;
// A game that could not store its results left them in the journal, and
// taking the lock has just stored them.
bool results_replayed = false;

// A line where the message window stands.
WindowHandle open_message_line(const char* text) {
    int attr = window_attr ? window_attr : plain_attr;
    int border = border_attr ? border_attr : plain_attr;
    WindowHandle line = window_open(0, 1, 17, 40, 1, attr, border);
    wn_puts(line, 0, 0, text);
    return line;
}

// The lock's taker closes it; it may still stand from the wait for the set's use.
void show_waiting() {
    if (!waiting_window) waiting_window = open_message_line(waiting_text);
}

// For three seconds, or until a key, which is no answer to what comes next.
void show_results_stored() {
    WindowHandle line = open_message_line(stored_text);
    flush_keyboard();
    for (int count = 0; count < stored_text_hundredths && !key_pressed(); ++count) wait_hundredths(1);
    flush_keyboard();
    wn_close(line);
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

// A question pointer the configuration table can hold: a whole record number
// from 0 (a category without questions) to the largest its field takes.
bool storable_pointer(double value) {
    return std::isfinite(value) && value == std::trunc(value) && value >= 0 && value <= largest_question_pointer;
}

// A player's points or answers: the game counts each up from 0 in 16 bits,
// and every hall-of-fame field holds any such number.
bool storable_count(std::int16_t value) { return value >= 0; }

// What an end of the game stores, as its intent holds it.
struct GameResults {
    PointerMoves pointers;
    Player players[4];
    std::int16_t player_count = 0;
};

bool read_pointers(std::istringstream& line, bool first_form, PointerMoves& out) {
    std::string word;
    if (!(line >> word) || word != "pointers") return false;
    for (std::optional<double>& pointer : out) {
        if (!(line >> word)) return false;
        if (word == "-" && !first_form) continue;
        double value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || !storable_pointer(value)) return false;
        pointer = value;
    }
    return !(line >> word);
}

bool read_player(std::istringstream& line, Player& p) {
    std::string word;
    if (!(line >> word) || word != "player" || !(line >> word) || !unhex(word, p.name, sizeof p.name)) return false;
    for (std::int16_t* count : {&p.points, &p.correct, &p.wrong})
        if (!number(line, *count) || !storable_count(*count)) return false;
    return !(line >> word);
}

// The results an intent holds; false when it is not one of ours or holds a
// number the tables cannot take.
bool read_intent(const std::string& intent, GameResults& out) {
    std::istringstream in(intent);
    std::string line;
    if (!std::getline(in, line) || (line != intent_heading && line != first_intent_heading)) return false;
    const bool first_form = line == first_intent_heading;
    if (!std::getline(in, line)) return false;
    std::istringstream pointers(line);
    if (!read_pointers(pointers, first_form, out.pointers)) return false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (out.player_count == 4 || !read_player(fields, out.players[out.player_count])) return false;
        ++out.player_count;
    }
    return true;
}

std::string number_text(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A number the end of the game cannot store, on the error page as the kit
// names a value too wide for its field; then the program ends (status 1).
[[noreturn]] void refuse_number(const std::string& table, const std::string& field, double value) {
    report_table_error({table_error::field_overflow, table_error_text(table_error::field_overflow),
                        {table_file_name(table, ".DBF"), "Field: " + field, "Value: " + number_text(value)}});
    program_exit(1);
}

// Stops the end of the game before anything is written when a number it is
// about to record could not be stored (or replayed) whole.
void check_results(const PointerMoves& moves) {
    for (int c = 0; c < 6; ++c)
        if (moves[c] && !storable_pointer(*moves[c]))
            refuse_number(cfg_file_name, "QUEST" + std::to_string(c + 1) + "PTR", *moves[c]);
    for (int p = 0; p < player_count; ++p) {
        const Player& player = players[p];
        const std::pair<const char*, std::int16_t> counts[] = {
            {"POINTS", player.points}, {"CORRECT", player.correct}, {"WRONG", player.wrong}};
        for (const auto& [field, value] : counts)
            if (!storable_count(value)) refuse_number(hof_file_name, field, value);
    }
}

// What replaying takes from the game's globals, given back afterwards.
struct SavedGlobals {
    Player players_then[4];
    std::int16_t count_then = player_count;
    SavedGlobals() {
        std::memcpy(static_cast<void*>(players_then), static_cast<const void*>(players), sizeof players);
    }
    ~SavedGlobals() {
        std::memcpy(static_cast<void*>(players), static_cast<const void*>(players_then), sizeof players);
        player_count = count_then;
    }
};

void close(TableHandle table) {
    select_table(table);
    close_table();
}

}  // namespace

TableSetHooks game_set_hooks(void (*waiting)()) {
    TableSetHooks hooks;
    hooks.waiting = waiting;
    hooks.replay = replay_end_of_game;
    hooks.files = {cfg_file_name, hof_file_name, hpx_file_name, hnx_file_name};
    hooks.files.insert(hooks.files.end(), std::begin(question_file_names), std::end(question_file_names));
    hooks.journal_help = "Run: quizmake check " + base_name + "\nor: quizmake repair --set-aside-journal " + base_name;
    return hooks;
}

void lock_game_set() {
    int locked = lock_table_set(base_name.c_str(), game_set_hooks(show_waiting));
    if (waiting_window) wn_close(waiting_window);
    waiting_window = 0;
    if (locked < 0) program_exit(1);
}

void prepare_game_set() {
    results_replayed = false;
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
    if (results_replayed) show_results_stored();
}

std::string end_of_game_intent() {
    const PointerMoves moves = moved_question_pointers();
    check_results(moves);
    std::ostringstream out;
    out << intent_heading << "\npointers";
    for (const std::optional<double>& pointer : moves) out << ' ' << (pointer ? number_text(*pointer) : "-");
    for (int p = 0; p < player_count; ++p) {
        const Player& player = players[p];
        out << "\nplayer " << hex(player.name) << ' ' << player.points << ' ' << player.correct << ' '
            << player.wrong;
    }
    return out.str();
}

int replay_end_of_game(const std::string& intent) {
    GameResults results;
    if (!read_intent(intent, results)) return -1;
    SavedGlobals saved;
    std::memcpy(static_cast<void*>(players), static_cast<const void*>(results.players), sizeof players);
    player_count = results.player_count;
    TableHandle cfg = write_question_pointers(results.pointers);
    IndexHandle points_index = -1;
    TableHandle hof = store_in_hall_of_fame(points_index);
    close(hof);
    close(cfg);
    results_replayed = true;
    return 0;
}
