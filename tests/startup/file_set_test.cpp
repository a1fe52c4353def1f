/*
 * Tests how a game's file names are formed from the name given on the command line. base_name_from
 * removes the extension from the last path component only. form_file_set derives every table's
 * name from that base into game.file_set. file_exists reports whether a regular file can be found
 * under the name the table kit would open.
 */
#include "startup/file_set.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game_fixture.h"
#include "globals.h"
#include "program_state.h"

namespace {

// Only the first period after the last slash cuts the name: "A.B.C" keeps "A", while the period in
// "../v1.2/" is kept because it belongs to a directory.
TEST(FileSet, BaseNameIsCutAtTheFirstPeriodOfTheFileNamePart) {
    const struct {
        const char* argument;
        const char* base;
    } cases[] = {
        {"SPORTS", "SPORTS"},
        {"SPORTS.CFG", "SPORTS"},
        {"QUIZ.EXE", "QUIZ"},
        {"A.B.C", "A"},
        {".CFG", ""},
        {"sports", "sports"},                      // the table kit matches the case
        {"LONGBASENAME.CFG", "LONGBASENAME"},      // longer than DOS allowed: kept whole
        {"games/demo/DEMO.CFG", "games/demo/DEMO"},
        {"../v1.2/SPORTS", "../v1.2/SPORTS"},      // a period in a directory is not an extension
        {"/srv/quiz/.CFG", "/srv/quiz/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base_name_from(c.argument), c.base) << c.argument;
}

// Suffixes are appended with no separator, so an empty base gives ".CFG" and "1.DBF", and a base
// with a path keeps its directories in every name.
TEST(FileSet, EveryFileIsNamedFromTheBaseName) {
    reset_program_state();
    form_file_set("SPORTS");
    EXPECT_EQ(game.file_set.base_name, "SPORTS");
    EXPECT_EQ(game.file_set.cfg_file_name, "SPORTS.CFG");
    EXPECT_EQ(game.file_set.hof_file_name, "SPORTS.HOF");
    EXPECT_EQ(game.file_set.hpx_file_name, "SPORTS.HPX");
    EXPECT_EQ(game.file_set.hnx_file_name, "SPORTS.HNX");
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(game.file_set.question_file_names[c - 1], "SPORTS" + std::to_string(c) + ".DBF");

    form_file_set("");
    EXPECT_EQ(game.file_set.cfg_file_name, ".CFG");
    EXPECT_EQ(game.file_set.question_file_names[0], "1.DBF");
    EXPECT_EQ(game.file_set.question_file_names[5], "6.DBF");

    form_file_set("games/demo/DEMO");
    EXPECT_EQ(game.file_set.hnx_file_name, "games/demo/DEMO.HNX");
    EXPECT_EQ(game.file_set.question_file_names[2], "games/demo/DEMO3.DBF");
    // The ten files a set's journal may name, quizmake's too.
    const std::string d = "games/demo/DEMO";
    // all_files gives ten names in a fixed order: the configuration table, the six question tables
    // in number order, then .HOF, .HPX and .HNX.
    EXPECT_EQ(game.file_set.all_files(), (std::vector<std::string>{d + ".CFG", d + "1.DBF", d + "2.DBF", d + "3.DBF",
                                                                   d + "4.DBF", d + "5.DBF", d + "6.DBF", d + ".HOF",
                                                                   d + ".HPX", d + ".HNX"}));
}

// file_exists answers 1 or 0. A lower-case name still finds the upper-case file, and a directory
// that carries a table's name does not count.
TEST(FileSet, FileExistsFindsATableAsTheKitWouldOpenIt) {
    TempDir dir;
    std::ofstream(dir.file("SPORTS.CFG")) << "x";
    EXPECT_EQ(file_exists(dir.file("SPORTS.CFG")), 1);
    EXPECT_EQ(file_exists(dir.file("sports.cfg")), 1);  // the kit upper-cases the name
    EXPECT_EQ(file_exists(dir.file("QUIZ.CFG")), 0);
    std::filesystem::create_directory(dir.path() / "DIR.CFG");
    EXPECT_EQ(file_exists(dir.file("DIR.CFG")), 0);     // a directory is no table
}

}  // namespace
