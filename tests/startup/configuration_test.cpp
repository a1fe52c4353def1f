#include "startup/configuration.h"

#include <cmath>
#include <limits>
#include <vector>

#include "data/required_field.h"
#include "data/table_numbers.h"
#include "game_fixture.h"
#include "platform/tables/table_kit.h"
#include "startup_fixture.h"

namespace {

struct ConfigurationTest : StartupTest {
    TempDir dir;
    GameFiles game;
    TableErrorLog log;
    std::vector<TableError>& reported = log.errors;

    void SetUp() override {
        StartupTest::SetUp();
        log.listen();
    }
    void TearDown() override {
        close_all_tables();
    }
    void write_and_use() {
        write_game_files(dir.path(), "QUIZ", game);
        use_game_files(dir.path(), "QUIZ");
    }
    void set_field(const char* name, char type, int width, int decimals) {
        for (FieldSpec& f : game.config_layout)
            if (f.name == name) f = {name, type, width, decimals};
    }
};

TEST(TableInt16, DropsTheFractionAndHoldsOutOfRangeValuesAtTheLimits) {
    const struct {
        double value;
        int expected;
    } cases[] = {
        {30.9, 30},      {-7.9, -7},      {7.0, 7},        {-0.5, 0},       {32767.9, 32767},
        {32768, 32767},  {1e12, 32767},   {-32768.9, -32768}, {-40000, -32768},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(table_int16(c.value), c.expected) << c.value;
}

TEST_F(ConfigurationTest, ReadsEveryValueOfRecordOne) {
    set_field("ATRWINDOW", 'N', 5, 1);
    set_field("ATRNAME", 'N', 5, 1);
    game.window_attr = 30.9;
    game.name_attr = -7.9;
    game.border_attr = 0x1E;
    game.backdrop_attr = 0x17;
    game.labels[0] = "HISTORY";
    game.labels[5] = "WORLD GEOGRAPHY";
    game.game_name = "QUIZ MASTER";
    game.title = "The Great Quiz";
    game.pointers[0] = 2;
    game.pointers[3] = 117;
    for (int n = 0; n < 6; ++n) {
        game.melodies[0][n] = {100.0 + n, 10.0 + n, 1.0 * n};
        game.melodies[1][n] = {200.0 + n, 20.0 + n, 2.0 * n};
        game.melodies[2][n] = {300.0 + n, 30.0 + n, 3.0 * n};
    }
    game.melodies[0][2] = {0, 50, 4};  // a silent note keeps its length and pause
    game.melodies[1][5] = {-5, 7, 9};
    write_and_use();

    load_configuration();

    EXPECT_EQ(window_attr, 30);
    EXPECT_EQ(name_attr, -7);
    EXPECT_EQ(border_attr, 0x1E);
    EXPECT_EQ(backdrop_attr, 0x17);
    EXPECT_EQ(category_tables[0].label, "HISTORY        ");  // as wide as the field
    EXPECT_EQ(category_tables[5].label, "WORLD GEOGRAPHY");
    EXPECT_EQ(category_tables[1].label, "SCIENCE        ");
    EXPECT_EQ(game_config.game_name, "QUIZ MASTER");
    EXPECT_EQ(game_config.title, "The Great Quiz" + std::string(33, ' '));
    EXPECT_EQ(category_tables[0].current_record, 2.0);
    EXPECT_EQ(category_tables[3].current_record, 117.0);
    EXPECT_EQ(category_tables[5].current_record, 1.0);
    const Melody* melodies[3] = {&correct_melody, &wrong_melody, &victory_melody};
    for (int m = 0; m < 3; ++m)
        for (int n = 0; n < 6; ++n) {
            const Note& note = melodies[m]->notes[n];
            const FixtureNote& want = game.melodies[m][n];
            EXPECT_EQ(note.frequency, want.frequency) << m << " " << n;
            EXPECT_EQ(note.length, want.length) << m << " " << n;
            EXPECT_EQ(note.pause, want.pause) << m << " " << n;
        }
    EXPECT_TRUE(reported.empty());
}

TEST_F(ConfigurationTest, ATableWithoutRecordsReadsAsBlanksAndZeros) {
    game.config_has_record = false;
    write_and_use();
    border_attr = window_attr = 5;
    correct_melody.notes[0].length = 9;
    load_configuration();
    EXPECT_EQ(border_attr, 0);
    EXPECT_EQ(window_attr, 0);
    EXPECT_EQ(correct_melody.notes[0].length, 0);
    EXPECT_EQ(category_tables[2].current_record, 0.0);
    EXPECT_EQ(category_tables[2].label, std::string(15, ' '));
    EXPECT_EQ(game_config.game_name, std::string(11, ' '));
}

TEST_F(ConfigurationTest, AMissingFieldIsNamedOnTheErrorPageAndEndsTheProgram) {
    for (const char* missing : {"QUEST4PTR", "TITLE", "ATRNAME", "VDELAY6"}) {
        reported.clear();
        game = GameFiles();
        std::erase_if(game.config_layout, [&](const FieldSpec& f) { return f.name == missing; });
        write_and_use();
        try {
            load_configuration();
            ADD_FAILURE() << missing << ": no exit";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
        }
        ASSERT_EQ(reported.size(), 1u) << missing;
        EXPECT_EQ(reported[0].number, missing_field_error);
        EXPECT_EQ(reported[0].details, (std::vector<std::string>{cfg_file_name, std::string("Field: ") + missing}));
        close_all_tables();
    }
}

TEST_F(ConfigurationTest, ATableThatIsNoTableEndsTheProgramAfterTheErrorPage) {
    use_game_files(dir.path(), "QUIZ");
    std::ofstream(dir.file("QUIZ.CFG")) << "not a table";
    try {
        load_configuration();
        ADD_FAILURE() << "no exit";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].number, 200);
}

}  // namespace
