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
        // Letters beyond ASCII as the file system spells them, in UTF-8: one from each page.
        {"jeux/g\u00e9o", ".DBF", "jeux/G\u00c9O.DBF"},                         // 437, 850
        {"\u0142\u00f3d\u017a", ".DBF", "\u0141\u00d3D\u0179.DBF"},         // 852
        {"\u0432\u043e\u043f\u0440\u043e\u0441", ".DBF", "\u0412\u041e\u041f\u0420\u041e\u0421.DBF"},  // 866
        {"\u03b3\u03b5\u03c9", ".DBF", "\u0393\u0395\u03a9.DBF"},           // 737
        {"\u015f\u00e7\u011f", ".DBF", "\u015e\u00c7\u011e.DBF"},           // 857
        {"\u00f8l", ".DBF", "\u00d8L.DBF"},                                     // 865
        {"\u00fe\u00f3r", ".DBF", "\u00de\u00d3R.DBF"},                       // 861
        {"\u00e9t\u00e9.hof", ".NDX", "\u00c9T\u00c9.HOF"},
        {"\xe9t\xe9", ".DBF", "\xe9T\xe9.DBF"},  // not UTF-8: the bytes stay, ASCII still upper-cased
        {"\xc3", ".DBF", "\xc3.DBF"},              // a character cut short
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

// A set made as "géo" and named "GÉO" later, or the other way round: the
// letters beyond ASCII match regardless of case just as ASCII's do.
TEST(FindTableFile, MatchesLettersOfEveryPageInAnyCase) {
    ScratchDir dir;
    write_bytes(dir.file("g\u00e9o.cfg"), {1});
    write_bytes(dir.file("\u0412\u041e\u041f1.DBF"), {2});
    write_bytes(dir.file("\u0142\u00f3d\u017a.dbf"), {3});
    write_bytes(dir.file("\u0141\u00d3D\u0179.dbf"), {4});
    struct Case {
        const char* name;
        const char* found;  // nullptr: ambiguous
    };
    const Case cases[] = {
        {"G\u00c9O.CFG", "g\u00e9o.cfg"},
        {"g\u00e9o.cfg", "g\u00e9o.cfg"},
        {"\u0432\u043e\u043f1.dbf", "\u0412\u041e\u041f1.DBF"},
        {"\u0141\u00d3D\u0179.DBF", nullptr},  // two files differ only in case
    };
    for (const Case& c : cases) {
        FoundFile found = find_table_file(dir.file(c.name));
        EXPECT_EQ(found.outcome, c.found ? FoundFile::found : FoundFile::ambiguous) << c.name;
        if (c.found) {
            EXPECT_EQ(found.path, dir.file(c.found)) << c.name;
        }
    }
}

TEST(FindTableFile, IgnoresDirectoriesOfTheSameName) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("demo.dbf"));
    EXPECT_EQ(find_table_file(dir.file("DEMO.DBF")).outcome, FoundFile::missing);
}

}  // namespace
