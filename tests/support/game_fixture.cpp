/*
 * Builds a small complete game on disk through the table kit, one table at a time. GameFiles holds
 * every value a test may change. write_game_files writes the configuration table, six question
 * tables and the hall of fame with its two indexes, and each writer creates, fills and closes its
 * table before the next one starts, since the kit's field and record calls take no table argument.
 * Any kit failure throws a runtime_error.
 */
#include "game_fixture.h"

#include <stdexcept>

#include "data/table_layouts.h"
#include "startup/file_set.h"

// Three six-note melodies, one for each prefix C, W and V: the first rises from 523 Hz in steps of
// 10, the second falls from 220 Hz, and the third rises from 660 Hz in steps of 20. The correct
// letters of the questions cycle with category plus number, e.g. category 1 gives C, D, A for
// questions 1 to 3.
GameFiles::GameFiles() : config_layout(configuration_layout()) {
    for (int n = 0; n < 6; ++n) {
        melodies[0][n] = {523.0 + 10 * n, 5, 2};
        melodies[1][n] = {220.0 - 10 * n, 8, 1};
        melodies[2][n] = {660.0 + 20 * n, 10, 3};
    }
    for (int c = 1; c <= 6; ++c)
        for (int n = 1; n <= 3; ++n) questions[c - 1].push_back(fixture_question(c, n, "ABCD"[(c + n) % 4]));
}

FixtureQuestion fixture_question(int category, int n, char correct) {
    FixtureQuestion q;
    std::string id = std::to_string(category) + "." + std::to_string(n);
    q.lines[0] = "Question " + id + " line 1";
    q.lines[1] = "Question " + id + " line 2";
    q.lines[2] = "Question " + id + " line 3";
    for (int a = 0; a < 4; ++a) q.answers[a] = "Answer " + id + std::string(1, static_cast<char>('A' + a));
    q.correct = std::string(1, correct);
    return q;
}

namespace {
// Turns a kit failure into an exception, so a broken fixture stops the test instead of leaving
// half-written files unnoticed.
void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("game fixture: " + what);
}

// A field missing from the layout (a negative ref) is skipped without complaint, so a test can
// drop a configuration field and still have the rest written.
void put_text(const char* field, const std::string& value) {
    FieldRef ref = field_ref(field);
    if (ref >= 0) replace_field(ref, value.c_str());
}

void put_number(const char* field, double value) {
    FieldRef ref = field_ref(field);
    if (ref >= 0) replace_field(ref, value);
}

void append_record() {
    check(write_record(0) == 0, "appending a record");
}

void write_configuration(const std::string& path, const GameFiles& g) {
    check(create_table(path.c_str(), g.config_layout, g.language_driver) >= 0, "creating " + path);
    // With config_has_record false, the table is created and closed with no record at all.
    if (g.config_has_record) {
        go_record(0);
        for (int n = 1; n <= 6; ++n) {
            std::string digit = std::to_string(n);
            put_number(("QUEST" + digit + "PTR").c_str(), g.pointers[n - 1]);
            put_text(("CAT" + digit).c_str(), g.labels[n - 1]);
            // Field names are built from the melody's prefix and the category digit, e.g. the
            // wrong-answer melody of category 2 fills WSOUND2, WLEN2 and WDELAY2.
            const char* prefixes = "CWV";
            for (int m = 0; m < 3; ++m) {
                std::string p(1, prefixes[m]);
                const FixtureNote& note = g.melodies[m][n - 1];
                put_number((p + "SOUND" + digit).c_str(), note.frequency);
                put_number((p + "LEN" + digit).c_str(), note.length);
                put_number((p + "DELAY" + digit).c_str(), note.pause);
            }
        }
        put_text("NAME", g.game_name);
        put_text("TITLE", g.title);
        put_number("ATRBORDER", g.border_attr);
        put_number("ATRWINDOW", g.window_attr);
        put_number("ATRBDROP", g.backdrop_attr);
        put_number("ATRNAME", g.name_attr);
        append_record();
    }
    check(close_table() == 0, "closing " + path);
}

void write_questions(const std::string& path, const std::vector<FixtureQuestion>& questions, int correct_width,
                     std::uint8_t language_driver) {
    // Only the width of the CORRECT field differs from the standard question layout, so a test can
    // store answers wider than one letter.
    std::vector<FieldSpec> layout = question_layout();
    for (FieldSpec& f : layout)
        if (f.name == "CORRECT") f.width = correct_width;
    check(create_table(path.c_str(), layout, language_driver) >= 0, "creating " + path);
    int n = 0;
    for (const FixtureQuestion& q : questions) {
        go_record(0);
        // QUEST_NO numbers the questions from 1 in the order the vector gives them.
        put_number("QUEST_NO", ++n);
        const char* lines[3] = {"LINE_1", "LINE_2", "LINE_3"};
        const char* answers[4] = {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"};
        for (int i = 0; i < 3; ++i) put_text(lines[i], q.lines[i]);
        for (int i = 0; i < 4; ++i) put_text(answers[i], q.answers[i]);
        put_text("CORRECT", q.correct);
        append_record();
    }
    check(close_table() == 0, "closing " + path);
}

void write_hall_of_fame(const std::string& base_path, const std::vector<FixtureChampion>& champions,
                        std::uint8_t language_driver) {
    std::string hof = base_path + ".HOF";
    check(create_table(hof.c_str(), hall_of_fame_layout(), language_driver) >= 0, "creating " + hof);
    for (const FixtureChampion& c : champions) {
        go_record(0);
        put_text("NAME", c.name);
        put_number("POINTS", c.points);
        put_number("CORRECT", c.correct);
        put_number("WRONG", c.wrong);
        append_record();
    }
    // Both indexes are created only after every champion has been appended and before the table is
    // closed.
    check(create_index((base_path + ".HPX").c_str(), points_index_key, false) >= 0, "creating the points index");
    check(create_index((base_path + ".HNX").c_str(), name_index_key, false) >= 0, "creating the name index");
    check(close_table() == 0, "closing " + hof);
}
}  // namespace

void write_game_files(const std::filesystem::path& dir, const std::string& base, const GameFiles& files) {
    std::string base_path = (dir / base).string();
    write_configuration(base_path + ".CFG", files);
    // The question tables are named by appending the category digit to the base, e.g. QUIZ3.DBF
    // for category 3.
    for (int c = 1; c <= 6; ++c)
        write_questions(base_path + std::to_string(c) + ".DBF", files.questions[c - 1], files.correct_width,
                        files.language_driver);
    write_hall_of_fame(base_path, files.champions, files.language_driver);
}

void use_game_files(const std::filesystem::path& dir, const std::string& base) {
    // The file set is formed from the same dir/base path that write_game_files used.
    form_file_set((dir / base).string());
}
