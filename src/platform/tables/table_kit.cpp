// The table kit: the open tables, the selected table and each table's selected
// index, and the record operations the game calls. The files themselves are
// DbfTable and NdxIndex; this file adds the record buffer, the current record
// number, index upkeep and the reporting of every failure.
#include "platform/tables/table_kit.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_names.h"
#include "platform/tables/key_expression.h"
#include "platform/machine.h"
#include "platform/tables/ndx_index.h"
#include "platform/tables/table_errors.h"
#include "platform/texts.h"

#include <unistd.h>

namespace {

constexpr int numeric_text_limit = 49;  // numeric_value reads at most this much of a field
constexpr int text_value_limit = 256;   // text_value cuts longer fields here
constexpr int name_limit = 10;          // significant characters of a field name
constexpr std::int16_t largest_handle = 32767;

struct OpenIndex {
    IndexHandle handle;
    std::unique_ptr<NdxIndex> ndx;
};

struct OpenTable {
    TableHandle handle = -1;
    std::unique_ptr<DbfTable> dbf;
    std::vector<std::uint8_t> buffer;
    std::int32_t current = 0;        // 0 nothing reached yet, -1 run off the end
    std::vector<OpenIndex> indexes;  // in the order opened
    IndexHandle selected_index = -1;
    bool written = false;
    DbfDate last_write;
};

struct Kit {
    std::vector<std::unique_ptr<OpenTable>> tables;
    OpenTable* selected = nullptr;
    TableHandle next_table = 1;
    IndexHandle next_index = 1;
    TableErrorHandler handler = nullptr;
    char text[text_value_limit + 1] = {};
    // Built before they are needed: reporting that memory ran out must not need more.
    TableError out_of_memory{table_error::out_of_memory, table_error_text(table_error::out_of_memory), {}};
    TableError allocation_error{table_error::allocation_error, table_error_text(table_error::allocation_error), {}};
};

Kit& kit() {
    static Kit k;
    return k;
}

}  // namespace

std::string locate_table_file(const char* name, const char* extension) {
    FoundFile found = find_table_file(table_file_name(name ? name : "", extension));
    if (found.outcome == FoundFile::found) return found.path;
    if (found.outcome == FoundFile::ambiguous)
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        report_table_failure(table_error::ambiguous_name, found.path, N_("Matches:") + ("\n" + found.matches));
    else
        report_table_failure(table_error::opening_file, found.path);
    return {};
}

// ---- Reporting.

void report_table_failure(int number, const std::string& file, const std::string& detail, int cause) {
    TableError error{number, table_error_text(number), {}};
    if (!file.empty()) error.details.push_back(file);
    if (cause != 0) error.details.push_back(std::strerror(cause));
    std::size_t start = 0;
    while (start < detail.size()) {
        std::size_t end = detail.find('\n', start);
        if (end == std::string::npos) end = detail.size();
        error.details.push_back(detail.substr(start, end - start));
        start = end + 1;
    }
    report_table_error(error);
}

void table_memory_failure(bool allocation_too_large) {
    Kit& k = kit();
    report_table_error(allocation_too_large ? k.allocation_error : k.out_of_memory);
    program_exit(1);  // a handler that returns still ends the program
}

namespace {

void report(int number, const std::string& file, const std::string& detail = {}, int cause = 0) {
    report_table_failure(number, file, detail, cause);
}

template <typename Operation>
auto guarded(Operation operation) -> decltype(operation()) {
    return guarded_table_work(operation);
}

// ---- Handles.

OpenTable* find_table(TableHandle handle) {
    for (auto& t : kit().tables)
        if (t->handle == handle) return t.get();
    return nullptr;
}

OpenIndex* find_index(OpenTable& table, IndexHandle handle) {
    for (OpenIndex& x : table.indexes)
        if (x.handle == handle) return &x;
    return nullptr;
}

bool index_handle_used(IndexHandle handle) {
    for (auto& t : kit().tables)
        if (find_index(*t, handle)) return true;
    return false;
}

// The next handle from a counter that runs 1..32767 and then starts again,
// passing over handles still open (so a stale handle rarely names a new file).
template <typename InUse>
std::int16_t take_handle(std::int16_t& counter, InUse in_use) {
    for (;;) {
        std::int16_t h = counter;
        counter = static_cast<std::int16_t>(counter == largest_handle ? 1 : counter + 1);
        if (!in_use(h)) return h;
    }
}

OpenTable* selected_table() {
    OpenTable* t = kit().selected;
    if (!t) report(table_error::no_table_selected, {});
    return t;
}

// A FieldRef is the table handle in the high half and the field's place in the low half.
FieldRef make_field_ref(const OpenTable& table, std::size_t field) {
    return static_cast<FieldRef>((static_cast<std::int32_t>(table.handle) << 16) | static_cast<std::int32_t>(field));
}

struct BoundField {
    OpenTable* table = nullptr;
    const DbfField* field = nullptr;
    std::uint8_t* text() const { return table->buffer.data() + field->offset; }
};

// The field a reference names; -1 names nothing and is not reported.
BoundField bind_field(FieldRef ref) {
    if (ref == -1) return {};
    if (ref >= 0) {
        OpenTable* t = find_table(static_cast<TableHandle>(ref >> 16));
        auto index = static_cast<std::size_t>(ref & 0xFFFF);
        if (t && index < t->dbf->fields().size()) return {t, &t->dbf->fields()[index]};
    }
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    report(table_error::bad_handle, {}, N_("Field Reference: ") + std::to_string(ref));
    return {};
}

// ---- Records.

void blank_buffer(OpenTable& t) { std::fill(t.buffer.begin(), t.buffer.end(), ' '); }

void run_off_end(OpenTable& t) {
    blank_buffer(t);
    t.current = -1;
}

// Reads record n into the buffer as the current record: 0, or -1 after the error page.
int read_record(OpenTable& t, std::int32_t n) {
    if (DbfResult r = t.dbf->read_record(n, t.buffer.data()); !r) {
        blank_buffer(t);
        report(r.error, t.dbf->path(), r.detail, r.cause);
        return -1;
    }
    t.current = n;
    return 0;
}

OpenIndex* selected_index(OpenTable& t) { return find_index(t, t.selected_index); }

// After a cursor move that found nothing: true, after the error page, when the
// index could not be read; false when there simply was no entry.
bool index_failed(const NdxIndex& x) {
    const NdxResult& e = x.last_error();
    if (e) return false;
    report(e.error, x.path(), e.detail, e.cause);
    return true;
}

// No entry in the direction of a move: the end is run off (3), or -1 on a read error.
int run_off_index(OpenTable& t, const NdxIndex& x) {
    if (index_failed(x)) return -1;
    run_off_end(t);
    return 3;
}

// Reads the record that the index cursor's entry names.
int read_entry_record(OpenTable& t, const NdxIndex& x) {
    std::uint32_t record = x.current().record;
    if (record < 1 || record > static_cast<std::uint32_t>(t.dbf->record_count())) {
        report(table_error::no_such_record, x.path());
        return -1;
    }
    return read_record(t, static_cast<std::int32_t>(record));
}

int skip_in_record_order(OpenTable& t, std::int32_t n) {
    std::int64_t count = t.dbf->record_count();
    std::int64_t from = t.current;
    std::int64_t steps = n;
    if (from <= 0) {
        if (count == 0) {
            run_off_end(t);
            return 3;
        }
        // Nothing reached yet: start on the first record; run off: on the last, one step nearer.
        if (from == 0) {
            from = 1;
        } else {
            from = count;
            steps += 1;
        }
    }
    std::int64_t target = from + steps;
    if (target < 1) return read_record(t, 1) < 0 ? -1 : 1;
    if (target > count) {
        run_off_end(t);
        return 3;
    }
    return read_record(t, static_cast<std::int32_t>(target));
}

// Puts the index cursor on the current record's entry; 0, or -1 after the error page.
int find_current_entry(OpenTable& t, NdxIndex& x) {
    std::string key = x.key_of(t.buffer.data());
    // The cursor is often still on that entry (the last move reached it), and
    // walking to it again past every equal key is the slow part of a skip.
    NdxEntry at = x.current();
    if (at.record == static_cast<std::uint32_t>(t.current) && at.key == key) return 0;
    if (x.go_to({key, static_cast<std::uint32_t>(t.current)})) return 0;
    if (index_failed(x)) return -1;
    report(table_error::missing_key, x.path(),
           // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
           N_("Key:") + ("\n" + x.key_text(key) + "\n") + N_("Record Number:") + "\n" + std::to_string(t.current));
    return -1;
}

int skip_in_index_order(OpenTable& t, NdxIndex& x, std::int32_t n) {
    std::int64_t steps = n;
    if (t.current == 0 || t.current == -1) {
        bool found = t.current == 0 ? x.go_first() : x.go_last();
        if (!found) return run_off_index(t, x);
        if (t.current == -1) steps += 1;
    } else if (find_current_entry(t, x) < 0) {
        return -1;
    }
    for (std::int64_t i = 0; i < (steps < 0 ? -steps : steps); ++i) {
        if (steps > 0 ? x.next() : x.prev()) continue;
        if (index_failed(x)) return -1;
        // Passed the first entry going back: it is read, result 1.
        if (steps > 0 || !x.go_first()) return run_off_index(t, x);
        return read_entry_record(t, x) < 0 ? -1 : 1;
    }
    return read_entry_record(t, x);
}

// ---- Values.

// A number in the fixed form of a numeric field: rounded half away from zero
// to the decimal places, a "-" only when a digit is not 0.
std::string number_text(double value, int decimals) {
    double magnitude = std::fabs(value);
    double scaled = magnitude * std::pow(10.0, decimals);
    std::string digits;
    if (scaled < 1e15) {
        digits = std::to_string(static_cast<std::uint64_t>(std::llround(scaled)));
        if (decimals > 0) {
            if (digits.size() <= static_cast<std::size_t>(decimals))
                digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
            digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
        }
    } else {
        // Too large to round through an integer; only a very wide field holds it.
        char buffer[700];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals).ptr;
        digits.assign(buffer, end);
    }
    bool negative = value < 0 && digits.find_first_of("123456789") != std::string::npos;
    return negative ? "-" + digits : digits;
}

// ---- Opening.

TableHandle add_table(std::unique_ptr<DbfTable> dbf) {
    Kit& k = kit();
    auto t = std::make_unique<OpenTable>();
    t->handle = take_handle(k.next_table, [](std::int16_t h) { return find_table(h) != nullptr; });
    t->buffer.assign(static_cast<std::size_t>(dbf->record_length()), ' ');
    t->dbf = std::move(dbf);
    k.tables.push_back(std::move(t));
    k.selected = k.tables.back().get();
    return k.selected->handle;
}

IndexHandle add_index(OpenTable& t, std::unique_ptr<NdxIndex> ndx) {
    IndexHandle h = take_handle(kit().next_index, index_handle_used);
    t.indexes.push_back({h, std::move(ndx)});
    t.selected_index = h;
    return h;
}

// The file a name stands for, or "" after the error page.

TableHandle open_table_file(const std::string& path, FileAccess access = FileAccess::read_or_write) {
    if (kit().tables.size() >= static_cast<std::size_t>(largest_handle)) {
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        report(table_error::opening_file, path, N_("Too many open tables"));
        return -1;
    }
    std::unique_ptr<DbfTable> dbf;
    if (DbfResult r = DbfTable::open(path, dbf, access); !r) {
        // The page for a record too long shows no details, not even the file.
        report(r.error, r.error == table_error::record_too_large ? std::string() : path, r.detail, r.cause);
        return -1;
    }
    return add_table(std::move(dbf));
}

IndexHandle open_index_file(OpenTable& t, const std::string& path, FileAccess access = FileAccess::read_or_write) {
    std::unique_ptr<NdxIndex> ndx;
    if (NdxResult r = NdxIndex::open(path, t.dbf->fields(), ndx, access); !r) {
        report(r.error, path, r.detail, r.cause);
        return -1;
    }
    return add_index(t, std::move(ndx));
}

// ---- Writing.

struct KeyChange {
    NdxIndex* index;
    std::string old_key;
    std::string new_key;
};

bool same_key(const NdxIndex& x, const std::string& a, const std::string& b) {
    return a.size() == b.size() && x.compare_key(a, b) == 0;
}

// The entries a write changes. Unique indexes are asked first, so a refused
// key leaves the table and every index untouched: 0, -1 or -2.
int plan_key_changes(OpenTable& t, const std::uint8_t* old_record, std::vector<KeyChange>& changes) {
    for (OpenIndex& oi : t.indexes) {
        NdxIndex& x = *oi.ndx;
        KeyChange c{&x, old_record ? x.key_of(old_record) : std::string(), x.key_of(t.buffer.data())};
        if (old_record && same_key(x, c.old_key, c.new_key)) continue;
        if (x.unique()) {
            if (x.seek(c.new_key) && same_key(x, x.current().key, c.new_key)) {
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                report(table_error::key_not_unique, x.path(), N_("Key:") + ("\n" + x.key_text(c.new_key)));
                return -2;
            }
            if (index_failed(x)) return -1;
        }
        changes.push_back(std::move(c));
    }
    return 0;
}

int check_index(const NdxIndex& x, const NdxResult& r) {
    if (r) return 0;
    report(r.error, x.path(), r.detail, r.cause);
    return -1;
}

// Moves each changed entry: the old one out (a rewrite), the new one in behind equal keys.
int update_indexes(OpenTable& t, const std::vector<KeyChange>& changes, bool rewrite) {
    int result = 0;
    auto record = static_cast<std::uint32_t>(t.current);
    for (const KeyChange& c : changes) {
        if (rewrite && check_index(*c.index, c.index->remove({c.old_key, record})) < 0) result = -1;
        if (check_index(*c.index, c.index->insert({c.new_key, record})) < 0) result = -1;
    }
    for (OpenIndex& oi : t.indexes)
        if (check_index(*oi.ndx, oi.ndx->flush()) < 0) result = -1;
    return result;
}

int write_buffer(OpenTable& t, std::int32_t n) {
    std::int32_t count = t.dbf->record_count();
    bool rewrite = n >= 1 && n <= count;
    std::vector<std::uint8_t> old_record;
    if (rewrite) {
        old_record.resize(t.buffer.size());
        if (DbfResult r = t.dbf->read_record(n, old_record.data()); !r) {
            report(r.error, t.dbf->path(), r.detail, r.cause);
            return -1;
        }
    }
    std::vector<KeyChange> changes;
    if (int planned = plan_key_changes(t, rewrite ? old_record.data() : nullptr, changes); planned < 0)
        return planned;
    DbfResult written = rewrite ? t.dbf->write_record(n, t.buffer.data()) : t.dbf->append_record(t.buffer.data());
    if (!written) {
        report(written.error, t.dbf->path(), written.detail, written.cause);
        return -1;
    }
    t.current = rewrite ? n : t.dbf->record_count();
    t.written = true;
    t.last_write = dbf_today();
    return update_indexes(t, changes, rewrite);
}

// Flushes the indexes and writes the date of a table that was written to: 0 or -1.
int finish_table(OpenTable& t) {
    int result = 0;
    for (OpenIndex& oi : t.indexes)
        if (check_index(*oi.ndx, oi.ndx->flush()) < 0) result = -1;
    if (!t.written) return result;
    DbfDate stored;
    DbfResult r = t.dbf->read_date(stored);
    if (r && t.last_write > stored) r = t.dbf->write_date(t.last_write);
    if (!r) {
        report(r.error, t.dbf->path(), r.detail, r.cause);
        result = -1;
    }
    return result;
}

}  // namespace

// What a change has written so far gets its date and index headers, so that
// the commit carries them too.
int finish_open_tables() {
    int result = 0;
    for (auto& t : kit().tables)
        if (finish_table(*t) < 0) result = -1;
    return result;
}

// Every open table and index as its file holds it now.
void refresh_open_tables() {
    for (auto& t : kit().tables) {
        if (DbfResult r = t->dbf->reload(); !r) report(r.error, t->dbf->path(), r.detail, r.cause);
        t->buffer.resize(static_cast<std::size_t>(t->dbf->record_length()), ' ');
        for (OpenIndex& x : t->indexes)
            if (NdxResult r = x.ndx->reload(); !r) report(r.error, x.ndx->path(), r.detail, r.cause);
    }
}

// The journal of a change goes beside the tables: their folder must take it.
// The name is chosen, not assigned: g++ 12 warns falsely (-Wrestrict) on
// assigning a short literal to a string here.
bool table_folder_writable(const std::string& path) {
    const std::string folder = path_folder(path);
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

bool table_file_writable(const char* name, const char* extension) {
    const FoundFile found = find_table_file(table_file_name(name ? name : "", extension));
    if (found.outcome != FoundFile::found) return true;
    // access() answers as the open would: root writes a file whatever its
    // mode, but not an immutable one nor one on a read-only file system.
    return table_folder_writable(found.path) && ::access(found.path.c_str(), W_OK) == 0;
}

namespace {

std::string writable_file(const char* name, const char* extension) {
    std::string path = locate_table_file(name, extension);
    if (!path.empty() && !table_folder_writable(path)) {
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        report(table_error::opening_file, path, N_("Its folder cannot be written"), errno);
        return {};
    }
    return path;
}

void forget_table(OpenTable* t) {
    Kit& k = kit();
    if (k.selected == t) k.selected = nullptr;
    std::erase_if(k.tables, [t](const std::unique_ptr<OpenTable>& p) { return p.get() == t; });
}

}  // namespace

void report_table_error(const TableError& error) {
    if (TableErrorHandler handler = kit().handler) handler(error);
}

void set_table_error_handler(TableErrorHandler handler) { kit().handler = handler; }

TableHandle open_table(const char* name) {
    return guarded([&]() -> TableHandle {
        std::string path = locate_table_file(name, ".DBF");
        return path.empty() ? -1 : open_table_file(path);
    });
}

FieldRef field_ref(const char* name) {
    return guarded([&]() -> FieldRef {
        OpenTable* t = selected_table();
        if (!t) return -1;
        std::string wanted = ascii_upper(name ? name : "").substr(0, name_limit);
        const auto& fields = t->dbf->fields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (ascii_upper(fields[i].name) == wanted) return make_field_ref(*t, i);
        return -1;
    });
}

void select_table(TableHandle table) {
    guarded([&] {
        if (OpenTable* t = find_table(table))
            kit().selected = t;
        else
            // TRANSLATORS: a line under an error page's title, at most 70 columns with the number (11 columns).
            report(table_error::bad_handle, {}, N_("Table Handle: ") + std::to_string(table));
    });
}

int go_record(std::int32_t n) {
    return guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return -1;
        if (n < 1 || n > t->dbf->record_count()) {
            blank_buffer(*t);
            return 1;
        }
        return read_record(*t, n);
    });
}

std::int32_t record_number() {
    OpenTable* t = kit().selected;
    return t && t->current > 0 ? t->current : 0;
}

int skip_records(std::int32_t n) {
    return guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return -1;
        if (n == 0) return 0;
        OpenIndex* x = selected_index(*t);
        return x ? skip_in_index_order(*t, *x->ndx, n) : skip_in_record_order(*t, n);
    });
}

int go_bottom() {
    return guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return -1;
        OpenIndex* oi = selected_index(*t);
        if (!oi) {
            if (t->dbf->record_count() == 0) {
                run_off_end(*t);
                return 3;
            }
            return read_record(*t, t->dbf->record_count());
        }
        NdxIndex& x = *oi->ndx;
        if (!x.go_last()) return run_off_index(*t, x);
        return read_entry_record(*t, x);
    });
}

int d4seek(const char* key) {
    return guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return -1;
        OpenIndex* oi = selected_index(*t);
        if (!oi && !t->indexes.empty()) oi = &t->indexes.back();
        if (!oi) {
            report(table_error::seek_without_index, t->dbf->path());
            return -1;
        }
        NdxIndex& x = *oi->ndx;
        std::string search = x.search_key(key ? key : "");
        if (search.size() > static_cast<std::size_t>(x.key_length()))
            search.resize(static_cast<std::size_t>(x.key_length()));
        if (!x.seek(search)) {
            if (index_failed(x)) return -1;
            blank_buffer(*t);
            t->current = 0;  // past the last entry: no record reached
            return 3;
        }
        int result = 2;
        if (x.compare_key(x.current().key, search) == 0)
            result = search.size() == static_cast<std::size_t>(x.key_length()) ? 0 : 1;
        return read_entry_record(*t, x) < 0 ? -1 : result;
    });
}

double numeric_value(FieldRef field) {
    return guarded([&] {
        BoundField f = bind_field(field);
        if (!f.table) return 0.0;
        auto width = static_cast<std::size_t>(std::min(f.field->width, numeric_text_limit));
        return dbase_number(reinterpret_cast<const char*>(f.text()), width);
    });
}

const char* text_value(FieldRef field) {
    return guarded([&]() -> const char* {
        BoundField f = bind_field(field);
        if (!f.table) return nullptr;
        char* text = kit().text;
        auto width = static_cast<std::size_t>(std::min(f.field->width, text_value_limit));
        std::memcpy(text, f.text(), width);
        text[width] = '\0';
        return text;
    });
}

namespace {
// As many of the bytes as the field holds, left-aligned, the rest blank.
void fill_field(const BoundField& f, std::string_view bytes) {
    auto width = static_cast<std::size_t>(f.field->width);
    std::size_t length = std::min(bytes.size(), width);
    std::memcpy(f.text(), bytes.data(), length);
    std::memset(f.text() + length, ' ', width - length);
}
}  // namespace

int replace_field(FieldRef field, const char* text) {
    return guarded([&] {
        BoundField f = bind_field(field);
        if (!f.table) return -1;
        const char* from = text ? text : "";
        fill_field(f, {from, strnlen(from, static_cast<std::size_t>(f.field->width))});
        return 0;
    });
}

int replace_field_bytes(FieldRef field, std::string_view bytes) {
    return guarded([&] {
        BoundField f = bind_field(field);
        if (!f.table) return -1;
        fill_field(f, bytes);
        return 0;
    });
}

int replace_field(FieldRef field, double value) {
    return guarded([&] {
        BoundField f = bind_field(field);
        if (!f.table) return -1;
        auto width = static_cast<std::size_t>(f.field->width);
        int decimals = std::min(f.field->decimals, f.field->width);
        std::string number = std::isfinite(value) ? number_text(value, decimals) : std::string();
        if (number.empty() || number.size() > width) {
            // Stars, as dBASE shows a number too wide for its field: no digits that mislead.
            std::memset(f.text(), '*', width);
            char shown[64];
            auto end = std::to_chars(shown, shown + sizeof shown, value).ptr;
            report(table_error::field_overflow, f.table->dbf->path(),
                   // TRANSLATORS: two lines under an error page's title, each at most 70 columns with
                   // what follows it: a field's name (10 letters), then a number (up to 24 columns).
                   N_("Field: ") + f.field->name + "\n" + N_("Value: ") + std::string(shown, end));
            return -1;
        }
        std::memset(f.text(), ' ', width - number.size());
        std::memcpy(f.text() + width - number.size(), number.data(), number.size());
        return 0;
    });
}

int write_record(std::int32_t n) {
    return guarded([&] {
        OpenTable* t = selected_table();
        return t ? write_buffer(*t, n) : -1;
    });
}

IndexHandle open_index(const char* name) {
    return guarded([&]() -> IndexHandle {
        OpenTable* t = selected_table();
        if (!t) return -1;
        std::string path = locate_table_file(name, ".NDX");
        return path.empty() ? -1 : open_index_file(*t, path);
    });
}

void select_index(IndexHandle index) {
    guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return;
        if (index < 0 || find_index(*t, index))
            t->selected_index = index < 0 ? -1 : index;
        else
            // TRANSLATORS: a line under an error page's title, at most 70 columns with the number (11 columns).
            report(table_error::bad_handle, t->dbf->path(), N_("Index Handle: ") + std::to_string(index));
    });
}

int close_table() {
    return guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return -1;
        int result = finish_table(*t);
        forget_table(t);
        return result;
    });
}

void table_kit_reset() {
    kit() = Kit{};
    // After the tables: what an index writes as it goes is dropped with the rest.
    for (HeldFile& f : take_held_writes()) f.release();
}

int close_all_tables() {
    return guarded([&] {
        int result = 0;
        while (!kit().tables.empty()) {
            OpenTable* t = kit().tables.front().get();
            if (finish_table(*t) < 0) result = -1;
            forget_table(t);
        }
        return result;
    });
}

TableHandle create_table(const char* name, const std::vector<FieldSpec>& fields, std::uint8_t language_driver) {
    return guarded([&]() -> TableHandle {
        std::string path = table_file_name(name ? name : "", ".DBF");
        std::vector<DbfField> described;
        for (const FieldSpec& f : fields) {
            DbfField d;
            d.name = ascii_upper(f.name);
            d.type = ascii_upper(f.type);
            d.width = f.width;
            d.decimals = f.decimals;
            described.push_back(d);
        }
        if (DbfResult r = DbfTable::create(path, described, language_driver); !r) {
            report(r.error, path, r.detail, r.cause);
            return -1;
        }
        return open_table_file(path);
    });
}

IndexHandle create_index(const char* name, const char* key_expression, bool unique) {
    return guarded([&]() -> IndexHandle {
        OpenTable* t = selected_table();
        if (!t) return -1;
        std::string path = table_file_name(name ? name : "", ".NDX");
        std::vector<std::vector<std::uint8_t>> records(static_cast<std::size_t>(t->dbf->record_count()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].resize(t->buffer.size());
            if (DbfResult r = t->dbf->read_record(static_cast<std::int32_t>(i + 1), records[i].data()); !r) {
                report(r.error, t->dbf->path(), r.detail, r.cause);
                return -1;
            }
        }
        NdxResult r = NdxIndex::create(path, t->dbf->fields(), key_expression ? key_expression : "", unique, records);
        if (!r) {
            report(r.error, path, r.detail, r.cause);
            return -1;
        }
        return open_index_file(*t, path);
    });
}

TableHandle open_table_for_writing(const char* name) {
    return guarded([&]() -> TableHandle {
        std::string path = writable_file(name, ".DBF");
        return path.empty() ? -1 : open_table_file(path, FileAccess::write);
    });
}

IndexHandle open_index_for_writing(const char* name) {
    return guarded([&]() -> IndexHandle {
        OpenTable* t = selected_table();
        if (!t) return -1;
        std::string path = writable_file(name, ".NDX");
        return path.empty() ? -1 : open_index_file(*t, path, FileAccess::write);
    });
}

std::int32_t record_count() {
    OpenTable* t = kit().selected;
    return t ? t->dbf->record_count() : 0;
}

std::uint8_t table_language_driver() {
    OpenTable* t = kit().selected;
    return t ? t->dbf->language_driver() : 0;
}

int set_table_language_driver(std::uint8_t driver) {
    return guarded([&] {
        OpenTable* t = selected_table();
        if (!t) return -1;
        if (DbfResult r = t->dbf->write_language_driver(driver); !r) {
            report(r.error, t->dbf->path(), r.detail, r.cause);
            return -1;
        }
        return 0;
    });
}
