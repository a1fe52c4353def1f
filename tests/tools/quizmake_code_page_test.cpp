// The code page of a set through quizmake: new names it in every table, show
// prints it, check finds tables that disagree, convert re-encodes the text.
#include <gtest/gtest.h>

#include "formats/files.h"
#include "platform/tables/table_kit.h"
#include "quizmake_fixture.h"

namespace {

constexpr std::size_t driver_offset = 29;

// A table's bytes without its date of last update.
std::string undated(std::string bytes) {
    if (bytes.size() > 3) bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// Writes bytes into a field of a record (0: a new record) through the kit,
// as another DOS program would have written them; a hall of fame's with both indexes open.
void put_field(const FileSet& set, const std::string& table, std::int32_t record, const char* field,
               std::string_view bytes) {
    ASSERT_GE(open_table(table.c_str()), 0) << table;
    if (table == set.hof_file_name) {
        open_index(set.hpx_file_name.c_str());
        open_index(set.hnx_file_name.c_str());
    }
    go_record(record);
    replace_field_bytes(field_ref(field), bytes);
    EXPECT_EQ(write_record(record), 0);
    EXPECT_EQ(close_table(), 0);
}

void set_driver(const std::string& table, std::uint8_t driver) {
    std::string bytes;
    ASSERT_TRUE(read_file(table, bytes));
    bytes.at(driver_offset) = static_cast<char>(driver);
    ASSERT_TRUE(write_file(table, bytes));
}

class CodePageTest : public QuizmakeTest {
protected:
    FileSet set_of(const std::string& of) {
        FileSet s;
        std::string error;
        EXPECT_TRUE(set_from_argument(of, s, error));
        return s;
    }
    std::vector<std::string> tables_of(const FileSet& s) {
        std::vector<std::string> t{s.cfg_file_name};
        t.insert(t.end(), std::begin(s.question_file_names), std::end(s.question_file_names));
        t.push_back(s.hof_file_name);
        return t;
    }
    // The language-driver byte of each of the eight tables.
    std::vector<int> drivers(const FileSet& s) {
        std::vector<int> bytes;
        for (const std::string& t : tables_of(s)) {
            std::string b;
            EXPECT_TRUE(read_file(t, b));
            bytes.push_back(b.size() > driver_offset ? static_cast<unsigned char>(b[driver_offset]) : -1);
        }
        return bytes;
    }
    // The lines of quizmake check that speak of code pages.
    std::string code_page_findings() {
        std::string findings, out = quizmake({"check", base}).out;
        for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
            end = out.find('\n', at);
            std::string line = out.substr(at, end - at);
            if (line.find("code page") != std::string::npos) findings += line + "\n";
        }
        return findings;
    }
};

TEST_F(CodePageTest, NewNamesItsCodePageInEveryTableAndRefusesOneItDoesNotKnow) {
    EXPECT_EQ(drivers(set_of(base)), std::vector<int>(8, 0x01)) << "437 when none is given";
    Outcome made = quizmake({"new", "--code-page", "852", dir.file("PL")});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(drivers(set_of(dir.file("PL"))), std::vector<int>(8, 0x64));
    EXPECT_NE(quizmake({"show", dir.file("PL")}).out.find("\n# The text is in code page 852 (Central European); quizmake convert changes it.\n"),
              std::string::npos);
    // delete (and edit) write a question table anew: it keeps its page.
    write("plain.csv", "category,question,a,b,c,d,correct\n1,Q1?,a,b,c,d,A\n1,Q2?,a,b,c,d,B\n");
    ASSERT_EQ(quizmake({"import", dir.file("PL"), dir.file("plain.csv")}).status, 0);
    ASSERT_EQ(quizmake({"delete", dir.file("PL"), "1", "1"}).status, 0);
    EXPECT_EQ(drivers(set_of(dir.file("PL"))), std::vector<int>(8, 0x64));

    for (const char* wrong : {"999", "cp850", "", "-850"}) {
        Outcome refused = quizmake({"new", "--code-page", wrong, dir.file("NONE")});
        EXPECT_EQ(refused.status, 2) << wrong;
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
                  std::string("quizmake: --code-page: there is no code page \"") + wrong + "\" for a set; one of:");
        for (const char* page : {"\nquizmake:   437  United States: English", "\nquizmake:   866  Cyrillic: Russian",
                                 "\nquizmake:   861  Icelandic: Icelandic\n"})
            EXPECT_NE(refused.err.find(page), std::string::npos) << refused.err;
        EXPECT_FALSE(is_there(dir.file("NONE.CFG")));
    }
}

// check says what the game would refuse: a table whose page is not the
// configuration table's. 0x00 and 0x01 both name 437, and a byte no page is
// named by reads as 437 too.
TEST_F(CodePageTest, CheckFindsTablesInAnotherPageThanTheSets) {
    const FileSet set = set_of(base);
    set_driver(set.question_file_names[0], 0x00);
    set_driver(set.question_file_names[1], 0x57);
    EXPECT_EQ(code_page_findings(), "");
    set_driver(set.question_file_names[2], 0x65);
    set_driver(set.hof_file_name, 0x02);
    EXPECT_EQ(code_page_findings(),
              set.question_file_names[2] + ": in code page 866 (Cyrillic), the set in 437 (United States) as " + set.cfg_file_name +
                  " names it: the game refuses the set (quizmake convert puts every table in one page)\n" + set.hof_file_name +
                  ": in code page 850 (Western European), the set in 437 (United States) as " + set.cfg_file_name +
                  " names it: the game refuses the set (quizmake convert puts every table in one page)\n");
    set_driver(set.cfg_file_name, 0x00);
    EXPECT_NE(quizmake({"show", base}).out.find("\n# The text is in code page 437 (United States, written as 0x00);"),
              std::string::npos);
}

// 437 and 850 hold é at the same byte, but not ¢ and ¥: the text moves where
// the pages differ, the name index follows its names, and the way back gives
// the same bytes.
TEST_F(CodePageTest, ConvertReEncodesEveryTextAndComesBackToTheSameBytes) {
    const FileSet set = set_of(base);
    write("accents.csv", "category,question,a,b,c,d,correct\n1,Caf\xC3\xA9 for 5\xC2\xA2?,Yes,No,Maybe,Never,A\n");
    ASSERT_EQ(quizmake({"import", base, dir.file("accents.csv")}).status, 0);
    ASSERT_EQ(quizmake({"set", base, "CAT2=\xC2\xA2" "ents"}).status, 0);
    put_field(set, set.hof_file_name, 0, "NAME", "\x9D" "EN   ");  // ¥EN in 437
    put_field(set, set.hof_file_name, 0, "NAME", "ZOE   ");
    const auto before = set_bytes(base);

    Outcome to_850 = quizmake({"convert", "--code-page", "850", base});
    ASSERT_EQ(to_850.status, 0) << to_850.err;
    EXPECT_EQ(to_850.err, "quizmake: " + base + ": now in code page 850 (Western European); 3 records re-encoded\n");
    EXPECT_EQ(drivers(set), std::vector<int>(8, 0x02));
    EXPECT_EQ(field(set.question_file_names[0], 1, "LINE_1").substr(0, 12), "Caf\x82 for 5\xBD?");  // é stays 0x82, ¢ 0x9B becomes 0xBD
    EXPECT_EQ(field(set.cfg_file_name, 1, "CAT2").substr(0, 5), "\xBD" "ents");
    EXPECT_EQ(field(set.hof_file_name, 1, "NAME"), "\xBE" "EN   ");  // ¥ 0x9D becomes 0xBE
    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.out.find(set.hnx_file_name), std::string::npos) << "the name index holds the new names\n" << check.out;

    EXPECT_EQ(quizmake({"convert", "--code-page", "850", base}).err, "quizmake: " + base + ": already in code page 850 (Western European); nothing to change\n");
    ASSERT_EQ(quizmake({"convert", "--code-page", "437", base}).status, 0);
    const auto back = set_bytes(base);
    for (const auto& [file, bytes] : before) {
        if (file == set.hnx_file_name) continue;  // built anew, its blocks laid out afresh
        EXPECT_EQ(undated(back.at(file)), undated(bytes)) << file;
    }
    check = quizmake({"check", base});
    EXPECT_EQ(check.out.find(set.hnx_file_name), std::string::npos) << check.out;
}

// Russian text cannot go into code page 437: every letter it lacks is listed
// once, with where it first is, and not a byte changes.
TEST_F(CodePageTest, ConvertRefusesWhatThePageLacksListingEveryLetterOnce) {
    const std::string ru = dir.file("RU");
    ASSERT_EQ(quizmake({"new", "--code-page", "866", ru}).status, 0);
    const FileSet set = set_of(ru);
    write("plain.csv", "category,question,a,b,c,d,correct\n1,Q1?,a,b,c,d,A\n2,Q2?,a,b,c,d,B\n");
    ASSERT_EQ(quizmake({"import", ru, dir.file("plain.csv")}).status, 0);
    put_field(set, set.question_file_names[0], 1, "LINE_1", "\x8F\xE0\xA8\xA2\xA5\xE2");  // Привет
    put_field(set, set.question_file_names[1], 1, "ANSWER_A", "\xA4\xA0");               // да
    put_field(set, set.hof_file_name, 0, "NAME", "\x88\xA2\xA0\xAD  ");                  // Иван
    const auto before = set_bytes(ru);

    Outcome refused = quizmake({"convert", "--code-page", "437", ru});
    EXPECT_EQ(refused.status, 1);
    const std::string line_1 = " in " + set.question_file_names[0] + " record 1, LINE_1";
    EXPECT_EQ(refused.err,
              "quizmake: " + ru + ": code page 437 (United States) lacks 10 characters of the set's text; nothing was changed:\n"
              "quizmake:   '\xD0\x9F' (U+041F)" + line_1 + "\n"
              "quizmake:   '\xD1\x80' (U+0440)" + line_1 + "\n"
              "quizmake:   '\xD0\xB8' (U+0438)" + line_1 + "\n"
              "quizmake:   '\xD0\xB2' (U+0432)" + line_1 + " and 1 more place\n"
              "quizmake:   '\xD0\xB5' (U+0435)" + line_1 + "\n"
              "quizmake:   '\xD1\x82' (U+0442)" + line_1 + "\n"
              "quizmake:   '\xD0\xB4' (U+0434) in " + set.question_file_names[1] + " record 1, ANSWER_A\n"
              "quizmake:   '\xD0\xB0' (U+0430) in " + set.question_file_names[1] + " record 1, ANSWER_A and 1 more place\n"
              "quizmake:   '\xD0\x98' (U+0418) in " + set.hof_file_name + " record 1, NAME\n"
              "quizmake:   '\xD0\xBD' (U+043D) in " + set.hof_file_name + " record 1, NAME\n");
    EXPECT_EQ(set_bytes(ru), before);
}

}  // namespace
