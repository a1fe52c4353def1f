// Every screen of the game in every language we ship, at 80 x 25 through the
// scripted machine: each text the game looked up must be seen whole on the
// screen (a text too long for its field or window is cut at its edge, one
// drawn over another loses its letters), the language must be the one asked
// for (its catalog drawn in the set's page, every letter of it held), and the
// language's own yes and no letters must answer.
//
// QUIZ_FIT_LANGUAGE=xx runs the languages' tests for that one alone (po/fit.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game_fixture.h"
#include "game_program.h"
#include "game_screen_fixture.h"
#include "game/question_display.h"
#include "game_script.h"
#include "platform/catalog.h"
#include "platform/languages.h"
#include "platform/code_pages.h"
#include "platform/room/room_texts.h"
#include "platform/screen/error_page.h"
#include "platform/screen/screen.h"
#include "platform/tables/key_expression.h"
#include "platform/tables/table_errors.h"
#include "platform/terminal/terminal.h"
#include "platform/texts.h"
#include "startup/game_screen.h"
#include "startup/room_lobby.h"

namespace {

struct Language {
    const char* code;
    int page_number;    // the code page of its sets
    char32_t yes, no;   // its own letters, typed in lower case
};

const Language shipped[] = {
    {"pl", 852, U't', U'n'}, {"ru", 866, U'д', U'н'}, {"el", 737, U'ν', U'ο'},
    {"tr", 857, U'e', U'h'}, {"de", 850, U'j', U'n'}, {"fr", 850, U'o', U'n'},
    {"es", 850, U's', U'n'}, {"it", 850, U's', U'n'}, {"pt", 850, U's', U'n'}, {"nl", 850, U'j', U'n'},
    {"uk", 866, U'т', U'н'}, {"cs", 852, U'a', U'n'}, {"hu", 852, U'i', U'n'}, {"hr", 852, U'd', U'n'},
    {"da", 865, U'j', U'n'}, {"nb", 865, U'j', U'n'}, {"is", 861, U'j', U'n'},
};

const std::string catalog_folder = QUIZ_BINARY_DIR "/locale";

std::vector<Language> languages_to_fit() {
    const char* one = std::getenv("QUIZ_FIT_LANGUAGE");
    std::vector<Language> out;
    for (const Language& l : shipped)
        if (!one || !*one || std::string(one) == l.code) out.push_back(l);
    return out;
}

int page_of(const Language& l) { return *code_page_of_number(l.page_number); }

// Puts the language's catalog in use for a set in its page, and gives it;
// nullopt when there is none or the page lacks a letter of it.
std::optional<Catalog> use_language(const Language& l) {
    std::optional<Catalog> catalog = Catalog::read(read_message_catalog({catalog_folder}, l.code));
    if (catalog && !use_catalog(*catalog, l.code, page_of(l))) return std::nullopt;
    return catalog;
}

Keystroke letter_key(const Language& l, char32_t letter) {
    return make_keystroke(0, *code_page_byte(page_of(l), letter));
}

// The parts of a text between its printf values, each of which must be seen whole.
std::vector<std::string> literal_parts(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            part += text[i];
            continue;
        }
        while (++i < text.size() && std::string("-+ #0123456789.l").find(text[i]) != std::string::npos) {
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Every row the screen has shown, as its bytes; the texts looked up meanwhile.
struct ScreenWatch {
    std::set<std::string> rows;
    std::set<std::string> texts;
    std::set<std::string> languages;  // the language in use at each look

    void look() {
        for (int r = 0; r < screen_rows; ++r) rows.insert(screen_bytes(r, 0, screen_cols));
        for (std::string& t : take_texts_looked_up()) texts.insert(std::move(t));
        languages.insert(texts_language());
    }
    bool seen_whole(const std::string& part) const {
        for (const std::string& row : rows)
            if (row.find(part) != std::string::npos) return true;
        return false;
    }
    // Whether a row showed the text whole: its parts in order, each value
    // between them (a name, a letter, a number) at most 12 cells wide.
    bool seen_text(const std::string& text) const {
        const std::vector<std::string> parts = literal_parts(text);
        if (parts.empty()) return true;
        for (const std::string& row : rows)
            for (std::size_t at = row.find(parts[0]); at != std::string::npos; at = row.find(parts[0], at + 1)) {
                std::size_t end = at + parts[0].size();
                bool whole = true;
                for (std::size_t i = 1; i < parts.size() && whole; ++i) {
                    const std::size_t next = row.find(parts[i], end + 1);
                    whole = next != std::string::npos && next - end <= 12;
                    if (whole) end = next + parts[i].size();
                }
                if (whole) return true;
            }
        return false;
    }
    // The texts never seen whole.
    std::vector<std::string> cut_texts() const {
        std::vector<std::string> cut;
        for (const std::string& text : texts)
            if (!seen_text(text)) cut.push_back(text);
        return cut;
    }
};

struct LanguagesTest : ::testing::Test {
    void SetUp() override { reset_for_play(); }
    void TearDown() override {
        close_all_tables();
        record_texts_looked_up(false);
    }

    // Plays a game in the language on a set in its page, looking at the screen
    // every 20 ms of the game's clock and as each key comes.
    int play(const Language& l, ScriptedMachine& m, ScreenWatch& watch, GameFiles files, const std::string& folder) {
        files.language_driver = code_page(page_of(l)).driver;
        m.languages = {l.code};
        m.catalog_folder = catalog_folder;
        m.before_key = [&watch] { watch.look(); };
        for (std::int64_t t = 0; t < seconds(400); t += hundredths(2)) m.at(t, [&watch] { watch.look(); });
        record_texts_looked_up(true);
        write_game_files(folder, "QUIZ", files);
        const int status = run_game_program(folder + "/QUIZ", folder + "/bin/quizwheel");
        watch.look();
        return status;
    }
};

// Two games a language: a tie after a declined quit, a time-out revealed
// with F1 and a wrong answer; then one player who wins alone and quits.
TEST_F(LanguagesTest, EveryTextOfEveryScreenFitsInEveryLanguage) {
    for (const Language& l : languages_to_fit()) {
        SCOPED_TRACE(l.code);
        ScreenWatch watch;
        {
            reset_for_play();
            ScriptedMachine m;
            TempDir dir;
            GameScript script{m};
            m.keys("2\r");
            m.keys("wwwwww\r");  // the widest names the field takes
            m.keys("mmmmmm\r");
            m.key(letter_key(l, l.yes));
            m.key(keys::enter);
            script.declined_quit_then_answered(3, 'A', 0, letter_key(l, l.no));  // right: 100
            script.timed_out_turn(4);
            m.key_after(seconds(60), keys::f(1));
            m.key_after(seconds(3), keys::ch('k'));
            script.answered_turn(5, 'c', 0);  // right: 100
            script.answered_turn(1, 'a', 0);  // wrong
            script.after_miss(keys::ch(' '));
            script.prompt_wait = seconds(2);
            script.quit(letter_key(l, l.yes));
            m.key_after(seconds(1), keys::ch('k'));  // during the victory melody
            m.key_after(seconds(2), keys::ch(' '));  // the champions
            EXPECT_EQ(play(l, m, watch, GameFiles{}, dir.path().string()), 0);
            EXPECT_EQ(m.keys_left(), 0u) << "the game ended before its script: a yes or no letter not taken?";
        }
        {
            reset_for_play();
            ScriptedMachine m;
            TempDir dir;
            GameScript script{m};
            m.keys("1\rwwwwww\r");
            m.key(letter_key(l, l.no));
            m.key(keys::enter);
            script.answered_turn(3, 'A', 57);  // right: 43 points
            script.prompt_wait = seconds(10);  // after the right answer's melody
            script.quit(letter_key(l, l.yes));
            m.key_after(seconds(1), keys::ch('k'));
            m.key_after(seconds(2), keys::ch(' '));
            EXPECT_EQ(play(l, m, watch, GameFiles{}, dir.path().string()), 0);
            EXPECT_EQ(m.keys_left(), 0u);
        }
        EXPECT_EQ(watch.languages.count(l.code), 1u) << "the catalog was not used: missing, or a letter its page lacks";
        watch.texts.erase(trc("yes and no keys", "YN"));  // keys, not drawn
        EXPECT_EQ(watch.cut_texts(), std::vector<std::string>{});
        // The screens above: the set-up, the turn's texts, the winners and the champions.
        EXPECT_GE(watch.texts.size(), 25u);
        for (const char* english : {"WE HAVE A TIE!", "THE WINNER IS", "THE ALL-TIME CHAMPIONS:", "F1 - CORRECT ANSWER"})
            EXPECT_EQ(watch.texts.count(tr(english)), 1u) << english;
        EXPECT_TRUE(watch.seen_whole(std::string(tr("Enter the first player's name: ")) + "wwwwww"));
        // Keyboards of these languages have no Latin letters: the prompt names the keys that answer on any.
        if (l.page_number == 866 || l.page_number == 737) {
            EXPECT_NE(std::string(tr("%s, select answer A, B, C, or D.")).find("F7-F10"), std::string::npos);
        }
        use_english();
    }
}

// The lines the table kit and the store write beneath an error page's title,
// each with the longest value it takes: a label before its value, or a line
// of its own.
const char* const kit_lines[] = {
    "No field descriptors", "No fields", "Too many fields", "Record length: 65535", "Records counted: 2147483647",
    "Records in the file: 2147483647", "Header", "Record: ", "Record Number:", "Record Count Bytes.",
    "The table is full", "Date Bytes.", "Language Driver Byte.", "Expression:",
    "+ joins only character fields: QUESTION10", "Not understood: )+UPPER(X)", "A field name is missing at the end",
    "Function not supported: SUBSTR()", "UPPER() nested too deeply", "A closing bracket is missing",
    "UPPER() takes only character fields: QUESTION10", "No such field: QUESTION10",
    "Date keys are not supported: QUESTION10", "Block: 4294967295", "Is the header", "Lies beyond the end of the file",
    "The index file is full", "Key length: 4294967295", "Entries per block: 65535", "Entry size: 4294967295",
    "Block count: 4294967295", "Root block: 4294967295", "Points back into its own path",
    "The blocks do not form a tree", "Key:", "Matches:", "Field Reference: 2147483647", "Too many open tables",
    "Its folder cannot be written",
    // The store's, under the table kit's titles.
    "Journal", "Folder", "Log", "Sync", "Folder sync", "Lock", "Changed while it was read",
    "An unfinished change is waiting", "Used while locked", "The set's log was not read",
    "The change's intent is too long", "Not a file",
    "Another program is at work on it", "Already locked", "A change is already open",
    "A change failed; the set must be taken again first", "Its change is not one this program can carry out",
    "Changed while it was looked at", "Does not begin as a journal does", "Does not begin as a log does",
    "A field runs past the record's end", "Its intent is too long", "Its length is not its fields'",
    "Cannot be looked at: Value too large for defined data type",
    "Cannot be read: Value too large for defined data type",
    "Is a folder, not a log", "Is a folder, not a journal", "Is a symbolic link, not a log",
    "Is a symbolic link, not a journal", "Is a FIFO, not a log", "Is a FIFO, not a journal", "Is a socket, not a log",
    "Is a socket, not a journal", "Is a device, not a log", "Is a device, not a journal",
    "Table Handle: -2147483648", "Index Handle: -2147483648", "Field: QUESTION10", "Value: -1.7976931348623157e+308",
};

// A line of kit_lines::all with every %s filled by the widest value.
std::string filled(std::string format) {
    const std::string widest = "4294967295";
    for (std::size_t at = 0; (at = format.find("%s", at)) != std::string::npos; at += widest.size())
        format.replace(at, 2, widest);
    return format;
}

// The rows a line takes at the page's column, broken between words where it
// is wider than the 70 columns there.
std::vector<std::string> page_rows(std::string_view line) {
    constexpr std::size_t width = 70;
    std::vector<std::string> rows;
    while (line.size() > width) rows.emplace_back(next_wrapped_line(line, width));
    rows.emplace_back(line);
    return rows;
}

// What of a kit's line the catalog translates: the label before its value, or the line.
std::string kit_line_text(const std::string& line) {
    const std::size_t label_end = line.find(": ");
    return label_end == std::string::npos ? line : line.substr(0, label_end + 2);
}

// A kit's line as the page draws it in the language in use.
std::string kit_line_drawn(const std::string& line) {
    const std::string text = kit_line_text(line);
    return tr(text.c_str()) + line.substr(text.size());
}

// Every error page the table kit can give, its title and the page's own
// words, with the lines the kits write beneath them (a few a page, and a path),
// those with values inside them among them.
TEST_F(LanguagesTest, EveryErrorPageFitsInEveryLanguage) {
    const int numbers[] = {table_error::opening_file,    table_error::reading_file,     table_error::writing_file,
                           table_error::not_a_database,  table_error::record_too_large, table_error::not_an_index,
                           table_error::missing_key,     table_error::no_such_record,   table_error::key_not_unique,
                           table_error::logical_key,     table_error::key_changed,      table_error::seek_without_index,
                           table_error::out_of_memory,   table_error::allocation_error, table_error::ambiguous_name,
                           table_error::unusable_journal, table_error::bad_field_spec,  table_error::uncounted_records,
                           table_error::field_overflow,  table_error::no_table_selected, table_error::bad_handle,
                           key_error_unsupported,        key_error_unknown_field,       key_error_type,
                           key_error_too_long};
    for (const Language& l : languages_to_fit()) {
        SCOPED_TRACE(l.code);
        ScriptedMachine m;
        m.catalog_folder = catalog_folder;
        const auto catalog = Catalog::read(m.message_catalog(l.code));
        ASSERT_TRUE(catalog) << "no catalog for " << l.code << " in " << catalog_folder;
        ASSERT_TRUE(use_catalog(*catalog, l.code, page_of(l)));
        ScreenWatch watch;
        m.before_key = [&watch] { watch.look(); };
        record_texts_looked_up(true);
        std::vector<std::string> lines(std::begin(kit_lines), std::end(kit_lines));
        for (const char* format : kit_lines::all) lines.push_back(filled(format));
        const std::size_t per_page = (lines.size() + std::size(numbers) - 1) / std::size(numbers);
        ASSERT_LE(per_page, 4u);
        for (std::size_t i = 0; i < std::size(numbers); ++i) {
            std::vector<std::string> details{"/home/teacher/quizzes/GEOGRAPHY/GEOGR.HOF"};
            for (std::size_t k = per_page * i; k < per_page * (i + 1) && k < lines.size(); ++k) details.push_back(lines[k]);
            m.key(keys::ch(' '));
            error_page(numbers[i], table_error_text(numbers[i]), details, kit_lines::all);
        }
        // A line with values whose English takes two rows is seen row by row below.
        std::vector<std::string> cut = watch.cut_texts();
        std::erase_if(cut, [](const std::string& text) {
            return std::any_of(std::begin(kit_lines::all), std::end(kit_lines::all), [&](const char* format) {
                return text == tr(format) && page_rows(filled(format)).size() > 1;
            });
        });
        EXPECT_EQ(cut, std::vector<std::string>{});
        for (int number : numbers) EXPECT_TRUE(catalog->find({}, table_error_text(number))) << "not translated: " << number;
        for (const char* line : kit_lines) {
            const std::string drawn = kit_line_drawn(line);
            EXPECT_TRUE(catalog->find({}, kit_line_text(line))) << "not translated: " << line;
            EXPECT_TRUE(watch.seen_whole(std::string(10, ' ') + drawn)) << line;  // at the page's column
        }
        // A line with values inside it: its translation, the same values in
        // place, in no more rows than its English.
        for (const char* format : kit_lines::all) {
            EXPECT_TRUE(catalog->find({}, format)) << "not translated: " << format;
            const std::vector<std::string> rows = page_rows(filled(tr(format)));
            EXPECT_LE(rows.size(), page_rows(filled(format)).size()) << format;
            for (const std::string& row : rows) EXPECT_TRUE(watch.seen_whole(std::string(10, ' ') + row)) << format;
        }
        use_english();
    }
}

// The room's lobby: its way in, a phone's seat, an away one, the host's
// player, then teams of phones (some away) at a phone and at the keyboard,
// its notes and the host's keys, with the widest names, address and counts.
TEST_F(LanguagesTest, TheRoomsLobbyFitsInEveryLanguage) {
    for (const Language& l : languages_to_fit()) {
        SCOPED_TRACE(l.code);
        reset_for_play();
        ScriptedMachine m;
        const auto catalog = use_language(l);
        ASSERT_TRUE(catalog);
        game.code_page = page_of(l);
        game.window_attr = 0x1F;
        game.border_attr = 0x1E;
        for (auto& c : game.category_tables) c.label = "LABEL";
        build_game_screen();
        m.room_open = true;
        m.codes_guessed = true;
        m.sign = {"192.168.100.200:65535", "AB3C", "http://192.168.100.200:65535/?code=AB3C", {"# #", " # "}};
        ScreenWatch watch;
        m.before_key = [&watch] { watch.look(); };
        for (std::int64_t t = 0; t < seconds(10); t += hundredths(2)) m.at(t, [&watch] { watch.look(); });
        record_texts_looked_up(true);
        m.key_at(hundredths(10), keys::enter);  // no one seated yet
        m.at(hundredths(50), [&m] { m.seats = {{"WWWWWW", true, true, 1, 0}, {"MMMMMM", true, false, 1, 1}}; });
        std::int64_t t = hundredths(100);
        for (char c : std::string("wwwwwm\rWWWWWW\r")) m.key_at(t += hundredths(10), c == '\r' ? keys::enter : keys::ch(c));
        m.at(t += hundredths(10), [&m] {
            m.seats[0] = {"WWWWWW", true, true, 40, 39};
            m.seats[1] = {"MMMMMM", true, true, 40, 0};
            m.seats.at(2).phones = 40;  // the host's player, with phones too
        });
        m.key_at(t += hundredths(10), keys::f(5));
        m.key_at(t += hundredths(10), keys::esc);  // no seat freed
        m.key_at(t += hundredths(10), keys::enter);
        room_lobby();
        watch.look();
        EXPECT_EQ(game.player_count, 3);
        EXPECT_EQ(watch.languages.count(l.code), 1u);
        EXPECT_EQ(watch.cut_texts(), std::vector<std::string>{});
        for (const char* english : {"PLAYERS, TAKE YOUR PHONES", "Join with your phone:", "Code: %s", "Big screen:",
                                    "A player without a phone:", "type a name here, then Enter.",
                                    "Enter starts the game.", "at this keyboard", "phone", "phone (away)", "Name: ",
                                    "That name cannot be seated.", "Seat a player first.", "F5 1-4 frees a seat.",
                                    "F6 lets away phones go.", "Wrong codes tried: F7 new code.",
                                    "Free which seat (1-4)?"}) {
            EXPECT_TRUE(catalog->find({}, english)) << "not translated: " << english;
            EXPECT_EQ(watch.texts.count(tr(english)), 1u) << english;
        }
        for (const std::string one : {"keyboard, %lu phone", "%lu phones", "%lu phones, %d away"}) {
            const std::string many = one == "keyboard, %lu phone" ? one + "s" : one;
            EXPECT_TRUE(catalog->find({}, one)) << "not translated: " << one;
            EXPECT_EQ(watch.texts.count(trn(one.c_str(), many.c_str(), 40)), 1u) << one;
        }
        EXPECT_TRUE(watch.seen_whole(std::string(tr("Big screen:")) + " /screen?code=AB3C"));
        use_english();
    }
}

// The texts the template credits to the room's server and its rules: the
// reasons a phone is refused, which the phone page shows translated.
std::vector<std::string> room_refusals_in_template() {
    std::ifstream in(QUIZ_SOURCE_DIR "/po/quizwheel.pot");
    std::vector<std::string> out;
    bool from_room = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#: "))
            from_room = from_room || line.find("room/room_server.cpp") != std::string::npos ||
                        line.find("room/room_rules.cpp") != std::string::npos;
        if (line.starts_with("msgid \"") && from_room) out.push_back(line.substr(7, line.size() - 8));
        if (line.empty()) from_room = false;
    }
    return out;
}

// The phone page's and the big screen's words, as the host sends them: each
// the catalog's translation in UTF-8, made from the set's page and back.
TEST_F(LanguagesTest, ThePhonesWordsAreTheHostsLanguageInUtf8) {
    std::vector<std::string> englishes = {"Room code", "Take a seat", "Waiting for the host to start the game.",
                                          "Watching: %s's turn.", "%s points left", "Show the answer",
                                          " Press any key to stop the spinner.", "PLAYERS", "Press any key."};
    const std::vector<std::string> refusals = room_refusals_in_template();
    ASSERT_NE(std::find(refusals.begin(), refusals.end(), "That name is taken."), refusals.end());
    englishes.insert(englishes.end(), refusals.begin(), refusals.end());
    for (const Language& l : languages_to_fit()) {
        SCOPED_TRACE(l.code);
        const auto catalog = use_language(l);
        ASSERT_TRUE(catalog);
        const std::map<std::string, std::string> texts = room_page_texts();
        for (const std::string& english : englishes) {
            const std::string* translated = catalog->find({}, english);
            ASSERT_TRUE(translated) << english;
            EXPECT_EQ(texts.count(english) ? texts.at(english) : "(none)", *translated) << english;
        }
        use_english();
        EXPECT_EQ(room_page_texts(), (std::map<std::string, std::string>{}));
    }
}

// The lines the games above never show (another game holding the set, the
// results of a killed game stored at the start, a room's silent phone) are
// measured against their room instead: one cell a byte in the set's page.
TEST_F(LanguagesTest, TheTextsNoGameAboveShowsFitTheirRoom) {
    const struct {
        const char* english;
        std::size_t room;  // cells, a name of 8 letters standing for its %s
    } lines[] = {
        {" Waiting for the tables to be free.", 40},
        {" The last game's results were stored.", 40},
        {"Waiting for %s's phone...", 39 - 8 + 2},
        {"Letters are shown as plain stand-ins; LANG=C.UTF-8 shows them.", 78},
    };
    for (const Language& l : languages_to_fit()) {
        SCOPED_TRACE(l.code);
        const auto catalog = use_language(l);
        ASSERT_TRUE(catalog);
        for (const auto& line : lines) {
            EXPECT_NE(std::string(tr(line.english)), line.english) << "not translated";
            EXPECT_LE(std::strlen(tr(line.english)), line.room) << line.english;
        }
        use_english();
    }
}

// The note a terminal too small for the game shows, wrapped between words to
// its width, whole in every language: every line on the terminal and no word
// cut, on a terminal one row short of the game's, on a quarter of the game's
// and on the smallest it is written for, 20 x 8.
TEST_F(LanguagesTest, TheTerminalSizeNoteFitsInEveryLanguage) {
    const char* english =
        "Please make the terminal at least %d columns by %d rows (it is %d by %d now). "
        "The game goes on when it is large enough.";
    const struct {
        int cols, rows;
    } sizes[] = {{80, 24}, {40, 12}, {20, 8}};
    for (const Language& l : languages_to_fit()) {
        SCOPED_TRACE(l.code);
        ASSERT_TRUE(use_language(l));
        EXPECT_STRNE(tr(english), english) << "not translated";
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
            char note[512];
            std::snprintf(note, sizeof note, tr(english), 80, 25, size.cols, size.rows);
            const std::vector<std::string> lines = size_note_lines(size.cols, size.rows);
            EXPECT_LE(lines.size(), static_cast<std::size_t>(size.rows));
            std::string joined;
            for (const std::string& line : lines) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(size.cols)) << line;
                joined += (joined.empty() ? "" : " ") + line;
            }
            EXPECT_EQ(joined, note) << "a word cut, or a line lost";
        }
        use_english();
    }
}

// Which language a game speaks: the command line's over the locale's, the
// first asked for that has a catalog, and English where the set's page lacks
// a letter of it.
TEST_F(LanguagesTest, TheLanguageIsTheFirstAskedForThatTheSetsPageCanDraw) {
    const struct {
        std::vector<std::string> locale;
        std::vector<std::string> command_line;
        int page_number;
        std::string spoken;
    } cases[] = {
        {{"pl_PL", "pl"}, {}, 852, "pl"},
        {{"pl_PL", "pl"}, {}, 437, ""},  // no ł in 437
        {{"ru"}, {}, 850, ""},
        {{"de"}, {}, 437, "de"},           // 437 holds ä, ö, ü and ß
        {{"da_DK", "da"}, {}, 850, "da"},  // 850 holds æ, ø and å as 865 does
        {{"is"}, {}, 437, ""},             // no ð or þ in 437
        {{"xx", "tr"}, {}, 857, "tr"},     // xx has no catalog: the next one
        {{"pl"}, {"--language", "de"}, 850, "de"},
        {{"pl"}, {"--language=C"}, 852, ""},
        {{}, {"--language", "el_GR.UTF-8"}, 737, "el"},
        {{}, {}, 852, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.locale) + " " + testing::PrintToString(c.command_line) + " " +
                     std::to_string(c.page_number));
        reset_for_play();
        ScriptedMachine m;
        TempDir dir;
        m.languages = c.locale;
        m.catalog_folder = catalog_folder;
        GameFiles files;
        files.language_driver = code_page(*code_page_of_number(c.page_number)).driver;
        write_game_files(dir.path(), "QUIZ", files);
        std::set<std::string> spoken;
        m.before_key = [&spoken] { spoken.insert(texts_language()); };
        m.keys("1\rbob\ry\r");
        GameScript script{m};
        script.quit();
        m.key_after(seconds(1), keys::ch('k'));
        m.key_after(seconds(2), keys::ch(' '));
        std::vector<std::string> args{"quizwheel"};
        args.insert(args.end(), c.command_line.begin(), c.command_line.end());
        args.push_back((dir.path() / "QUIZ").string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = -1;
        try {
            program_entry_from(static_cast<int>(args.size()), argv.data(), (dir.path() / "bin" / "quizwheel").string());
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0);
        spoken.erase("");  // before the set's page is known
        EXPECT_EQ(spoken, c.spoken.empty() ? std::set<std::string>{} : std::set<std::string>{c.spoken});
        close_all_tables();
    }
}

// On a Russian or Ukrainian (ЙЦУКЕН) or a Greek layout the A to D keys type
// letters of the set's page: they answer as those keys, in either case; the
// same letters in another page's set, and other letters, do not.
struct LayoutAnswerTest : GameScreenTest {};

TEST_F(LayoutAnswerTest, TheLettersOnTheAToDKeysOfACyrillicOrGreekLayoutAnswer) {
    const struct {
        int page_number;
        char32_t typed;
        int answer;  // the answer the countdown returns; 0: none, it runs out
    } cases[] = {
        {866, U'ф', 'A'}, {866, U'И', 'B'}, {866, U'с', 'C'}, {866, U'в', 'D'}, {866, U'д', 0},
        {737, U'α', 'A'}, {737, U'Β', 'B'}, {737, U'ψ', 'C'}, {737, U'δ', 'D'}, {737, U'ε', 0},
        {437, U'α', 0},   {852, U'ś', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page_number) + " " + std::to_string(static_cast<unsigned>(c.typed)));
        ScriptedMachine fresh;
        SetUp();
        game.code_page = *code_page_of_number(c.page_number);
        fresh.key_at(hundredths(10), make_keystroke(0, *code_page_byte(game.code_page, c.typed)));
        game.question_points = -7;
        const int returned = run_countdown();
        if (c.answer) {
            EXPECT_EQ(returned, c.answer);
            EXPECT_EQ(game.question_points, 100);
        } else {
            EXPECT_FALSE(returned >= 'A' && returned <= 'D') << returned;
            EXPECT_EQ(game.question_points, -7);
            EXPECT_GE(fresh.now_us(), seconds(30));  // the countdown ran out
        }
    }
}

TEST_F(LanguagesTest, ALanguageOptionWithoutACodeIsAUsageError) {
    for (std::vector<std::string> args : {std::vector<std::string>{"quizwheel", "--language"},
                                          std::vector<std::string>{"quizwheel", "--language", "../../etc/x"}}) {
        reset_for_play();
        ScriptedMachine m;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = -1;
        try {
            program_entry_from(static_cast<int>(args.size()), argv.data(), "/nonexistent/quizwheel");
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 2) << args.back();
    }
}

}  // namespace
