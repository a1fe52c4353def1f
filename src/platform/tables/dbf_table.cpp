// dBASE III table files. All integers are little-endian (least significant byte first).
//
//   OFFSET                SIZE  DESCRIPTION
//   0                      1    version byte; ignored (we write 0x03)
//   1                      3    date of last update: year byte, month, day
//                               (we write year - 1900; others wrote year mod 100)
//   4                      4    number of records, unsigned
//   8                      2    header length: where record 1 begins, at most 32,767
//   10                     2    record length: the fields' widths and the deletion
//                               flag, or more where the writer padded each record
//                               (records are then read and written at this length,
//                               the padding kept); one shorter than the fields is
//                               wrong about them, and the fields' length is used
//   12                    17    not used
//   29                     1    language driver: the code page of the text
//                               (code_pages.h); kept as it is by every write,
//                               which touches only the date, the count and records
//   30                     2    not used
//   32 + 32 * i           32    field descriptor i, until one starting with 0x0D
//                               or the end of the header:
//                                 0  11  name, upper case, NUL-padded (10 significant)
//                                11   1  type letter: C N F D L
//                                16   1  width; for C bytes 16-17 hold a 16-bit width
//                                17   1  decimal places (not for C)
//   32 + 32 * n            1    0x0D, the end of the descriptors
//   header + (k-1) * reclen reclen  record k: deletion flag (' ' or '*'), then the
//                               field texts in descriptor order, no separators
//   after the last record  1    0x1A, the end of the file
#include "platform/tables/dbf_table.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/machine.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace {

using namespace file_bytes;
using table_limits::largest_file;
using table_limits::largest_header;
using table_limits::largest_record;

constexpr std::uint8_t header_terminator = 0x0D;
constexpr std::uint8_t end_of_file = 0x1A;
constexpr std::uint8_t version_dbase3 = 0x03;
constexpr int fixed_header_size = 32;
constexpr int descriptor_size = 32;
constexpr int smallest_header = 10;  // enough for the record count and the header length
constexpr std::int64_t first_header_read = 1024;  // a table of up to 31 fields
constexpr int count_offset = 4;
constexpr int date_offset = 1;
constexpr int record_length_offset = 10;
constexpr int language_driver_offset = 29;
// Enough for the champions list and a little walking about; kept small, as a
// table's records are mostly read once.
constexpr std::size_t recent_records = 32;

DbfResult fail(int error, std::string detail = {}) { return {error, std::move(detail)}; }

// A failed open, read or write of the file, with the errno it left.
DbfResult fail_io(int error, std::string detail = {}) {
    const int cause = errno;
    return {error, std::move(detail), cause};
}

// One descriptor; the width and decimals as the type reads them.
DbfField parse_descriptor(const std::uint8_t* d) {
    DbfField field;
    for (int i = 0; i < 10 && d[i] != 0; ++i) field.name += static_cast<char>(d[i]);
    field.type = static_cast<char>(d[11]);
    if (field.type == 'C') {
        field.width = static_cast<int>(get_le16(d + 16));
    } else {
        field.width = d[16];
        field.decimals = d[17];
    }
    return field;
}

// Field descriptors from the header bytes; record length in reclen.
DbfResult parse_fields(const std::vector<std::uint8_t>& header, std::vector<DbfField>& fields,
                       int& reclen) {
    std::int64_t length = 1;  // the deletion flag
    for (std::size_t pos = fixed_header_size;
         pos + descriptor_size <= header.size() && header[pos] != header_terminator;
         pos += descriptor_size) {
        DbfField field = parse_descriptor(header.data() + pos);
        if (field.width == 0)
            return fail(table_error::not_a_database, kit_line(kit_lines::no_width, {std::to_string(fields.size() + 1)}));
        field.offset = static_cast<int>(length);
        length += field.width;
        fields.push_back(std::move(field));
    }
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (fields.empty()) return fail(table_error::not_a_database, N_("No field descriptors"));
    if (length > largest_record) return fail(table_error::record_too_large);
    reclen = static_cast<int>(length);
    return {};
}

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 10) return false;
    if (name[0] < 'A' || name[0] > 'Z') return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Why create would write a field that no reader accepts, or "" when it is sound.
std::string field_fault(const DbfField& f) {
    if (!valid_name(f.name)) return "Name \"" + f.name + "\": A-Z first, then A-Z 0-9 _, at most 10";
    switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > largest_record - 1 || f.decimals != 0)
                return f.name + ": width 1 to 32766, no decimals";
            return {};
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > 255 || f.decimals < 0 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return f.name + ": width 1 to 255, decimals leave room for the point and a digit";
            return {};
        case 'D':
        case 'L':
            if (f.width < 1 || f.width > 255 || f.decimals != 0) return f.name + ": width 1 to 255, no decimals";
            return {};
        default:
            return f.name + ": type is not C, N, F, D or L";
    }
}

DbfResult check_new_fields(const std::vector<DbfField>& fields) {
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (fields.empty()) return fail(table_error::bad_field_spec, N_("No fields"));
    if (fixed_header_size + descriptor_size * static_cast<std::int64_t>(fields.size()) + 1 > largest_header)
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return fail(table_error::bad_field_spec, N_("Too many fields"));
    std::int64_t length = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string fault = field_fault(fields[i]);
        if (!fault.empty()) return fail(table_error::bad_field_spec, fault);
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].name == fields[i].name)
                return fail(table_error::bad_field_spec, fields[i].name + ": name used twice");
        length += fields[i].width;
    }
    if (length > largest_record) return fail(table_error::record_too_large);
    return {};
}

void put_date(std::uint8_t* p, const DbfDate& date) {
    int year = date.year - 1900;
    p[0] = static_cast<std::uint8_t>(year < 0 ? 0 : year > 255 ? 255 : year);
    p[1] = static_cast<std::uint8_t>(date.month);
    p[2] = static_cast<std::uint8_t>(date.day);
}


}  // namespace

DbfDate dbf_today() {
    const CalendarTime now = machine().today();
    return {now.year, now.month, now.day};
}

DbfDate dbf_date_from_bytes(std::uint8_t year, std::uint8_t month, std::uint8_t day) {
    // Below 80 only a year-mod-100 writer after 2000 is plausible: no dBASE
    // table was written before 1980.
    int full = year >= 80 ? 1900 + year : 2000 + year;
    return {full, month, day};
}

DbfTable::DbfTable(std::unique_ptr<TableFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

DbfTable::~DbfTable() = default;

DbfResult DbfTable::open(const std::string& path, std::unique_ptr<DbfTable>& out) {
    return open(path, out, FileAccess::read_or_write);
}

DbfResult DbfTable::open(const std::string& path, std::unique_ptr<DbfTable>& out, FileAccess access) {
    out.reset();
    std::unique_ptr<TableFile> file;
    if (!TableFile::open(path, access, file)) return fail_io(table_error::opening_file);
    std::unique_ptr<DbfTable> table(new DbfTable(std::move(file), path));
    if (DbfResult r = table->read_header(); !r) return r;
    if (access == FileAccess::write)
        if (DbfResult r = table->refuse_uncounted(); !r) return r;
    out = std::move(table);
    return {};
}

DbfResult DbfTable::reload() {
    recent_.clear();
    return read_header();
}

// Only records read are kept: a record is known as the file holds it once it has been read back.
void DbfTable::remember(std::int32_t n, const std::uint8_t* record) {
    if (recent_.size() >= recent_records && !recent_.count(n)) recent_.clear();
    recent_[n].assign(record, record + record_length_);
}

DbfResult DbfTable::read_header() {
    std::int64_t file_size = file_->size();
    if (file_size < 0) return fail_io(table_error::reading_file);
    if (file_size > largest_file)
        return fail(table_error::not_a_database, kit_line(kit_lines::larger_than, {std::to_string(largest_file)}));
    // One read takes the whole header of all but the widest tables; a longer one is read on.
    std::vector<std::uint8_t> header(static_cast<std::size_t>(std::min<std::int64_t>(file_size, first_header_read)));
    if (file_size < smallest_header || !file_->read_whole_at(0, header.data(), header.size()))
        return fail(table_error::not_a_database);
    const int header_length = static_cast<int>(get_le16(&header[8]));
    const std::int64_t stated_count = get_le32(&header[count_offset]);
    if (header_length > largest_header || file_size < header_length)
        return fail(table_error::not_a_database);
    const std::size_t had = header.size();
    header.resize(static_cast<std::size_t>(header_length));
    if (header.size() > had && !file_->read_whole_at(static_cast<std::int64_t>(had), header.data() + had, header.size() - had))
        return fail(table_error::not_a_database);

    std::vector<DbfField> fields;
    int reclen = 0;
    if (DbfResult r = parse_fields(header, fields, reclen); !r) return r;
    // Every header that holds a field descriptor reaches past these bytes.
    const int stated = static_cast<int>(get_le16(&header[record_length_offset]));
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (stated > largest_record) return fail(table_error::record_too_large, N_("Record length: ") + std::to_string(stated));
    fields_ = std::move(fields);
    language_driver_ = header[language_driver_offset];
    header_length_ = header_length;
    stated_record_length_ = stated;
    fields_length_ = reclen;
    record_length_ = std::max(stated, reclen);
    // A count that promises more records than the file holds is cut to the
    // whole records present, so no read goes past the end of the file and an
    // append lands behind the last whole record.
    std::int64_t present = (file_size - header_length) / record_length_;
    std::int64_t count = stated_count;
    uncounted_ = present > count ? present - count : 0;
    if (count > present) count = present;
    if (count > INT32_MAX) count = INT32_MAX;
    record_count_ = static_cast<std::int32_t>(count);
    return {};
}

// Records the header does not count would be overwritten by the next append
// (and hidden from every reader that trusts the count), so nothing is written.
DbfResult DbfTable::refuse_uncounted() const {
    if (uncounted_ == 0) return {};
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    return fail(table_error::uncounted_records, N_("Records counted: ") + std::to_string(record_count_) + "\n" +
                                                    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                                                    N_("Records in the file: ") +
                                                    std::to_string(record_count_ + uncounted_));
}

DbfResult DbfTable::create(const std::string& path, const std::vector<DbfField>& fields,
                           std::uint8_t language_driver) {
    if (DbfResult r = check_new_fields(fields); !r) return r;
    int header_length = fixed_header_size + descriptor_size * static_cast<int>(fields.size()) + 1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header_length) + 1, 0);
    int reclen = 1;
    for (const DbfField& f : fields) reclen += f.width;
    bytes[0] = version_dbase3;
    put_date(&bytes[date_offset], dbf_today());
    put_le32(&bytes[count_offset], 0);
    put_le16(&bytes[8], static_cast<unsigned>(header_length));
    put_le16(&bytes[10], static_cast<unsigned>(reclen));
    bytes[language_driver_offset] = language_driver;
    std::uint8_t* d = &bytes[fixed_header_size];
    for (const DbfField& f : fields) {
        for (std::size_t i = 0; i < f.name.size(); ++i) d[i] = static_cast<std::uint8_t>(f.name[i]);
        d[11] = static_cast<std::uint8_t>(f.type);
        if (f.type == 'C') {
            put_le16(d + 16, static_cast<unsigned>(f.width));
        } else {
            d[16] = static_cast<std::uint8_t>(f.width);
            d[17] = static_cast<std::uint8_t>(f.decimals);
        }
        d += descriptor_size;
    }
    bytes[static_cast<std::size_t>(header_length) - 1] = header_terminator;
    bytes[static_cast<std::size_t>(header_length)] = end_of_file;

    std::unique_ptr<TableFile> file;
    if (!TableFile::open(path, FileAccess::create, file)) return fail_io(table_error::opening_file);
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (!file->write_at(0, bytes.data(), bytes.size())) return fail_io(table_error::writing_file, N_("Header"));
    return {};
}

DbfResult DbfTable::read_record(std::int32_t n, std::uint8_t* buffer) {
    if (auto seen = recent_.find(n); seen != recent_.end() && n <= record_count_) {
        std::copy(seen->second.begin(), seen->second.end(), buffer);
        return {};
    }
    std::int64_t offset = header_length_ + static_cast<std::int64_t>(n - 1) * record_length_;
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (n < 1 || n > record_count_) return fail(table_error::reading_file, N_("Record: ") + ("\n" + std::to_string(n)));
    if (!file_->read_whole_at(offset, buffer, static_cast<std::size_t>(record_length_)))
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return fail_io(table_error::reading_file, N_("Record: ") + ("\n" + std::to_string(n)));
    remember(n, buffer);
    return {};
}

DbfResult DbfTable::write_record(std::int32_t n, const std::uint8_t* buffer) {
    if (DbfResult r = refuse_uncounted(); !r) return r;
    std::int64_t offset = header_length_ + static_cast<std::int64_t>(n - 1) * record_length_;
    recent_.erase(n);
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (n < 1 || n > record_count_) return fail(table_error::writing_file, N_("Record Number:") + ("\n" + std::to_string(n)));
    if (!file_->write_at(offset, buffer, static_cast<std::size_t>(record_length_)))
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return fail_io(table_error::writing_file, N_("Record Number:") + ("\n" + std::to_string(n)));
    return {};
}

// The record and the end byte go first and the count last: an append cut off
// half-way leaves the old count, which names only whole records.
DbfResult DbfTable::append_record(const std::uint8_t* buffer) {
    if (DbfResult r = refuse_uncounted(); !r) return r;
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (record_count_ == INT32_MAX) return fail(table_error::writing_file, N_("Record Count Bytes."));
    std::int32_t n = record_count_ + 1;
    std::int64_t offset = header_length_ + static_cast<std::int64_t>(record_count_) * record_length_;
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (offset + record_length_ + 1 > largest_file) return fail(table_error::writing_file, N_("The table is full"));
    if (!file_->write_at(offset, buffer, static_cast<std::size_t>(record_length_)) ||
        !file_->write_at(offset + record_length_, &end_of_file, 1))
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return fail_io(table_error::writing_file, N_("Record Number:") + ("\n" + std::to_string(n)));
    std::uint8_t count[4];
    put_le32(count, static_cast<std::uint32_t>(n));
    if (!file_->write_at(count_offset, count, sizeof count))
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return fail_io(table_error::writing_file, N_("Record Count Bytes."));
    record_count_ = n;
    return {};
}

DbfResult DbfTable::read_date(DbfDate& date) {
    std::uint8_t bytes[3];
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (!file_->read_whole_at(date_offset, bytes, sizeof bytes)) return fail_io(table_error::reading_file, N_("Date Bytes."));
    date = dbf_date_from_bytes(bytes[0], bytes[1], bytes[2]);
    return {};
}

DbfResult DbfTable::write_date(const DbfDate& date) {
    std::uint8_t bytes[3];
    put_date(bytes, date);
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    if (!file_->write_at(date_offset, bytes, sizeof bytes)) return fail_io(table_error::writing_file, N_("Date Bytes."));
    return {};
}

DbfResult DbfTable::write_language_driver(std::uint8_t driver) {
    if (!file_->write_at(language_driver_offset, &driver, 1))
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return fail_io(table_error::writing_file, N_("Language Driver Byte."));
    language_driver_ = driver;
    return {};
}
