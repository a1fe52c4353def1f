#include "data/game_tables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "data/hall_of_fame.h"
#include "data/required_field.h"
#include "data/table_layouts.h"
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
void check_results(const FileSet& files, const PointerMoves& moves, const Player* players, int count) {
    for (int c = 0; c < 6; ++c)
        if (moves[c] && !storable_pointer(*moves[c]))
            refuse_number(files.cfg_file_name, "QUEST" + std::to_string(c + 1) + "PTR", *moves[c]);
    for (int p = 0; p < count; ++p) {
        const Player& player = players[p];
        const std::pair<const char*, std::int16_t> counts[] = {
            {"POINTS", player.points}, {"CORRECT", player.correct}, {"WRONG", player.wrong}};
        for (const auto& [field, value] : counts)
            if (!storable_count(value)) refuse_number(files.hof_file_name, field, value);
    }
}

void close(TableHandle table) {
    select_table(table);
    close_table();
}

}  // namespace

TableSetHooks game_set_hooks(const std::string& base, void (*waiting)()) {
    TableSetHooks hooks;
    hooks.waiting = waiting;
    hooks.replay = [base](const std::string& intent) { return replay_end_of_game(base, intent); };
    hooks.files = file_set_of(base).all_files();
    hooks.journal_help = "Run: quizmake check " + base + "\nor: quizmake repair --set-aside-journal " + base;
    return hooks;
}

std::string end_of_game_intent(const FileSet& files, const PointerMoves& moves, const Player* players,
                               int count) {
    check_results(files, moves, players, count);
    std::ostringstream out;
    out << intent_heading << "\npointers";
    for (const std::optional<double>& pointer : moves) out << ' ' << (pointer ? number_text(*pointer) : "-");
    for (int p = 0; p < count; ++p) {
        const Player& player = players[p];
        out << "\nplayer " << hex(player.name) << ' ' << player.points << ' ' << player.correct << ' '
            << player.wrong;
    }
    return out.str();
}

int replay_end_of_game(const std::string& base, const std::string& intent) {
    GameResults results;
    if (!read_intent(intent, results)) return -1;
    const FileSet files = file_set_of(base);
    TableHandle cfg = write_question_pointers(files.cfg_file_name, results.pointers);
    IndexHandle points_index = -1;
    TableHandle hof = store_in_hall_of_fame(files, results.players, results.player_count, points_index);
    close(hof);
    close(cfg);
    return 0;
}

TableHandle write_question_pointers(const std::string& cfg_file, const PointerMoves& moves) {
    TableHandle cfg = open_table_for_writing(cfg_file.c_str());
    if (cfg < 0) program_exit(1);
    FieldRef pointers[6];
    for (int n = 1; n <= 6; ++n)
        pointers[n - 1] = required_field(cfg_file, ("QUEST" + std::to_string(n) + "PTR").c_str());
    go_record(1);
    for (int c = 0; c < 6; ++c)
        if (moves[c]) replace_field(pointers[c], *moves[c]);
    write_record(1);
    return cfg;
}
