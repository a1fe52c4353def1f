// A set's own text in the code page its tables name: questions, answers,
// labels and names shown as that page's letters, names typed, upper-cased and
// stored in it, and the program's own drawing the same whatever the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/set_code_page.h"
#include "game/question_display.h"
#include "game/scoring.h"
#include "game/winner.h"
#include "game_program.h"
#include "game_script.h"
#include "game_tables_fixture.h"
#include "hall_of_fame_files.h"
#include "startup/player_setup.h"
#include "startup/title_screen.h"

namespace {

int page_of(int number) { return *code_page_of_number(number); }

// A text as a page's bytes; every character must be the page's.
std::string in_page(int page, std::u32string_view text) {
    std::string bytes;
    for (char32_t ch : text) {
        std::optional<std::uint8_t> byte = code_page_byte(page, ch);
        if (!byte) throw std::invalid_argument("a character code page " + std::to_string(code_page(page).number) + " lacks");
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

bool shows(const std::string& utf8) { return screen_text().find(utf8) != std::string::npos; }

using SetCodePageTest = GameTablesTest;

TEST_F(SetCodePageTest, ASetIn852ShowsItsQuestionAnswerLabelAndNamesAsItsLetters) {
    const int cp852 = page_of(852);
    files.language_driver = code_page(cp852).driver;
    files.questions[0][0].lines[0] = in_page(cp852, U"Ile łap ma zwierzę?");
    files.questions[0][0].answers[0] = in_page(cp852, U"Żyrafa");
    files.labels[0] = in_page(cp852, U"ŻYCIE");
    const std::string name = in_page(cp852, U"Łukasz");
    start({name.c_str()});
    show_question(0, 0);

    EXPECT_TRUE(shows("║ Ile łap ma zwierzę?")) << screen_text();
    EXPECT_TRUE(shows("║ A. Żyrafa")) << screen_text();
    EXPECT_TRUE(shows("║ŻYCIE")) << screen_text();  // the spinner's first slot
    EXPECT_TRUE(shows("║ Łukasz, select answer A, B, C, or D.")) << screen_text();
    EXPECT_TRUE(shows("║    Łukasz")) << screen_text();  // the players window
}

// A set whose configuration table leaves its page unnamed (0x00) takes only
// ASCII in names, as ever; one that names its page, even 437 (0x01), takes
// that page's letters too, and a name's first letter becomes its capital there.
TEST_F(SetCodePageTest, NamesTakeTheSetsLettersOnlyWhenItsTablesNameTheirPage) {
    const struct {
        std::uint8_t driver;
        std::u32string typed;
        std::u32string name;
        int bells;
    } cases[] = {
        {0x00, U"zoé", U"Zo", 1},
        {0x01, U"zoé", U"Zoé", 0},
        {0x64, U"łukasz", U"Łukasz", 0},
        {0x64, U"a─ż", U"Aż", 1},  // a box line is no letter
        {0x65, U"женя", U"Женя", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(code_page_text(c.driver));
        TearDown();
        SetUp();
        files.language_driver = c.driver;
        start({});
        const int page = table_code_page(c.driver);
        m.keys(in_page(page, c.typed) + "\r");
        const int bells = m.bells;
        enter_player_name(0);
        EXPECT_EQ(std::string(game.players[0].name), in_page(page, c.name));
        EXPECT_EQ(m.bells - bells, c.bells);
        EXPECT_EQ(m.keys_left(), 0u);
    }
}

// The screens a set in the page draws: the title screen, a question with the
// countdown running, a category won, the winner.
std::vector<Screen> screens_in_page(int page) {
    ScriptedMachine m;
    TempDir dir;
    reset_for_play();
    GameFiles files;
    files.language_driver = code_page(page).driver;
    write_game_files(dir.path(), "QUIZ", files);
    use_game_files(dir.path(), "QUIZ");
    load_configuration();
    std::vector<Screen> screens;
    m.at(hundredths(1000), [&] { screens.push_back(screen()); });  // the logo and the name sparkled
    show_title_screen();
    open_question_tables();
    build_game_screen();
    game.player_count = 1;
    set_player(0, "Bob");
    game.current_category = 1;
    show_question(0, 0);
    m.key_at(m.now_us() + hundredths(200), keys::ch('c'));
    run_countdown();
    screens.push_back(screen());
    score_correct_answer(0);
    screens.push_back(screen());
    announce_winner();
    screens.push_back(screen());
    close_all_tables();
    return screens;
}

// The frames, the backdrop's shade, the logo, the countdown bar and the sun
// are code page 437's whatever page the set is in: every cell whose byte is
// not a printable ASCII character (the set's texts here are all ASCII) is the
// same cell in every page.
TEST(SetCodePageScreens, TheProgramsOwnDrawingIsCodePage437InEveryPage) {
    const std::vector<Screen> own = screens_in_page(cp437_page);
    ASSERT_EQ(own.size(), 4u);
    ASSERT_EQ(own[2].cells[20][22].ch, 0x0F);  // the first player's sun for the first category
    for (int page = 1; page < code_page_count; ++page) {
        SCOPED_TRACE(code_page(page).number);
        const std::vector<Screen> drawn = screens_in_page(page);
        ASSERT_EQ(drawn.size(), own.size());
        EXPECT_EQ(drawn[1].cells[6][19].page, page);  // "Question 1.1 line 1" is the set's
        for (std::size_t s = 0; s < own.size(); ++s)
            for (int r = 0; r < screen_rows; ++r)
                for (int c = 0; c < screen_cols; ++c) {
                    const Cell& cell = own[s].cells[r][c];
                    if (cell.ch >= 0x20 && cell.ch < 0x7F) continue;
                    EXPECT_EQ(drawn[s].cells[r][c], cell) << "screen " << s << " row " << r << " column " << c;
                }
    }
}

// The hall of fame's names in the order of its name index.
std::vector<std::string> names_in_name_order() {
    open_table(game.file_set.hof_file_name.c_str());
    select_index(open_index(game.file_set.hnx_file_name.c_str()));
    const FieldRef name = field_ref("NAME");
    std::vector<std::string> names;
    for (int r = go_bottom(); r == 0; r = skip_records(-1)) names.insert(names.begin(), text_value(name));
    close_table();
    return names;
}

// Two games in 852 by one player, typed "łukasz" and then "łUKASZ": stored as
// the bytes of "ŁUKASZ", whose 0x9D sorts after ASCII, and found by name again.
TEST(SetCodePageGames, ANameInThePageIsStoredUpperCasedAndFoundAgainInTheNextGame) {
    const int cp852 = page_of(852);
    const std::string lukasz = in_page(cp852, U"ŁUKASZ"), zaneta = in_page(cp852, U"ŻANETA");
    TempDir dir;
    GameFiles files;
    files.language_driver = code_page(cp852).driver;
    files.champions = {{"ANN   ", 300, 5, 2}, {zaneta, 40, 1, 1}, {"ZED   ", 50, 1, 3}};
    files.game_name = in_page(cp852, U"ŻÓŁW");
    files.title = in_page(cp852, U"Łamigłówki dla ciekawych świata");
    write_game_files(dir.path(), "QUIZ", files);

    const struct {
        std::u32string typed;
        std::string in_play;  // as the turn prompt shows it, UTF-8
        int category;
        char answer;  // the fixture's right one for the category's first question
        std::vector<HallOfFameRecord> stored;
    } games[] = {
        {U"łukasz", "Łukasz", 1, 'C', {{"ANN   ", 300, 5, 2}, {zaneta, 40, 1, 1}, {"ZED   ", 50, 1, 3}, {lukasz, 100, 1, 0}}},
        {U"łUKASZ", "ŁUKASZ", 2, 'D', {{"ANN   ", 300, 5, 2}, {zaneta, 40, 1, 1}, {"ZED   ", 50, 1, 3}, {lukasz, 200, 2, 0}}},
    };
    for (const auto& g : games) {
        ScriptedMachine m;
        reset_for_play();
        GameScript script(m);
        script.prompt_wait = seconds(4);  // past the count-up of the points, and long enough to be seen
        std::vector<std::string> shown;
        for (std::int64_t t = 0; t < seconds(120); t += hundredths(25)) m.at(t, [&] { shown.push_back(screen_text()); });
        m.keys("1\r" + in_page(cp852, g.typed) + "\rn\r");
        script.answered_turn(g.category, g.answer, 0);
        script.quit();
        ASSERT_EQ(run_game_program((dir.path() / "QUIZ").string(), (dir.path() / "bin" / "quizwheel").string()), 0);

        auto ever_shown = [&](const std::string& utf8) {
            for (const std::string& s : shown)
                if (s.find(utf8) != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(ever_shown("║ŻÓŁW"));  // the title screen's sparkles
        EXPECT_TRUE(ever_shown("\n                      Łamigłówki dla ciekawych świata"));
        EXPECT_TRUE(ever_shown(" Your turn, " + g.in_play + ".  Press any key."));
        EXPECT_TRUE(ever_shown("║           ŁUKASZ            ║"));  // the winner
        EXPECT_TRUE(ever_shown(" 2.  ŁUKASZ"));  // second of the champions
        EXPECT_EQ(hall_of_fame_records(), g.stored);
        EXPECT_EQ(names_in_name_order(), (std::vector<std::string>{"ANN   ", "ZED   ", lukasz, zaneta}));
        hall_of_fame_names_by_points();  // every record found by its name through the name index
        expect_game_files_sound();
    }
}

// A player whose name was stored before Turkish and Greek sets wrote their own
// capitals plays again: the record stored under the older capitals gets the
// game's points and takes today's spelling, which the name index then finds;
// a name that only looks alike keeps its own record.
TEST(SetCodePageGames, ANameStoredWithOlderCapitalsIsFoundAndRespelt) {
    const struct {
        int number;
        std::u32string typed, older, today, alike;
    } cases[] = {
        {857, U"ilknur", U"ILKNUR", U"İLKNUR", U"ILKNAZ"},
        {737, U"σοφία", U"ΣΟΦΊΑ ", U"ΣΟΦΙΑ ", U"ΣΟΦΊΕ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const int page = page_of(c.number);
        const std::string older = in_page(page, c.older), today = in_page(page, c.today);
        const std::string alike = in_page(page, c.alike);
        TempDir dir;
        GameFiles files;
        files.language_driver = code_page(page).driver;
        files.champions = {{"ANN   ", 300, 5, 2}, {older, 40, 1, 1}, {alike, 50, 1, 3}};
        write_game_files(dir.path(), "QUIZ", files);
        ScriptedMachine m;
        reset_for_play();
        GameScript script(m);
        m.keys("1\r" + in_page(page, c.typed) + "\rn\r");
        script.answered_turn(1, 'C', 0);
        script.quit();
        ASSERT_EQ(run_game_program((dir.path() / "QUIZ").string(), (dir.path() / "bin" / "quizwheel").string()), 0);
        EXPECT_EQ(hall_of_fame_records(),
                  (std::vector<HallOfFameRecord>{{"ANN   ", 300, 5, 2}, {today, 140, 2, 1}, {alike, 50, 1, 3}}));
        std::vector<std::string> by_name{"ANN   ", today, alike};
        std::sort(by_name.begin(), by_name.end());
        EXPECT_EQ(names_in_name_order(), by_name);
        hall_of_fame_names_by_points();  // every record found by its name through the name index
        expect_game_files_sound();
    }
}

}  // namespace
