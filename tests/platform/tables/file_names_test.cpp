#include "platform/tables/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "table_files.h"

namespace {

TEST(TableFileName, UpperCasesTheNameAndAddsTheExtension) {
    struct Case {
        const char* given;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"demo1", ".DBF", "DEMO1.DBF"},
        {"demo.hof", ".DBF", "DEMO.HOF"},        // an extension of its own stays
        {"demo.hpx   ", ".NDX", "DEMO.HPX"},     // trailing blanks cut
        {"games/demo", ".NDX", "games/DEMO.NDX"},  // the directory stays as given
        {"./my.dir/demo", ".DBF", "./my.dir/DEMO.DBF"},  // a point in a directory is no extension
        {"/tmp/Quiz/Demo  ", ".DBF", "/tmp/Quiz/DEMO.DBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(table_file_name(c.given, c.extension), c.expected) << c.given;
}

TEST(FindTableFile, MatchesTheNameInAnyCaseAndPrefersTheExactOne) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("Sub"));
    write_bytes(dir.file("Sub/demo1.dbf"), {1});
    write_bytes(dir.file("Sub/DEMO2.DBF"), {2});
    write_bytes(dir.file("Sub/demo2.dbf"), {3});
    write_bytes(dir.file("Sub/demo3.dbf"), {4});
    write_bytes(dir.file("Sub/Demo3.DBF"), {5});

    FoundFile one = find_table_file(dir.file("Sub/DEMO1.DBF"));
    EXPECT_EQ(one.outcome, FoundFile::found);
    EXPECT_EQ(one.path, dir.file("Sub/demo1.dbf"));

    FoundFile exact = find_table_file(dir.file("Sub/DEMO2.DBF"));
    EXPECT_EQ(exact.outcome, FoundFile::found);
    EXPECT_EQ(exact.path, dir.file("Sub/DEMO2.DBF"));

    // Two candidates and neither is the upper-case name: no guessing.
    FoundFile two = find_table_file(dir.file("Sub/DEMO3.DBF"));
    EXPECT_EQ(two.outcome, FoundFile::ambiguous);
    EXPECT_EQ(two.matches, dir.file("Sub/Demo3.DBF") + "\n" + dir.file("Sub/demo3.dbf"));

    EXPECT_EQ(find_table_file(dir.file("Sub/DEMO4.DBF")).outcome, FoundFile::missing);
    // Directory parts are looked up as given, not in any case.
    EXPECT_EQ(find_table_file(dir.file("SUB/DEMO1.DBF")).outcome, FoundFile::missing);
}

TEST(FindTableFile, IgnoresDirectoriesOfTheSameName) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("demo.dbf"));
    EXPECT_EQ(find_table_file(dir.file("DEMO.DBF")).outcome, FoundFile::missing);
}

}  // namespace
