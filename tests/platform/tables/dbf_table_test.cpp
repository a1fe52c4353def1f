/*
 * Checks the DBF table class against byte images of table files. Each test builds bytes, from a
 * DbfImage or patched by the little-endian helpers below, and writes them to a scratch directory.
 * It then opens them with DbfTable::open, which reports a DbfResult (an error code and a detail
 * line, true on success) and fills the table pointer only on success. The tests cover how headers
 * are checked and how records are read, appended and rewritten. They then compare the whole file
 * again, so every byte a write leaves behind is checked.
 */
#include "platform/tables/dbf_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scripted_machine.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"
#include "program_state.h"
#include "table_files.h"

namespace {

// Two fields, record length 1 + 4 + 3 = 8.
DbfImage small_table() {
    DbfImage t;
    t.fields = {{"NAME", 'C', 4}, {"POINTS", 'N', 3}};
    // Byte 0 of each record is the deletion flag: ' ' for a live record, '*' for a deleted one;
    // the rest is NAME (4) then POINTS (3).
    t.records = {" BOB  12", "*ANN -3."};
    return t;
}

// Stores value low byte first at at and at+1, so 32768 becomes 0x00, 0x80; b is taken by value, so
// the caller's bytes stay as they were.
Bytes with_u16(Bytes b, std::size_t at, unsigned value) {
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return b;
}
// The header length sits at bytes 8-9 and the record length at bytes 10-11, as the create test
// below reads them back.
Bytes with_header_length(Bytes b, unsigned length) { return with_u16(std::move(b), 8, length); }
Bytes with_record_length(Bytes b, unsigned length) { return with_u16(std::move(b), 10, length); }

// Rewrites T.DBF on every call, so a loop that shares one directory opens each case from its own
// bytes.
DbfResult open_bytes(const ScratchDir& dir, const Bytes& bytes, std::unique_ptr<DbfTable>& out) {
    write_bytes(dir.file("T.DBF"), bytes);
    return DbfTable::open(dir.file("T.DBF"), out);
}

// The file after an append to small_table(): three records, the third as given, then 0x1A.
void expect_three_records(const ScratchDir& dir, const std::string& third) {
    Bytes b = read_bytes(dir.file("T.DBF"));
    // Header of small_table(): 32 fixed bytes, two 32-byte descriptors, one 0x0D, 97 in all; the
    // third record starts at 97 + 2 * 8 = 113.
    std::size_t header = 32 + 64 + 1;
    ASSERT_EQ(b.size(), header + 3 * 8 + 1);
    EXPECT_EQ(bytes_text(b, header + 16, 8), third);
    EXPECT_EQ(b.back(), 0x1A);
    // Bytes 4-7 hold the count; checking all four also shows that a count of 0x7FFFFFF0 was
    // replaced by 3.
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[5] | b[6] | b[7], 0);
}

struct BadHeader {
    const char* fault;
    Bytes bytes;
    int error;
};

TEST(DbfTableOpen, RefusesBadHeaders) {
    Bytes good = small_table().bytes();
    DbfImage wide;
    wide.fields = {{"A", 'C', 20000}, {"B", 'C', 12767}};  // 1 + 32767 bytes a record
    DbfImage widest;
    // 1 + 32766 = 32767 bytes a record, exactly the limit, so this one must open.
    widest.fields = {{"A", 'C', 32766}};
    DbfImage zero_width;
    zero_width.fields = {{"A", 'C', 3}, {"B", 'N', 0}};
    Bytes no_fields = good;
    // Offset 32 is where the first descriptor begins, so a 0x0D there leaves the table with no
    // fields.
    no_fields[32] = 0x0D;

    // Cut-off or impossible headers all come back as not_a_database; only a record over 32767
    // bytes has its own error, and error 0 means the table opened.
    const BadHeader cases[] = {
        {"an empty file", {}, table_error::not_a_database},
        {"nine bytes: the header length is cut off", Bytes(good.begin(), good.begin() + 9),
         table_error::not_a_database},
        {"header length 32768, over the limit", with_header_length(good, 32768), table_error::not_a_database},
        {"header length 65535 in a short file", with_header_length(good, 65535), table_error::not_a_database},
        {"the file ends inside the descriptors", Bytes(good.begin(), good.begin() + 60),
         table_error::not_a_database},
        {"the terminator where the first descriptor should be", no_fields, table_error::not_a_database},
        {"header length 20: no room for a descriptor", with_header_length(good, 20), table_error::not_a_database},
        {"a field of width 0", zero_width.bytes(), table_error::not_a_database},
        {"record length 32768", wide.bytes(), table_error::record_too_large},
        {"record length 32767 is the largest allowed", widest.bytes(), 0},
        {"records padded to 32768 bytes, the header says", with_record_length(good, 32768), table_error::record_too_large},
    };
    ScratchDir dir;
    for (const BadHeader& c : cases) {
        std::unique_ptr<DbfTable> table;
        DbfResult r = open_bytes(dir, c.bytes, table);
        EXPECT_EQ(r.error, c.error) << c.fault;
        // A refused file must leave the pointer empty, so no caller can use a half-read table.
        EXPECT_EQ(table != nullptr, c.error == 0) << c.fault;
    }
}

TEST(DbfTableOpen, MissingFileIsAnOpeningError) {
    ScratchDir dir;
    std::unique_ptr<DbfTable> table;
    EXPECT_EQ(DbfTable::open(dir.file("NONE.DBF"), table).error, table_error::opening_file);
}

TEST(DbfTableOpen, ReadsFieldDescriptors) {
    DbfImage t;
    // A 300-wide character field keeps its width in two bytes; a name may carry
    // junk behind its NUL; the descriptors of a header without 0x0D end with the header.
    t.fields = {{"LINE_1", 'C', 300}, {"QUEST1PTR", 'N', 5, 0}, {"RATE", 'N', 6, 2}, {"OK", 'L', 1}};
    Bytes b = t.bytes();
    // Index 3 of the fourth descriptor's name: "OK", a NUL at 2, then junk the reader must stop
    // short of.
    b[32 + 32 * 3 + 3] = 'X';  // "OK\0X"
    // 32 + 4 * 32 = 160, with no terminator counted, so the field list ends where the header ends.
    b = with_header_length(b, 32 + 32 * 4);
    b.erase(b.begin() + 32 + 32 * 4);  // drop the terminator, records follow at once

    ScratchDir dir;
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(open_bytes(dir, b, table));
    const auto& f = table->fields();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].name, "LINE_1");
    EXPECT_EQ(f[0].width, 300);
    // Offsets count from 1 because byte 0 is the deletion flag; the next field starts at 1 + 300 =
    // 301.
    EXPECT_EQ(f[0].offset, 1);
    EXPECT_EQ(f[1].name, "QUEST1PTR");
    EXPECT_EQ(f[1].offset, 301);
    EXPECT_EQ(f[2].type, 'N');
    EXPECT_EQ(f[2].width, 6);
    EXPECT_EQ(f[2].decimals, 2);
    EXPECT_EQ(f[3].name, "OK");
    EXPECT_EQ(table->record_length(), 1 + 300 + 5 + 6 + 1);
    EXPECT_EQ(table->record_count(), 0);
}

TEST(DbfTableRecords, ReadsEveryRecordDeletedOrNot) {
    ScratchDir dir;
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(open_bytes(dir, small_table().bytes(), table));
    ASSERT_EQ(table->record_count(), 2);
    std::uint8_t buffer[8];
    ASSERT_TRUE(table->read_record(2, buffer));
    EXPECT_EQ(std::string(buffer, buffer + 8), "*ANN -3.");
    ASSERT_TRUE(table->read_record(1, buffer));
    EXPECT_EQ(std::string(buffer, buffer + 8), " BOB  12");
    // Record numbers start at 1; asking for 3 of 2 fails with the number in the detail line.
    DbfResult r = table->read_record(3, buffer);
    EXPECT_EQ(r.error, table_error::reading_file);
    EXPECT_EQ(r.detail, "Record: \n3");
}

// small_table() as other writers or an interrupted append may leave it.
struct AppendCase {
    const char* state;
    Bytes bytes;
};

std::vector<AppendCase> append_cases() {
    std::vector<AppendCase> cases;
    cases.push_back({"as written", small_table().bytes()});

    DbfImage lying = small_table();
    // The header claims far more records than the file holds; the table must still count only the
    // two whole ones.
    lying.count_override = 0x7FFFFFF0;
    Bytes cut = lying.bytes();
    cut.pop_back();                      // no end byte
    // The three bytes stand where a third record was begun and the file's end byte should be.
    cut.insert(cut.end(), {' ', 'C', 'Y'});  // and a record cut off after three bytes
    cases.push_back({"a count far beyond the file, a record cut short", cut});
    return cases;
}

TEST(DbfTableRecords, AppendLandsBehindTheLastCountedWholeRecord) {
    const std::uint8_t record[] = {' ', 'Z', 'O', 'E', ' ', '1', '0', '0'};
    for (const AppendCase& c : append_cases()) {
        SCOPED_TRACE(c.state);
        ScratchDir dir;
        std::unique_ptr<DbfTable> table;
        ASSERT_TRUE(open_bytes(dir, c.bytes, table));
        EXPECT_EQ(table->record_count(), 2);
        std::uint8_t buffer[8];
        EXPECT_EQ(table->read_record(3, buffer).error, table_error::reading_file);

        // The append goes to 97 + 2 * 8 = 113, over the cut-off bytes, and leaves a file of 97 +
        // 24 + 1 = 122 bytes with count 3.
        ASSERT_TRUE(table->append_record(record));
        EXPECT_EQ(table->record_count(), 3);
        expect_three_records(dir, " ZOE 100");
        // Reopening reads the record back from disk rather than from anything the first table
        // kept.
        ASSERT_TRUE(DbfTable::open(dir.file("T.DBF"), table));
        ASSERT_TRUE(table->read_record(3, buffer));
        EXPECT_EQ(std::string(buffer, buffer + 8), " ZOE 100");
    }
}

// Left by an append that stopped after the record and the end byte, or by
// another program: the next append would overwrite HAL, so nothing is written.
TEST(DbfTableRecords, WholeRecordsBehindTheCountRefuseEveryWrite) {
    DbfImage stopped = small_table();
    stopped.records.push_back(" HAL  99");
    // A count of 2 over three whole records leaves one record uncounted, and every write must then
    // refuse.
    stopped.count_override = 2;
    ScratchDir dir;
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(open_bytes(dir, stopped.bytes(), table));
    EXPECT_EQ(table->record_count(), 2);
    EXPECT_EQ(table->uncounted_records(), 1);
    const std::uint8_t record[] = {' ', 'Z', 'O', 'E', ' ', '1', '0', '0'};
    EXPECT_EQ(table->append_record(record).error, table_error::uncounted_records);
    DbfResult rewrite = table->write_record(1, record);
    EXPECT_EQ(rewrite.error, table_error::uncounted_records);
    EXPECT_EQ(rewrite.detail, "Records counted: 2\nRecords in the file: 3");
    // The file is unchanged byte for byte, so neither refused write touched it.
    EXPECT_EQ(read_bytes(dir.file("T.DBF")), stopped.bytes());

    // Opening for writing is refused outright and, like any failed open, leaves the pointer empty.
    EXPECT_EQ(DbfTable::open(dir.file("T.DBF"), table, FileAccess::write).error, table_error::uncounted_records);
    EXPECT_EQ(table, nullptr);
}

// Every byte of a table lies within the largest file: the append that would
// end past it fails and writes nothing, the one before it is fine, and a
// larger file is not opened. (Sparse files: the records are zeros.)
TEST(DbfTableRecords, NoTableGrowsPastTheLargestFile) {
    namespace fs = std::filesystem;
    const std::int64_t header = 32 + 64 + 1, record_length = 8;
    // A file of r records takes 97 + 8r + 1 bytes, and one more record fits only while r + 1 stays
    // under (largest - 98) / 8. If the largest file were 1000 bytes, most would be 112: 111
    // records could take one more, but the 113th record would need 1002 bytes.
    const std::int64_t most = (table_limits::largest_file - header - 1) / record_length;
    const std::uint8_t record[] = {' ', 'Z', 'O', 'E', ' ', '1', '0', '0'};
    ScratchDir dir;
    const std::string path = dir.file("T.DBF");
    for (std::int64_t records : {most - 1, most}) {
        SCOPED_TRACE(records);
        DbfImage t = small_table();
        t.records.clear();
        t.count_override = static_cast<std::uint32_t>(records);
        write_bytes(path, t.bytes());
        // Grows the file to the full size the count claims; the new bytes read as zeros, so the
        // records need not be written.
        fs::resize_file(path, static_cast<std::uintmax_t>(header + records * record_length + 1));
        const std::uintmax_t size = fs::file_size(path);
        std::unique_ptr<DbfTable> table;
        ASSERT_TRUE(DbfTable::open(path, table));
        ASSERT_EQ(table->record_count(), records);
        DbfResult r = table->append_record(record);
        EXPECT_EQ(r.error, records < most ? 0 : table_error::writing_file) << r.detail;
        EXPECT_EQ(fs::file_size(path), records < most ? size + record_length : size);
        EXPECT_LE(fs::file_size(path), static_cast<std::uintmax_t>(table_limits::largest_file));
    }
    // One byte over the largest file, and the table is refused as not a database.
    fs::resize_file(path, static_cast<std::uintmax_t>(table_limits::largest_file) + 1);
    std::unique_ptr<DbfTable> table;
    EXPECT_EQ(DbfTable::open(path, table).error, table_error::not_a_database);
}

TEST(DbfTableRecords, RewriteChangesOnlyThatRecord) {
    ScratchDir dir;
    std::unique_ptr<DbfTable> table;
    Bytes before = small_table().bytes();
    ASSERT_TRUE(open_bytes(dir, before, table));
    const std::uint8_t record[] = {' ', 'B', 'O', 'B', ' ', ' ', '1', '3'};
    ASSERT_TRUE(table->write_record(1, record));
    Bytes after = read_bytes(dir.file("T.DBF"));
    ASSERT_EQ(after.size(), before.size());
    // Only the 8 bytes of record 1, at offset 97, may differ from the file as it was.
    std::copy(record, record + 8, before.begin() + 97);
    EXPECT_EQ(after, before);
    // Rewriting needs an existing record; record 3 of 2 fails instead of appending.
    EXPECT_EQ(table->write_record(3, record).error, table_error::writing_file);
}

TEST(DbfTableCreate, WritesAnEmptyTableByteForByteDatedByTheMachinesCalendar) {
    reset_program_state();
    ScriptedMachine machine;
    // Bytes 1-3 of the new file must take their date from this calendar, with the year stored as
    // 1999 - 1900.
    machine.calendar = {1999, 12, 31, 23, 59, 59};
    ScratchDir dir;
    std::vector<DbfField> fields = {{"NAME", 'C', 6, 0, 0}, {"POINTS", 'N', 10, 0, 0},
                                    {"RATE", 'N', 5, 2, 0}, {"TEXT", 'C', 300, 0, 0}};
    ASSERT_TRUE(DbfTable::create(dir.file("NEW.DBF"), fields));
    Bytes b = read_bytes(dir.file("NEW.DBF"));
    // 32 + 4 * 32 + 2 = 162: header, descriptors, the 0x0D terminator and the 0x1A end byte, with
    // no records.
    ASSERT_EQ(b.size(), 32u + 4 * 32 + 2);  // header, descriptors, 0x0D, 0x1A
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[1], 99);  // 1999 - 1900
    EXPECT_EQ(b[2], 12);
    EXPECT_EQ(b[3], 31);
    EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
    // Header length 161, record length 1 + 6 + 10 + 5 + 300 = 322.
    EXPECT_EQ(b[8] | (b[9] << 8), 32 + 4 * 32 + 1);
    EXPECT_EQ(b[10] | (b[11] << 8), 1 + 6 + 10 + 5 + 300);
    // The name is padded with NULs to 11 bytes and the type follows at offset 11.
    EXPECT_EQ(bytes_text(b, 32, 12), std::string("NAME\0\0\0\0\0\0\0C", 12));
    EXPECT_EQ(b[32 + 16], 6);
    EXPECT_EQ(b[64 + 11], 'N');
    EXPECT_EQ(b[64 + 16], 10);
    EXPECT_EQ(b[96 + 16], 5);
    EXPECT_EQ(b[96 + 17], 2);
    // A width over 255 goes in bytes 16 and 17, low byte first, as 0x2C and 0x01 for 300.
    EXPECT_EQ(b[128 + 16] | (b[128 + 17] << 8), 300);
    EXPECT_EQ(b[160], 0x0D);
    EXPECT_EQ(b[161], 0x1A);

    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(DbfTable::open(dir.file("NEW.DBF"), table));
    EXPECT_EQ(table->record_count(), 0);
    // TEXT starts after the flag and the three fields before it: 1 + 6 + 10 + 5 = 22.
    EXPECT_EQ(table->fields()[3].offset, 22);
}

TEST(DbfTableCreate, RefusesFieldsNoTableCanHold) {
    struct Case {
        const char* fault;
        std::vector<DbfField> fields;
        int error;
    };
    // Every bad field spec gets bad_field_spec; only a record too long gets record_too_large, here
    // 1 + 30000 + 2767 = 32768.
    const Case cases[] = {
        {"no fields", {}, table_error::bad_field_spec},
        {"lower-case name", {{"name", 'C', 6, 0, 0}}, table_error::bad_field_spec},
        {"name of 11 characters", {{"ABCDEFGHIJK", 'C', 6, 0, 0}}, table_error::bad_field_spec},
        {"name twice", {{"A", 'C', 1, 0, 0}, {"A", 'N', 1, 0, 0}}, table_error::bad_field_spec},
        {"memo type", {{"M", 'M', 10, 0, 0}}, table_error::bad_field_spec},
        {"numeric 256 wide", {{"N", 'N', 256, 0, 0}}, table_error::bad_field_spec},
        {"decimals leave no room for the point", {{"N", 'N', 3, 2, 0}}, table_error::bad_field_spec},
        {"width 0", {{"C", 'C', 0, 0, 0}}, table_error::bad_field_spec},
        {"record of 32768 bytes", {{"A", 'C', 30000, 0, 0}, {"B", 'C', 2767, 0, 0}},
         table_error::record_too_large},
    };
    ScratchDir dir;
    for (const Case& c : cases) EXPECT_EQ(DbfTable::create(dir.file("X.DBF"), c.fields).error, c.error) << c.fault;
}

TEST(DbfTableDate, ReadsBothYearConventionsAndWritesYearSince1900) {
    // A year byte of 126 reads as 1900 + 126, while 24 reads as 2024 and 0 as 2000, so both
    // conventions come out right.
    EXPECT_EQ(dbf_date_from_bytes(126, 5, 6), (DbfDate{2026, 5, 6}));  // year - 1900
    EXPECT_EQ(dbf_date_from_bytes(24, 5, 6), (DbfDate{2024, 5, 6}));   // year mod 100
    EXPECT_EQ(dbf_date_from_bytes(99, 12, 31), (DbfDate{1999, 12, 31}));
    EXPECT_EQ(dbf_date_from_bytes(0, 1, 1), (DbfDate{2000, 1, 1}));

    ScratchDir dir;
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(open_bytes(dir, small_table().bytes(), table));
    ASSERT_TRUE(table->write_date({2031, 11, 30}));
    DbfDate date;
    ASSERT_TRUE(table->read_date(date));
    EXPECT_EQ(date, (DbfDate{2031, 11, 30}));
    Bytes b = read_bytes(dir.file("T.DBF"));
    // The year is written as 2031 - 1900 = 131, and read_date above still brings back 2031.
    EXPECT_EQ(b[1], 131);
    EXPECT_EQ(b[2], 11);
    EXPECT_EQ(b[3], 30);
}

}  // namespace
