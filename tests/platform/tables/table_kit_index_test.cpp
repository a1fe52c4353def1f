// The table kit with .NDX indexes: order, seek, upkeep on write, and refusals.
#include "platform/tables/table_kit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tables/table_errors.h"
#include "table_kit_support.h"

namespace {

// Fixture whose two handles stay -1 until make_indexed or reopen fills them; -1 is also what
// select_index takes for record-number order.
class KitIndex : public TableKitTest {
protected:
    // PEOPLE with a name index PEOPLE.NDX and a points index POINTS.NDX, the
    // name index selected.
    void make_indexed(const std::vector<std::pair<std::string, double>>& people, bool unique_names = false) {
        make_people(people);
        // Points is created first and names second, and the order matters: with no index selected
        // a seek uses the one opened last (names), and the unique-key test relies on points coming
        // first in line.
        points = create_index(dir.file("POINTS").c_str(), "POINTS", false);
        names = create_index(dir.file("PEOPLE").c_str(), "NAME", unique_names);
        ASSERT_GE(points, 0);
        ASSERT_GE(names, 0);
    }
    void reopen() {
        // Opens in the same order as make_indexed, so names is again the last one opened; tests
        // close all tables before calling it.
        open_table(dir.file("PEOPLE").c_str());
        points = open_index(dir.file("POINTS").c_str());
        names = open_index(dir.file("PEOPLE").c_str());
    }
    // The NAMEs of an index's records, first entry to last, walked backwards
    // from the bottom as the champions list walks the points index.
    std::string walk(IndexHandle index) {
        select_index(index);
        std::vector<std::string> backwards;
        // An empty index or a failure gives "" rather than a partial walk.
        if (go_bottom() != 0) return {};
        do backwards.push_back(name_now());
        while (skip_records(-1) == 0);
        std::string out;
        // For CID, ANN, BOB in name order the backward walk collects CID BOB ANN, and reversing it
        // gives "ANN BOB CID".
        for (auto it = backwards.rbegin(); it != backwards.rend(); ++it) out += (out.empty() ? "" : " ") + *it;
        return out;
    }
    // Appends a record through the kit: 0, -1 or -2.
    static int append(const char* name, double points) {
        // go_record(0) readies a blank buffer and write_record(0) appends it; -2 is the refusal a
        // unique index gives (see the duplicate test).
        go_record(0);
        replace_field(field_ref("NAME"), name);
        replace_field(field_ref("POINTS"), points);
        return write_record(0);
    }
    IndexHandle points = -1;
    IndexHandle names = -1;
};

TEST_F(KitIndex, SkipRecordsInIndexOrder) {
    // Records 1..3 are CID, ANN, BOB: the name index runs 2, 3, 1.
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    // Read from the rows: running off the top gives 1 and stays on the first entry, ANN; running
    // off the bottom gives 3 with a blank buffer and record 0; INT32_MIN behaves like any other
    // large backward count.
    expect_skips(
        {
            {0, 1, 0, "BOB", 3},  // first entry, then one on
            {0, -1, 1, "ANN", 2},
            {0, 2, 0, "CID", 1},
            {0, 3, 3, "", 0},
            {1, -1, 0, "BOB", 3},
            {1, 1, 3, "", 0},
            {2, -1, 1, "ANN", 2},
            {3, -5, 1, "ANN", 2},
            {3, INT32_MIN, 1, "ANN", 2},
            {-1, -1, 0, "CID", 1},  // last entry, then n + 1 = 0 steps
            {-1, -3, 0, "ANN", 2},
            {-1, -4, 1, "ANN", 2},
            {-1, 1, 3, "", 0},
        },
        [&] { reopen(); });
}

TEST_F(KitIndex, SkipFromARecordTheIndexLacksIsError330) {
    make_indexed({{"ANN", 5}, {"BOB", 7}});
    close_all_tables();
    // Appended while the indexes were closed: they do not know record 3.
    open_table(dir.file("PEOPLE").c_str());
    go_record(0);
    replace_field(field_ref("NAME"), "DAN");
    write_record(0);
    close_all_tables();

    reopen();
    go_record(3);
    // The skip has to find record 3's key in PEOPLE.NDX to know where it stands, and that key was
    // never added.
    EXPECT_EQ(skip_records(1), -1);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 330);
    EXPECT_EQ(reported_errors()[0].text, "Index File is Missing a Key");
    EXPECT_EQ(reported_errors()[0].details,
              (std::vector<std::string>{dir.file("PEOPLE.NDX"), "Key:", "DAN   ", "Record Number:", "3"}));
    EXPECT_EQ(name_now(), "DAN") << "the buffer stays";
}

TEST_F(KitIndex, GoBottomFollowsTheIndex) {
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    EXPECT_EQ(go_bottom(), 0);
    EXPECT_EQ(name_now(), "CID");
    EXPECT_EQ(record_number(), 1);
    select_index(points);
    // CID holds the most points (9), so it is last in the points order as well.
    EXPECT_EQ(go_bottom(), 0);
    EXPECT_EQ(name_now(), "CID");
    select_index(-1);  // record-number order
    EXPECT_EQ(go_bottom(), 0);
    EXPECT_EQ(name_now(), "BOB");
}

TEST_F(KitIndex, EntryBeyondTheLastRecordIsError335) {
    make_indexed({{"ANN", 5}, {"BOB", 7}, {"CID", 9}});
    close_all_tables();
    Bytes b = read_bytes(dir.file("PEOPLE.DBF"));
    // Byte 4 is the low byte of the header's record count; the name index's last entry, CID, is
    // record 3, now past the end.
    b[4] = 2;  // the table now claims two records; the indexes still name three
    write_bytes(dir.file("PEOPLE.DBF"), b);
    reopen();
    EXPECT_EQ(go_bottom(), -1);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 335);
    EXPECT_EQ(reported_errors()[0].details, std::vector<std::string>{dir.file("PEOPLE.NDX")});
}

TEST_F(KitIndex, EmptyIndexRunsOff) {
    make_indexed({});
    // 3 is the end-of-file result, and an empty index is not an error.
    EXPECT_EQ(go_bottom(), 3);
    EXPECT_EQ(skip_records(-1), 3);
    EXPECT_EQ(d4seek("ANN"), 3);
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(KitIndex, SeekOnACharacterKey) {
    struct Case {
        const char* key;
        int result;
        const char* name;  // the record read ("" blank)
    };
    // Keys compare as unsigned bytes, so lower case and 0x82 sort after upper case.
    const Case cases[] = {
        {"BOB   ", 0, "BOB"},
        {"BOB", 1, "BOB"},   // matched over three characters only
        {"BOBB", 1, "BOBBY"},
        {"BOC", 2, "CID"},    // no match: the next entry
        {"Ann", 2, "BOB"},    // case matters: after ANN, before BOB
        {"ann   ", 0, "ann"},
        {"ANN   ", 0, "ANN"},
        {"zzz", 2, "\x82LAN"},
        {"\x82LAN  ", 0, "\x82LAN"},
        {"\x90", 3, ""},      // after the last entry
        {"BOB   TOO LONG", 0, "BOB"},  // compared over the key length
        {"", 1, "ANN"},
    };
    make_indexed({{"CID", 1}, {"BOBBY", 2}, {"ann", 3}, {"\x82LAN", 4}, {"BOB", 5}, {"ANN", 6}});
    for (const Case& c : cases) {
        // Each case starts from record 1, so a blank name can only come from running off the end.
        go_record(1);
        EXPECT_EQ(d4seek(c.key), c.result) << c.key;
        EXPECT_EQ(name_now(), c.name) << c.key;
    }
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(KitIndex, SeekPastTheEndLeavesNoRecordReached) {
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    go_record(1);
    // The seek runs off the end, so no record is current and the next skip starts over from the
    // first entry, ANN.
    EXPECT_EQ(d4seek("ZZZ"), 3);
    EXPECT_EQ(record_number(), 0);
    EXPECT_EQ(skip_records(1), 0) << "the skip starts again from the first entry";
    EXPECT_EQ(name_now(), "BOB");
}

TEST_F(KitIndex, SeekOnANumericKeyTakesTheTextAsANumber) {
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    select_index(points);
    // The points keys are 5, 7 and 9; "6" misses and lands on 7 with result 2, and "-1" lands on
    // 5.
    EXPECT_EQ(d4seek("7"), 0);
    EXPECT_EQ(name_now(), "BOB");
    EXPECT_EQ(d4seek("   5.0"), 0);
    EXPECT_EQ(name_now(), "ANN");
    EXPECT_EQ(d4seek("6"), 2);
    EXPECT_EQ(name_now(), "BOB");
    EXPECT_EQ(d4seek("-1"), 2);
    EXPECT_EQ(name_now(), "ANN");
    EXPECT_EQ(d4seek("100"), 3);
}

TEST_F(KitIndex, SeekUsesTheIndexOpenedLastWhenNoneIsSelected) {
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    select_index(-1);
    EXPECT_EQ(d4seek("BOB   "), 0);  // the name index was opened last
    EXPECT_EQ(record_number(), 3);
    // Record 3 is the last record, so one step in record order runs off the end.
    EXPECT_EQ(skip_records(1), 3) << "with no index selected the skip is in record order";
}

TEST_F(KitIndex, SelectIndexRefusesAnIndexOfAnotherTable) {
    make_indexed({{"ANN", 5}});
    // Making the OTHER table leaves names tied to PEOPLE, which is what select_index rejects.
    make_people({{"BOB", 7}}, "OTHER");
    select_index(names);
    EXPECT_EQ(take_errors(), std::vector<int>{table_error::bad_handle});
}

TEST_F(KitIndex, OpenIndexFindsTheNameInAnyCase) {
    make_indexed({{"ANN", 5}});
    close_all_tables();
    std::filesystem::rename(dir.file("PEOPLE.NDX"), dir.file("people.ndx"));
    open_table(dir.file("people").c_str());
    // A lower-case name with trailing blanks still finds the renamed file; the kit supplies .NDX.
    EXPECT_GE(open_index(dir.file("people   ").c_str()), 0);
    EXPECT_EQ(d4seek("ANN   "), 0);
    EXPECT_LT(open_index(dir.file("NOPE").c_str()), 0);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 120);
    // The missing file is reported under the name built from the argument, with .NDX added.
    EXPECT_EQ(reported_errors()[0].details, std::vector<std::string>{dir.file("NOPE.NDX")});
}

TEST_F(KitIndex, OpenIndexReportsABadIndexWithItsFileName) {
    make_people({{"ANN", 5}});
    // 512 zero bytes give a key length of 0, which is enough to refuse the file as an index.
    Bytes junk(512, 0);  // key length 0: no index
    write_bytes(dir.file("JUNK.NDX"), junk);
    EXPECT_LT(open_index(dir.file("JUNK").c_str()), 0);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 320);
    EXPECT_EQ(reported_errors()[0].text, "File is not an Index File");
    ASSERT_FALSE(reported_errors()[0].details.empty());
    EXPECT_EQ(reported_errors()[0].details[0], dir.file("JUNK.NDX"));
}

TEST_F(KitIndex, AnIndexThatCannotBeReadIsReportedNotTakenForItsEnd) {
    make_indexed({{"ANN", 5}, {"BOB", 7}});
    close_all_tables();
    Bytes ndx = read_bytes(dir.file("PEOPLE.NDX"));
    // The root block number is read from the first two header bytes, little-endian, and each block
    // is 512 bytes.
    std::size_t root = ndx[0] | (ndx[1] << 8);
    ASSERT_GE(ndx.size(), (root + 1) * 512);
    // Its first two bytes, the entry count, become 0x7FFF.
    ndx[root * 512] = 0xFF;  // the root block claims more entries than a block holds
    ndx[root * 512 + 1] = 0x7F;
    write_bytes(dir.file("PEOPLE.NDX"), ndx);
    reopen();
    // Clears whatever reopen reported, so each move below is judged on its own report.
    take_errors();
    // The unary + turns each lambda into a plain function pointer, so the braced list has a single
    // element type.
    for (auto move : {+[] { return skip_records(1); }, +[] { return go_bottom(); }, +[] { return d4seek("ANN"); }}) {
        go_record(1);
        EXPECT_EQ(move(), -1);
        ASSERT_EQ(reported_errors().size(), 1u);
        ASSERT_FALSE(reported_errors()[0].details.empty());
        EXPECT_EQ(reported_errors()[0].details[0], dir.file("PEOPLE.NDX"));
        reported_errors().clear();
    }
}

// ---- Upkeep on write.

TEST_F(KitIndex, AppendGivesEveryIndexItsEntry) {
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    // AAA sorts first by name, and its 8 points fall between BOB's 7 and CID's 9.
    EXPECT_EQ(append("AAA", 8), 0);
    EXPECT_EQ(record_number(), 4);
    EXPECT_EQ(walk(names), "AAA ANN BOB CID");
    EXPECT_EQ(walk(points), "ANN BOB AAA CID");
    close_all_tables();
    reopen();
    EXPECT_EQ(walk(names), "AAA ANN BOB CID") << "the indexes were written";
    EXPECT_EQ(walk(points), "ANN BOB AAA CID");
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(KitIndex, RewriteMovesAnEntryOnlyWhenItsKeyChanges) {
    make_indexed({{"CID", 9}, {"ANN", 5}, {"BOB", 7}});
    go_record(2);
    replace_field(field_ref("POINTS"), 10.0);
    EXPECT_EQ(write_record(2), 0);
    // ANN's new total of 10 moves it to the end of the points order; its name entry stays where it
    // was.
    EXPECT_EQ(walk(points), "BOB CID ANN");
    EXPECT_EQ(walk(names), "ANN BOB CID");

    go_record(3);
    replace_field(field_ref("NAME"), "ABE");
    EXPECT_EQ(write_record(3), 0);
    EXPECT_EQ(walk(names), "ABE ANN CID");
    // BOB's points did not change, so in the points order ABE simply takes BOB's place.
    EXPECT_EQ(walk(points), "ABE CID ANN");
    select_index(names);
    // "BOB   " now falls between ANN and CID, so the seek lands on CID with 2.
    EXPECT_EQ(d4seek("BOB   "), 2) << "the old key is gone";
    EXPECT_EQ(d4seek("ABE   "), 0);
    EXPECT_EQ(record_number(), 3);
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(KitIndex, AnAddedEntryGoesBehindEqualKeys) {
    make_indexed({{"ANN", 5}, {"BOB", 7}, {"CID", 9}});
    go_record(1);
    replace_field(field_ref("POINTS"), 7.0);  // ANN reaches BOB's total
    write_record(1);
    // ANN now equals BOB's 7 and goes behind it, not in front.
    EXPECT_EQ(walk(points), "BOB ANN CID");
    append("DAN", 7);
    EXPECT_EQ(walk(points), "BOB ANN DAN CID");
    go_record(2);
    replace_field(field_ref("NAME"), "BEA");  // POINTS unchanged: the entry stays first
    write_record(2);
    // Only NAME changed, so the points entry keeps its place ahead of ANN and DAN.
    EXPECT_EQ(walk(points), "BEA ANN DAN CID");
}

TEST_F(KitIndex, UniqueIndexRefusesADuplicateAndNothingIsWritten) {
    make_indexed({{"ANN", 5}, {"BOB", 7}}, true);  // the points index is first in line, the unique one second
    auto files = [&] {
        return std::vector<Bytes>{read_bytes(dir.file("PEOPLE.DBF")), read_bytes(dir.file("PEOPLE.NDX")),
                                  read_bytes(dir.file("POINTS.NDX"))};
    };
    const std::vector<Bytes> before = files();

    EXPECT_EQ(append("ANN", 1), -2);
    ASSERT_EQ(reported_errors().size(), 1u);
    EXPECT_EQ(reported_errors()[0].number, 340);
    EXPECT_EQ(reported_errors()[0].text, "Key is not Unique");
    EXPECT_EQ(reported_errors()[0].details, (std::vector<std::string>{dir.file("PEOPLE.NDX"), "Key:", "ANN   "}));
    EXPECT_EQ(record_count(), 2);

    go_record(2);
    replace_field(field_ref("NAME"), "ANN");
    EXPECT_EQ(write_record(2), -2) << "a rewrite onto another record's key";
    // The points index comes first yet is unchanged byte for byte, so the duplicate is found
    // before any file is written.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(walk(points), "ANN BOB");

    go_record(1);
    replace_field(field_ref("POINTS"), 50.0);
    // Record 1 keeps the name ANN, and its own existing entry does not count as a duplicate.
    EXPECT_EQ(write_record(1), 0) << "its own key again is no duplicate";
    EXPECT_EQ(walk(points), "BOB ANN");
}

TEST_F(KitIndex, CreateIndexUpperCasesItsNameAndIndexesEveryRecord) {
    make_people({{"CID", 9}, {"ANN", 5}});
    // The file name comes out upper-cased with .NDX, the lower-case expression is accepted, and
    // both existing records get entries.
    IndexHandle by_name = create_index(dir.file("by_name").c_str(), "upper(name)", false);
    ASSERT_GE(by_name, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("BY_NAME.NDX")));
    EXPECT_EQ(walk(by_name), "ANN CID");
}

}  // namespace
