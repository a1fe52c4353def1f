/*
 * Tests the table kit's reading and writing of DBF files kept in the fixture's directory. Each
 * test builds its files through make_people, create_table or a hand-made DbfImage, drives the
 * kit's calls on the selected table, and then checks the results, the current record, the field
 * buffer, the bytes on disk and the errors the kit reported. The header bytes checked are the date
 * at 1-3, the record count starting at 4, the record length at 10-11 and the language driver at
 * 29. The records follow a 32-byte header, one 32-byte descriptor per field and one terminating
 * byte.
 */
#include "platform/tables/table_kit.h"

#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/tables/table_errors.h"
#include "table_error_log.h"
#include "table_kit_support.h"

namespace {

using Kit = TableKitTest;

// ---- Opening, names and fields.

TEST_F(Kit, OpenTableSelectsItWithNoRecordReachedAndABlankBuffer) {
    make_people({{"ANN", 5}, {"BOB", 7}});
    // make_people leaves the new table open and selected, so it is closed here and the open below
    // reads it back from disk.
    close_table();
    // The lower-case name still finds the PEOPLE.DBF that make_people wrote.
    TableHandle t = open_table(dir.file("people").c_str());
    ASSERT_GE(t, 0);
    // Record 0 means no record has been read yet, although the table holds two.
    EXPECT_EQ(record_number(), 0);
    EXPECT_EQ(record_count(), 2);
    // NAME is six wide and POINTS five, so an unread buffer shows six blanks and the number 0.
    EXPECT_STREQ(text_value(field_ref("NAME")), "      ");
    EXPECT_EQ(numeric_value(field_ref("POINTS")), 0.0);
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(Kit, FileNamesInAnyCaseWithTrailingBlanksOpen) {
    make_people({{"ANN", 5}}, "mixed");  // created as MIXED.DBF
    close_table();
    // After the rename only a lower-case file exists, so each of the three spellings below must
    // reach it by a lookup that ignores case.
    std::filesystem::rename(dir.file("MIXED.DBF"), dir.file("mixed.dbf"));
    // Trailing blanks are dropped and the missing .DBF is added before the lookup.
    EXPECT_GE(open_table(dir.file("Mixed   ").c_str()), 0);
    EXPECT_GE(open_table(dir.file("MIXED.DBF").c_str()), 0);
    EXPECT_GE(open_table(dir.file("mixed.dbf").c_str()), 0);
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(Kit, OpeningFailuresAreReportedWithTheirDetails) {
    // When no file matches, the detail is the name the kit looked for, upper-cased and with .DBF
    // added.
    EXPECT_LT(open_table(dir.file("none").c_str()), 0);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 120);
    EXPECT_EQ(reported_errors()[0].text, "Opening File");
    EXPECT_EQ(reported_errors()[0].details, std::vector<std::string>{dir.file("NONE.DBF")});
    reported_errors().clear();

    // Five bytes are shorter than the 32-byte header, so the file cannot be a table; this time the
    // detail names the file as it exists, in lower case.
    write_bytes(dir.file("short.dbf"), {3, 126, 1, 1, 0});
    EXPECT_LT(open_table(dir.file("SHORT").c_str()), 0);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 200);
    EXPECT_EQ(reported_errors()[0].text, "File is not a Database:");
    EXPECT_EQ(reported_errors()[0].details, std::vector<std::string>{dir.file("short.dbf")});
    reported_errors().clear();

    // A record too long: a page without details.
    DbfImage wide;
    // The two fields take 20000 + 12767 = 32767 bytes, and with the deletion flag the record needs
    // 32768, which the kit refuses with error 260.
    wide.fields = {{"A", 'C', 20000}, {"B", 'C', 12767}};
    write_bytes(dir.file("WIDE.DBF"), wide.bytes());
    EXPECT_LT(open_table(dir.file("WIDE").c_str()), 0);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 260);
    EXPECT_EQ(reported_errors()[0].text, "Record Length is Too Large");
    EXPECT_TRUE(reported_errors()[0].details.empty());
    reported_errors().clear();

    // Two files that differ only in case, neither of them the upper-case name: no guess.
    write_bytes(dir.file("twin.dbf"), {});
    // Both files are empty, and the report is of the ambiguous name, so the lookup fails before
    // any header is read.
    write_bytes(dir.file("Twin.dbf"), {});
    EXPECT_LT(open_table(dir.file("twin").c_str()), 0);
    ASSERT_EQ(reported_errors().size(), 1u);
    const TableError& e = reported_errors()[0];
    EXPECT_EQ(e.number, table_error::ambiguous_name);
    EXPECT_EQ(e.text, "File Name Matches Several Files");
    // The details give the upper-case name looked for, then the matching files, Twin.dbf before
    // twin.dbf.
    EXPECT_EQ(e.details, (std::vector<std::string>{dir.file("TWIN.DBF"), "Matches:", dir.file("Twin.dbf"),
                                                   dir.file("twin.dbf")}));
}

TEST_F(Kit, FieldRefComparesUpperCasedOverTenCharacters) {
    create_table(dir.file("CFG").c_str(), {{"QUEST1PTR", 'N', 5}, {"ANSWER_ABC", 'C', 3}});
    EXPECT_GE(field_ref("QUEST1PTR"), 0);
    EXPECT_EQ(field_ref("quest1ptr"), field_ref("QUEST1PTR"));
    // Upper-casing "answer_abcdef" and keeping ten characters gives ANSWER_ABC.
    EXPECT_EQ(field_ref("answer_abcdef"), field_ref("ANSWER_ABC"));  // only 10 characters count
    // A name that is only a prefix of a field's name finds nothing, so the match is on the whole
    // name.
    EXPECT_EQ(field_ref("QUEST1"), -1);
    EXPECT_EQ(field_ref("QUEST2PTR"), -1);
    EXPECT_TRUE(take_errors().empty()) << "a missing field is no failure of the kit";
}

TEST_F(Kit, FieldRefStaysBoundToItsTable) {
    make_people({{"ANN", 5}}, "ONE");
    // The reference is taken while ONE is selected and keeps naming ONE's NAME field after TWO is
    // made.
    FieldRef one_name = field_ref("NAME");
    go_record(1);
    TableHandle two = make_people({{"BOB", 7}}, "TWO");
    go_record(1);
    EXPECT_STREQ(text_value(one_name), "ANN   ");
    // Writing through the old reference changes ONE's buffer, not the selected table's, as the
    // checks after selecting TWO show.
    replace_field(one_name, "CID");
    select_table(two);
    // name_now reads the selected table, TWO, whose record is untouched.
    EXPECT_EQ(name_now(), "BOB");
    EXPECT_STREQ(text_value(one_name), "CID   ");
}

// ---- Positioning without an index.

TEST_F(Kit, GoRecordReadsInRangeAndBlanksOutside) {
    make_people({{"ANN", 5}, {"BOB", 7}, {"CID", 9}});
    EXPECT_EQ(go_record(2), 0);
    EXPECT_EQ(name_now(), "BOB");
    EXPECT_EQ(record_number(), 2);
    // The INT32 extremes check that the range test neither wraps nor overflows.
    for (std::int32_t n : {0, -1, 4, INT32_MAX, INT32_MIN}) {
        go_record(2);
        // Out of range, go_record answers 1 and blanks the buffer but keeps the record number of
        // the last record reached.
        EXPECT_EQ(go_record(n), 1) << n;
        EXPECT_EQ(name_now(), "") << n;
        EXPECT_EQ(record_number(), 2) << n << ": the current record stays";
    }
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(Kit, GoRecordReportsARecordThatCannotBeRead) {
    make_people({{"ANN", 5}, {"BOB", 7}});
    // The file loses its last record behind the kit's back.
    std::filesystem::resize_file(dir.file("PEOPLE.DBF"), 32 + 64 + 1 + 12 + 3);
    EXPECT_EQ(go_record(2), -1);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 140);
    // Error 140's details are the file, then "Record: " and the record's number.
    EXPECT_EQ(reported_errors()[0].details,
              (std::vector<std::string>{dir.file("PEOPLE.DBF"), "Record: ", "2"}));
}

TEST_F(Kit, SkipRecordsInRecordOrder) {
    make_people({{"ANN", 5}, {"BOB", 7}, {"CID", 9}});
    // Each row reads as where the skip starts (0 for no record, -1 as its comment says), the
    // count, the result, the name and the record number. Going by the rows, running past the end
    // answers 3 with a blank buffer and record 0, while running before the first record answers 1
    // and leaves record 1 read; the INT32 rows show that huge counts stop at either end.
    expect_skips(
        {
            {0, 0, 0, "", 0},
            {0, 1, 0, "BOB", 2},   // first record, then one on
            {0, -1, 1, "ANN", 1},  // first record, then before it
            {0, 2, 0, "CID", 3},
            {0, 3, 3, "", 0},
            {2, 1, 0, "CID", 3},
            {2, -1, 0, "ANN", 1},
            {2, -5, 1, "ANN", 1},
            {2, 2, 3, "", 0},
            {2, INT32_MAX, 3, "", 0},
            {2, INT32_MIN, 1, "ANN", 1},
            {-1, -1, 0, "CID", 3},  // last record, then n + 1 = 0 steps
            {-1, -2, 0, "BOB", 2},
            {-1, 1, 3, "", 0},
            {-1, -9, 1, "ANN", 1},
        },
        [&] { open_table(dir.file("PEOPLE").c_str()); });
}

TEST_F(Kit, SkipAndBottomOnAnEmptyTableRunOff) {
    make_people({});
    // With no records both directions run off and answer 3, and go_bottom does too, leaving record
    // 0 and a blank buffer.
    EXPECT_EQ(skip_records(1), 3);
    EXPECT_EQ(skip_records(-1), 3);
    EXPECT_EQ(go_bottom(), 3);
    EXPECT_EQ(record_number(), 0);
    EXPECT_EQ(name_now(), "");
}

TEST_F(Kit, GoBottomReadsTheLastRecord) {
    make_people({{"ANN", 5}, {"BOB", 7}});
    // go_bottom answers 0 when it reads the last record.
    EXPECT_EQ(go_bottom(), 0);
    EXPECT_EQ(name_now(), "BOB");
    EXPECT_EQ(record_number(), 2);
    EXPECT_EQ(skip_records(-1), 0);
    EXPECT_EQ(name_now(), "ANN");
}

TEST_F(Kit, SeekWithoutAnIndexIsError380) {
    make_people({{"ANN", 5}});
    // d4seek needs an index; with none open it answers -1 and reports 380 with the table's file.
    EXPECT_EQ(d4seek("ANN"), -1);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 380);
    EXPECT_EQ(reported_errors()[0].details, std::vector<std::string>{dir.file("PEOPLE.DBF")});
}

// ---- Values.

TEST_F(Kit, NumericValueReadsTheLeadingNumber) {
    struct Case {
        const char* text;  // the field's text, 60 wide, blank-filled
        double value;
    };
    const Case cases[] = {
        {"   12", 12},
        {"", 0},
        {"  -3.25", -3.25},
        {"+7", 7},
        {"12abc", 12},
        {" 1 2", 1},
        {"4.5.6", 4.5},
        {"-", 0},
        {".5", 0.5},
        {"1e3", 1000},
        // Only the first 49 characters count.
        {"                                                123", 1},
    };
    // The 60-wide field holds each case whole, blank-filled behind it.
    create_table(dir.file("NUMS").c_str(), {{"TEXT", 'C', 60}});
    FieldRef f = field_ref("TEXT");
    // Each case is written into the same buffer and read back, so the number is taken from the
    // text's start as far as it parses: "12abc" gives 12, " 1 2" stops at the blank after 1, and
    // "4.5.6" stops at the second point.
    for (const Case& c : cases) {
        replace_field(f, c.text);
        EXPECT_DOUBLE_EQ(numeric_value(f), c.value) << '"' << c.text << '"';
    }
}

TEST_F(Kit, TextValueIsTheWholeWidthCutAt256) {
    create_table(dir.file("TEXTS").c_str(), {{"SHORT", 'C', 8}, {"LONG", 'C', 300}});
    replace_field(field_ref("SHORT"), "ab");
    // The short field comes back at its full width of 8, padded with blanks.
    EXPECT_STREQ(text_value(field_ref("SHORT")), "ab      ");
    replace_field(field_ref("LONG"), std::string(300, 'x').c_str());
    // The 300 x's come back cut to 256.
    EXPECT_EQ(std::string(text_value(field_ref("LONG"))), std::string(256, 'x'));
    // A reference of -1 reads as nullptr or 0 and a replace through it fails.
    EXPECT_EQ(text_value(-1), nullptr);
    EXPECT_EQ(numeric_value(-1), 0.0);
    EXPECT_LT(replace_field(-1, "x"), 0);
    EXPECT_TRUE(take_errors().empty()) << "a reference of -1 is no failure of the kit";
}

TEST_F(Kit, ReplaceTextIsLeftAlignedCutAndPadded) {
    create_table(dir.file("TEXTS").c_str(), {{"NAME", 'C', 6}});
    FieldRef f = field_ref("NAME");
    EXPECT_EQ(replace_field(f, "AL"), 0);
    EXPECT_STREQ(text_value(f), "AL    ");
    // "MAXIMILIAN" is cut to the field's 6 characters.
    EXPECT_EQ(replace_field(f, "MAXIMILIAN"), 0);
    EXPECT_STREQ(text_value(f), "MAXIMI");
    // An empty text blanks the whole field.
    EXPECT_EQ(replace_field(f, ""), 0);
    EXPECT_STREQ(text_value(f), "      ");
    // Bytes put back as read keep a NUL and what follows it.
    EXPECT_EQ(replace_field_bytes(f, std::string_view("A\0B", 3)), 0);
    EXPECT_EQ(write_record(0), 0);
    // The table has one 6-wide field, so the header is 32 + 32 + 1 bytes; record 1 starts there
    // with its deletion flag, and its field follows one byte on.
    EXPECT_EQ(bytes_text(read_bytes(dir.file("TEXTS.DBF")), 32 + 32 + 1 + 1, 6), std::string("A\0B   ", 6));
}

TEST_F(Kit, ReplaceNumberIsRightAlignedAndRounded) {
    struct Case {
        int width;
        int decimals;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {5, 0, 12.0, "   12"},
        {5, 0, -12.0, "  -12"},
        {5, 0, 12.5, "   13"},     // halves round away from zero
        {5, 0, -12.5, "  -13"},
        {5, 0, 0.0, "    0"},
        {5, 0, -0.4, "    0"},     // no "-" when every digit is 0
        {7, 2, -3.456, "  -3.46"},
        {6, 2, 7.0, "  7.00"},
        {5, 2, 0.25, " 0.25"},
        {5, 2, -0.05, "-0.05"},
        {5, 0, 99999.0, "99999"},  // exactly the width
        {10, 0, 1234567.0, "   1234567"},
    };
    // Each case makes a fresh table N, so the width and decimals of its one field can differ from
    // case to case.
    for (const Case& c : cases) {
        close_all_tables();
        create_table(dir.file("N").c_str(), {{"VALUE", 'N', c.width, c.decimals}});
        EXPECT_EQ(replace_field(field_ref("VALUE"), c.value), 0) << c.value;
        EXPECT_STREQ(text_value(field_ref("VALUE")), c.text) << c.value;
        // Parsing the stored text gives the same number as numeric_value, so the rounded value is
        // what is kept.
        EXPECT_DOUBLE_EQ(numeric_value(field_ref("VALUE")), std::stod(c.text)) << c.value;
    }
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(Kit, NumberTooWideForItsFieldShowsStarsAndIsReported) {
    create_table(dir.file("N").c_str(), {{"VALUE", 'N', 5, 1}});
    FieldRef f = field_ref("VALUE");
    // 1234.5 with one decimal needs "1234.5", six characters in a five-wide field, so the field is
    // filled with stars and the call fails.
    EXPECT_LT(replace_field(f, 1234.5), 0);
    EXPECT_STREQ(text_value(f), "*****");
    EXPECT_LT(replace_field(f, -999.0), 0);  // "-999.0" is six wide
    EXPECT_EQ(take_errors(), (std::vector<int>{table_error::field_overflow, table_error::field_overflow}));
    // 999.94 rounds to 999.9 at one decimal, exactly five wide, so it fits.
    EXPECT_EQ(replace_field(f, 999.94), 0);
    EXPECT_STREQ(text_value(f), "999.9");
}

// ---- Writing.

TEST_F(Kit, WriteRecordOneOnAnEmptyTableAppendsRecordOne) {
    create_table(dir.file("CFG").c_str(), {{"QUEST1PTR", 'N', 5}, {"CAT1", 'C', 4}});
    // On the empty table record 1 is out of range, so the buffer starts blank.
    EXPECT_EQ(go_record(1), 1);
    replace_field(field_ref("QUEST1PTR"), 3.0);
    // With no records, record 1 is the next one, so this write appends.
    EXPECT_EQ(write_record(1), 0);
    EXPECT_EQ(record_count(), 1);
    EXPECT_EQ(record_number(), 1);
    Bytes b = read_bytes(dir.file("CFG.DBF"));
    // The header for two fields: 32 + 2 × 32 + 1.
    std::size_t header = 32 + 64 + 1;
    // One record of 1 + 5 + 4 = 10 bytes, then the 0x1A end byte.
    ASSERT_EQ(b.size(), header + 10 + 1);
    // A blank deletion flag, 3 right-aligned in five, and CAT1 left blank.
    EXPECT_EQ(bytes_text(b, header, 10), "     3    ");
    EXPECT_EQ(b.back(), 0x1A);
    EXPECT_EQ(b[4], 1);
}

TEST_F(Kit, WriteRecordRewritesInPlaceOrAppends) {
    make_people({{"ANN", 5}, {"BOB", 7}});
    go_record(1);
    replace_field(field_ref("POINTS"), 50.0);
    // Record 1 is rewritten where it stands.
    EXPECT_EQ(write_record(1), 0);
    replace_field(field_ref("NAME"), "DAN");
    // The buffer still holds record 1's POINTS of 50, so the appended DAN gets 50 too.
    EXPECT_EQ(write_record(-3), 0);  // negative: appended
    EXPECT_EQ(record_number(), 3);
    EXPECT_EQ(record_count(), 3);
    close_table();

    Bytes b = read_bytes(dir.file("PEOPLE.DBF"));
    std::size_t header = 32 + 64 + 1;
    // Three records of 12 bytes, then the end byte.
    ASSERT_EQ(b.size(), header + 3 * 12 + 1);
    EXPECT_EQ(bytes_text(b, header, 36), " ANN      50 BOB       7 DAN      50");
    EXPECT_EQ(b.back(), 0x1A);
}

// Another writer may pad each record beyond its fields and say so in the
// header's record length (bytes 10-11). The records are read at that length,
// and a rewrite or an append keeps it and leaves every record's padding as it
// was (an appended record's blank). A header length short of the fields is
// wrong about them: the records are read at the fields' length, as ever.
TEST_F(Kit, RecordsAreReadAndWrittenAtTheLengthTheirHeaderPadsThemTo) {
    struct Case {
        const char* what;
        int stated;           // the header's record length
        std::string padding;  // behind the fields in each record
    };
    const Case cases[] = {
        {"padded by another writer", 12, "pad!"},
        {"as long as its fields", 8, ""},
        {"shorter than its fields", 6, ""},
    };
    const std::size_t header = 32 + 64 + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbfImage image;
        image.fields = {{"NAME", 'C', 4}, {"POINTS", 'N', 3}};
        image.records = {" ANN   5" + c.padding, " BOB  12" + c.padding};
        Bytes b = image.bytes();
        // All three lengths are under 256, so only the low byte of the little-endian length at
        // 10-11 needs setting.
        b[10] = static_cast<std::uint8_t>(c.stated);
        write_bytes(dir.file("PAD.DBF"), b);

        ASSERT_GE(open_table(dir.file("PAD").c_str()), 0);
        EXPECT_EQ(go_record(2), 0);
        EXPECT_EQ(name_now(), "BOB");
        EXPECT_EQ(numeric_value(field_ref("POINTS")), 12.0);
        go_record(1);
        replace_field(field_ref("POINTS"), 7.0);
        EXPECT_EQ(write_record(1), 0);
        // Record 0 is out of range, so the buffer is blanked and the append below starts from
        // blanks rather than from record 1.
        go_record(0);
        replace_field(field_ref("NAME"), "CY");
        replace_field(field_ref("POINTS"), 3.0);
        EXPECT_EQ(write_record(0), 0);
        EXPECT_EQ(close_table(), 0);

        ASSERT_GE(open_table(dir.file("PAD").c_str()), 0);
        EXPECT_EQ(record_count(), 3);
        const char* const names[] = {"ANN", "BOB", "CY"};
        const double points[] = {7.0, 12.0, 3.0};
        for (std::int32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(go_record(n), 0);
            EXPECT_EQ(name_now(), names[n - 1]) << "record " << n;
            EXPECT_EQ(numeric_value(field_ref("POINTS")), points[n - 1]) << "record " << n;
        }
        EXPECT_EQ(close_table(), 0);
        const std::string blank(c.padding.size(), ' ');
        Bytes after = read_bytes(dir.file("PAD.DBF"));
        // Even the length 6, short of the fields, stays in the header, though the records are 8
        // bytes long.
        EXPECT_EQ(after[10] | after[11] << 8, c.stated) << "the header's record length stays";
        EXPECT_EQ(bytes_text(after, header, after.size() - header),
                  " ANN   7" + c.padding + " BOB  12" + c.padding + " CY    3" + blank + "\x1A");
        EXPECT_TRUE(take_errors().empty());
    }
}

TEST_F(Kit, AnAppendThatCannotBeWrittenLeavesTheCountAlone) {
    make_people({{"ANN", 5}, {"BOB", 7}});
    std::uintmax_t size = std::filesystem::file_size(dir.file("PEOPLE.DBF"));
    go_record(0);
    replace_field(field_ref("NAME"), "CID");
    // The file may not grow: the record's write fails after its first byte,
    // and the page gives the system's reason.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = size;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int result = write_record(0);
    // The limit and the handler are put back before any check, so the closes and opens below may
    // write freely.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, -1);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 160);
    EXPECT_EQ(reported_errors()[0].text, "Writing to File");
    // "File too large" is the system's text for EFBIG; the record number is the one the append
    // would have had.
    EXPECT_EQ(reported_errors()[0].details,
              (std::vector<std::string>{dir.file("PEOPLE.DBF"), "File too large", "Record Number:", "3"}));
    EXPECT_EQ(record_count(), 2);
    // Byte 4 is the low byte of the record count on disk.
    EXPECT_EQ(read_bytes(dir.file("PEOPLE.DBF"))[4], 2) << "the header counts only whole records";
    close_all_tables();
    EXPECT_GE(open_table(dir.file("PEOPLE").c_str()), 0);
    EXPECT_EQ(record_count(), 2);
}

TEST_F(Kit, DeletedRecordsAreReadCountedAndWrittenLikeOthers) {
    DbfImage image;
    image.fields = {{"NAME", 'C', 6}, {"POINTS", 'N', 5}};
    // The second record carries the '*' deletion flag.
    image.records = {" ANN       5", "*BOB       7", " CID       9"};
    write_bytes(dir.file("DEL.DBF"), image.bytes());
    open_table(dir.file("DEL").c_str());
    EXPECT_EQ(record_count(), 3);
    // From no record one step forward lands on record 2, so the deleted BOB is not passed over.
    EXPECT_EQ(skip_records(1), 0);
    EXPECT_EQ(name_now(), "BOB");
    EXPECT_EQ(numeric_value(field_ref("POINTS")), 7.0);
    replace_field(field_ref("POINTS"), 8.0);
    // Rewriting record 2 keeps its flag byte.
    EXPECT_EQ(write_record(record_number()), 0);
    EXPECT_EQ(go_bottom(), 0);
    EXPECT_EQ(name_now(), "CID");
    close_table();
    Bytes b = read_bytes(dir.file("DEL.DBF"));
    // 32 + 64 + 1 header bytes, then record 1's 12, put record 2 here.
    EXPECT_EQ(bytes_text(b, 32 + 64 + 1 + 12, 12), "*BOB       8") << "the deletion flag stays";
}

TEST_F(Kit, CloseWritesTheDateOnlyAfterAWriteAndOnlyForward) {
    DbfImage image;
    image.fields = {{"NAME", 'C', 6}, {"POINTS", 'N', 5}};
    image.records = {" ANN       5"};
    Bytes b = image.bytes();  // dated 2026-01-02
    // The calendar the kit stamps a close with, set apart from the image's own date so that a
    // stamp shows.
    machine.calendar = {2026, 3, 14, 9, 30, 0};
    auto date_bytes = [&] {
        Bytes now = read_bytes(dir.file("D.DBF"));
        // Bytes 1-3 of the header: year, month, day.
        return std::vector<int>{now[1], now[2], now[3]};
    };

    write_bytes(dir.file("D.DBF"), b);
    open_table(dir.file("D").c_str());
    go_record(1);
    // The table was only read, so the close leaves the date.
    EXPECT_EQ(close_table(), 0);
    EXPECT_EQ(date_bytes(), (std::vector<int>{126, 1, 2})) << "read only: the date stays";

    open_table(dir.file("D").c_str());
    go_record(1);
    write_record(1);
    EXPECT_EQ(date_bytes(), (std::vector<int>{126, 1, 2})) << "the date waits for the close";
    EXPECT_EQ(close_table(), 0);
    // Only the close after a write stamps the calendar's date.
    EXPECT_EQ(date_bytes(), (std::vector<int>{126, 3, 14}));

    b[1] = 27;  // 2027 from a writer that stored year mod 100: later than today
    write_bytes(dir.file("D.DBF"), b);
    open_table(dir.file("D").c_str());
    go_record(1);
    write_record(1);
    EXPECT_EQ(close_all_tables(), 0);
    // The year byte of 27 reads as later than the calendar, so stamping would move the date back
    // and is not done.
    EXPECT_EQ(date_bytes(), (std::vector<int>{27, 1, 2}));

    b[1] = 25;  // 2025 stored as year mod 100: earlier, so replaced in our form
    write_bytes(dir.file("D.DBF"), b);
    open_table(dir.file("D").c_str());
    go_record(1);
    write_record(1);
    EXPECT_EQ(close_all_tables(), 0);
    EXPECT_EQ(date_bytes(), (std::vector<int>{126, 3, 14}));
}

// The language driver names the code page of a set's text: no write may lose
// it, whatever the byte, and a new table carries the one it was made with.
TEST_F(Kit, TheLanguageDriverByteSurvivesEveryWrite) {
    // Each byte, 0x00 among them, must come back from the file unchanged.
    for (std::uint8_t driver : {0x00, 0x01, 0x64}) {
        SCOPED_TRACE(static_cast<int>(driver));
        DbfImage image;
        image.fields = {{"NAME", 'C', 6}, {"POINTS", 'N', 5}};
        image.records = {" ANN       5"};
        Bytes b = image.bytes();
        b[29] = driver;
        write_bytes(dir.file("L.DBF"), b);
        ASSERT_GE(open_table(dir.file("L").c_str()), 0);
        EXPECT_EQ(table_language_driver(), driver);
        go_record(1);
        replace_field(field_ref("POINTS"), 6.0);
        EXPECT_EQ(write_record(1), 0);
        replace_field(field_ref("NAME"), "BOB");
        EXPECT_EQ(write_record(0), 0);  // an append: the count changes
        EXPECT_EQ(close_table(), 0);   // and the date
        Bytes after = read_bytes(dir.file("L.DBF"));
        // After the append the count on disk is 2.
        EXPECT_EQ(after[4], 2);
        EXPECT_EQ(after[2], 3) << "the date was written";
        EXPECT_EQ(after[29], driver);
    }
    // The last argument is the driver the new table is made with.
    ASSERT_GE(create_table(dir.file("NEW").c_str(), {{"NAME", 'C', 6}}, 0x65), 0);
    EXPECT_EQ(table_language_driver(), 0x65);
    EXPECT_EQ(read_bytes(dir.file("NEW.DBF"))[29], 0x65);
    EXPECT_EQ(set_table_language_driver(0x6A), 0);
    EXPECT_EQ(table_language_driver(), 0x6A);
    // The new driver is on disk at once, without a close.
    EXPECT_EQ(read_bytes(dir.file("NEW.DBF"))[29], 0x6A);
    close_table();
    EXPECT_EQ(table_language_driver(), 0) << "no table selected";
}

TEST_F(Kit, ClosedTablesAndBadHandlesAreReported) {
    TableHandle one = make_people({{"ANN", 5}}, "ONE");
    FieldRef name = field_ref("NAME");
    make_people({{"BOB", 7}}, "TWO");
    // Both tables close, so the handle one and the reference name are now stale.
    EXPECT_EQ(close_all_tables(), 0);
    // Selecting a closed handle is reported as bad_handle and leaves no table selected.
    select_table(one);
    // go_record with no table selected fails with -1 and no_table_selected.
    EXPECT_EQ(go_record(1), -1);
    // A reference into a closed table reads as nullptr and is reported as bad_handle, unlike a
    // reference of -1.
    EXPECT_EQ(text_value(name), nullptr);
    EXPECT_EQ(take_errors(), (std::vector<int>{table_error::bad_handle, table_error::no_table_selected,
                                               table_error::bad_handle}));
    EXPECT_EQ(close_all_tables(), 0) << "nothing open: nothing fails";
}

TEST_F(Kit, HandlesAreNotReusedAtOnce) {
    TableHandle first = make_people({{"ANN", 5}}, "ONE");
    close_table();
    TableHandle second = open_table(dir.file("ONE").c_str());
    // The reopened table gets another handle, so a stale handle cannot reach it.
    EXPECT_NE(first, second);
}

TEST_F(Kit, TheErrorPageAsHandlerShowsTheFailure) {
    // The page handler draws the error and waits for a key.
    set_table_error_handler(show_table_error_on_page);
    // The queued Enter is the key the page takes, as keys_left of 0 at the end shows.
    machine.key(keys::enter);
    std::string page;
    // Rows 1 to 4 are captured while the page is shown.
    machine.at(0, [&] { page = screen_rows_trimmed(1, 4); });
    EXPECT_LT(open_table(dir.file("none").c_str()), 0);
    EXPECT_EQ(page,
              "          Error Number:    120\n"
              "\n"
              "          Opening File\n"
              "          " + dir.file("NONE.DBF") + "\n");
    EXPECT_EQ(machine.keys_left(), 0u);
}

// With no handler installed a failure is told by the result alone: nothing
// drawn, no key taken.
TEST_F(Kit, WithNoHandlerTheResultAloneTells) {
    set_table_error_handler(nullptr);
    machine.key(keys::enter);
    // An unchanged generation after the failing open shows that nothing was drawn.
    const std::uint64_t generation = screen().generation;
    EXPECT_LT(open_table(dir.file("none").c_str()), 0);
    EXPECT_EQ(screen().generation, generation);
    // The queued Enter stays, since nothing waited for a key.
    EXPECT_EQ(machine.keys_left(), 1u);
}

}  // namespace
