/*
 * Tests that load_configuration reads record one of the game's configuration table into the global
 * game state, and how it handles a table with no records, a table lacking a field, or a file that
 * is not a table at all. The fixture describes a full set of game files with GameFiles, writes
 * them into a temporary directory and points the program at them under the base name QUIZ. It also
 * listens for table errors, so each test can check what was reported. A test may change field
 * layouts before writing, which lets it give numeric fields decimals or drop a field. TearDown
 * closes every table, so the next test starts with none open.
 */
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
    GameFiles files;
    // Collects each table error raised after listen() is called; reported is a reference to its
    // list, so tests can clear and inspect it directly.
    TableErrorLog log;
    std::vector<TableError>& reported = log.errors;

    // The base fixture's set-up runs first, then the log starts listening, so errors from every
    // later table call are caught.
    void SetUp() override {
        StartupTest::SetUp();
        log.listen();
    }
    void TearDown() override {
        close_all_tables();
    }
    // Files must be written before use_game_files points the program at them, so a test calls this
    // only after all its changes to files or layout.
    void write_and_use() {
        write_game_files(dir.path(), "QUIZ", files);
        use_game_files(dir.path(), "QUIZ");
    }
    // Replaces the matching layout entry in place and keeps its position; a name that matches
    // nothing leaves the layout unchanged. For example, ("ATRWINDOW", 'N', 5, 1) gives that field
    // one decimal, so 30.9 can be stored.
    void set_field(const char* name, char type, int width, int decimals) {
        for (FieldSpec& f : files.config_layout)
            if (f.name == name) f = {name, type, width, decimals};
    }
};

// table_int16 truncates toward zero, holds values beyond the 16-bit range at the nearest limit and
// turns NaN into 0. For example, -7.9 gives -7, -0.5 gives 0 and 1e12 gives 32767.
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

// Each value of record one is given a distinct number, so a field read into the wrong member would
// show. Text comes back padded with blanks to its field's width.
TEST_F(ConfigurationTest, ReadsEveryValueOfRecordOne) {
    set_field("ATRWINDOW", 'N', 5, 1);
    set_field("ATRNAME", 'N', 5, 1);
    files.window_attr = 30.9;
    files.name_attr = -7.9;
    files.border_attr = 0x1E;
    files.backdrop_attr = 0x17;
    files.labels[0] = "HISTORY";
    files.labels[5] = "WORLD GEOGRAPHY";
    files.game_name = "QUIZ MASTER";
    files.title = "The Great Quiz";
    files.pointers[0] = 2;
    files.pointers[3] = 117;
    for (int n = 0; n < 6; ++n) {
        files.melodies[0][n] = {100.0 + n, 10.0 + n, 1.0 * n};
        files.melodies[1][n] = {200.0 + n, 20.0 + n, 2.0 * n};
        files.melodies[2][n] = {300.0 + n, 30.0 + n, 3.0 * n};
    }
    files.melodies[0][2] = {0, 50, 4};  // a silent note keeps its length and pause
    // A negative frequency is also expected back unchanged, so note values are not clamped on
    // loading.
    files.melodies[1][5] = {-5, 7, 9};
    write_and_use();

    load_configuration();

    // The two one-decimal fields land as 30 and -7, matching table_int16's truncation.
    EXPECT_EQ(game.window_attr, 30);
    EXPECT_EQ(game.name_attr, -7);
    EXPECT_EQ(game.border_attr, 0x1E);
    EXPECT_EQ(game.backdrop_attr, 0x17);
    EXPECT_EQ(game.category_tables[0].label, "HISTORY        ");  // as wide as the field
    EXPECT_EQ(game.category_tables[5].label, "WORLD GEOGRAPHY");
    // Label 1 was never set, so the expected value comes from the fixture's default files.
    EXPECT_EQ(game.category_tables[1].label, "SCIENCE        ");
    EXPECT_EQ(game.game_config.game_name, "QUIZ MASTER");
    EXPECT_EQ(game.game_config.title, "The Great Quiz" + std::string(33, ' '));
    // Each category's current record comes from its pointer field; pointer 5 was left at its
    // default and is expected as 1.0.
    EXPECT_EQ(game.category_tables[0].current_record, 2.0);
    EXPECT_EQ(game.category_tables[3].current_record, 117.0);
    EXPECT_EQ(game.category_tables[5].current_record, 1.0);
    const Melody* melodies[3] = {&game.correct_melody, &game.wrong_melody, &game.victory_melody};
    for (int m = 0; m < 3; ++m)
        for (int n = 0; n < 6; ++n) {
            const Note& note = melodies[m]->notes[n];
            const FixtureNote& want = files.melodies[m][n];
            EXPECT_EQ(note.frequency, want.frequency) << m << " " << n;
            EXPECT_EQ(note.length, want.length) << m << " " << n;
            EXPECT_EQ(note.pause, want.pause) << m << " " << n;
        }
    // A complete, well-formed table must raise no error at all.
    EXPECT_TRUE(reported.empty());
}

// With no record, every value is overwritten rather than kept: the 5 and 9 stored before loading
// become 0. Strings become blanks as wide as their fields, 15 for a label and 11 for the game
// name.
TEST_F(ConfigurationTest, ATableWithoutRecordsReadsAsBlanksAndZeros) {
    files.config_has_record = false;
    write_and_use();
    game.border_attr = game.window_attr = 5;
    game.correct_melody.notes[0].length = 9;
    load_configuration();
    EXPECT_EQ(game.border_attr, 0);
    EXPECT_EQ(game.window_attr, 0);
    EXPECT_EQ(game.correct_melody.notes[0].length, 0);
    EXPECT_EQ(game.category_tables[2].current_record, 0.0);
    EXPECT_EQ(game.category_tables[2].label, std::string(15, ' '));
    EXPECT_EQ(game.game_config.game_name, std::string(11, ' '));
}

// Each named field is removed in turn. The program must end with status 1 after exactly one
// missing-field error, whose details are the configuration file's name followed by "Field: " and
// the field.
TEST_F(ConfigurationTest, AMissingFieldIsNamedOnTheErrorPageAndEndsTheProgram) {
    for (const char* missing : {"QUEST4PTR", "TITLE", "ATRNAME", "VDELAY6"}) {
        reported.clear();
        // A fresh GameFiles per pass means only the one field is absent.
        files = GameFiles();
        std::erase_if(files.config_layout, [&](const FieldSpec& f) { return f.name == missing; });
        write_and_use();
        try {
            load_configuration();
            // Reaching this line means load_configuration returned instead of throwing
            // ProgramExit.
            ADD_FAILURE() << missing << ": no exit";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
        }
        ASSERT_EQ(reported.size(), 1u) << missing;
        EXPECT_EQ(reported[0].number, missing_field_error);
        EXPECT_EQ(reported[0].details,
                  (std::vector<std::string>{game.file_set.cfg_file_name, std::string("Field: ") + missing}));
        // Tables are closed between passes so the next pass can rewrite the files.
        close_all_tables();
    }
}

// A file holding plain text where the table belongs must end the program with status 1 and exactly
// one error, numbered 200.
TEST_F(ConfigurationTest, ATableThatIsNoTableEndsTheProgramAfterTheErrorPage) {
    // No write_game_files call here, so the only configuration file present is the text written
    // next.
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
