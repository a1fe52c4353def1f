// One open dBASE III table file (.DBF): the header checked on opening, records
// read, rewritten and appended, the date of last update. Knows nothing of the
// error page: failures come back as a kit error number (table_errors.h) and a
// detail text for the caller to report.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/tables/dbf_field.h"
#include "platform/tables/table_file.h"

struct DbfResult {
    int error = 0;        // 0, or the kit's error number
    std::string detail;   // the detail lines, newline-separated, without the file name
    int cause = 0;        // the errno of a failed open, read or write; 0 when none tells
    explicit operator bool() const { return error == 0; }
};

struct DbfDate {
    int year = 0;   // full year, e.g. 2026
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    auto operator<=>(const DbfDate&) const = default;
};

// Today's local date, from the machine's calendar.
DbfDate dbf_today();

// The stored year byte of other writers is year - 1900 or year mod 100.
DbfDate dbf_date_from_bytes(std::uint8_t year, std::uint8_t month, std::uint8_t day);

class DbfTable {
public:
    // Opens path for reading and writing (reading only when writing is not
    // allowed) and checks its header; out stays empty on failure.
    static DbfResult open(const std::string& path, std::unique_ptr<DbfTable>& out);
    // FileAccess::write: a file that cannot be written fails with error 120,
    // one that holds more whole records than its header counts with 230.
    static DbfResult open(const std::string& path, std::unique_ptr<DbfTable>& out, FileAccess access);
    // Writes an empty table with these fields (names, types, widths, decimals;
    // offsets are worked out here), emptying any file of that name; a
    // symbolic link is refused, never written through. The language driver
    // names the code page of the table's text (0: none named).
    static DbfResult create(const std::string& path, const std::vector<DbfField>& fields,
                            std::uint8_t language_driver = 0);

    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;
    ~DbfTable();

    const std::string& path() const { return path_; }
    const std::vector<DbfField>& fields() const { return fields_; }
    // The length records are read and written at: the header's (bytes 10-11)
    // where another writer padded them beyond their fields, else the fields'.
    int record_length() const { return record_length_; }
    // The record length the header gives, and the one its fields take (the
    // deletion flag and every field's width): they differ where the writer
    // padded its records, or gave a length its fields do not fit in.
    int stated_record_length() const { return stated_record_length_; }
    int fields_length() const { return fields_length_; }
    // The records the file really holds: the stored count, or fewer when the
    // file is too short for it.
    std::int32_t record_count() const { return record_count_; }
    // Whole records the file holds beyond the counted ones. Writing to such a
    // table is refused (error 230): an append would overwrite them.
    std::int64_t uncounted_records() const { return uncounted_; }
    bool writable() const { return file_->writable(); }
    // Header byte 29, as read when the table was opened or reloaded.
    std::uint8_t language_driver() const { return language_driver_; }

    DbfResult read_record(std::int32_t n, std::uint8_t* buffer);         // n from 1 to record_count
    DbfResult write_record(std::int32_t n, const std::uint8_t* buffer);  // rewrites record n in place
    DbfResult append_record(const std::uint8_t* buffer);                 // becomes record_count + 1
    DbfResult read_date(DbfDate& date);                                  // as the file holds it now
    DbfResult write_date(const DbfDate& date);
    DbfResult write_language_driver(std::uint8_t driver);  // header byte 29, the rest as it is
    // Reads the header again, as the file holds it now (another program may
    // have changed it, or a change may have been dropped).
    DbfResult reload();

private:
    DbfTable(std::unique_ptr<TableFile> file, std::string path);
    DbfResult read_header();
    DbfResult refuse_uncounted() const;

    std::unique_ptr<TableFile> file_;
    std::string path_;
    std::vector<DbfField> fields_;
    int header_length_ = 0;
    int record_length_ = 0;
    int stated_record_length_ = 0;
    int fields_length_ = 0;
    std::int32_t record_count_ = 0;
    std::int64_t uncounted_ = 0;
    std::uint8_t language_driver_ = 0;
    // Records read lately, as this program read them; dropped
    // with the header whenever it is read again (reload: the lock was taken).
    std::unordered_map<std::int32_t, std::vector<std::uint8_t>> recent_;
    void remember(std::int32_t n, const std::uint8_t* record);
};
