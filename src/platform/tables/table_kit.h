// The table kit: dBASE III tables (.DBF) and their .NDX indexes, worked through
// one selected table at a time. Every failure it detects is reported through
// the error handler its user installs before the operation returns its
// negative result.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using TableHandle = std::int16_t;
using IndexHandle = std::int16_t;
using FieldRef = std::int32_t;

TableHandle open_table(const char* name);
FieldRef field_ref(const char* name);  // -1 when the selected table has no such field
void select_table(TableHandle table);
int go_record(std::int32_t n);          // 0, 1 or -1
std::int32_t record_number();
int skip_records(std::int32_t n);       // 0, 1, 3 or -1
int go_bottom();                        // 0, 3 or -1
int d4seek(const char* key);            // 0, 1, 2, 3 or -1
double numeric_value(FieldRef field);
const char* text_value(FieldRef field);  // nullptr for -1
int replace_field(FieldRef field, const char* text);
// The same with every byte counted, NULs too: a field's bytes put back as read.
int replace_field_bytes(FieldRef field, std::string_view bytes);
int replace_field(FieldRef field, double value);
int write_record(std::int32_t n);       // 0; -1 on failure; -2 refused by a unique index
IndexHandle open_index(const char* name);
void select_index(IndexHandle index);  // a negative handle: no index, record-number order
int close_table();
int close_all_tables();
// Forgets every open table as the end of the program would (a change's held
// writes dropped), and the error handler, and counts handles from 1 again: the
// kit as a program starts with it (tests). The tests' own hooks stay.
void table_kit_reset();

// A failure the kit reports: its number, its text and the detail lines.
struct TableError {
    int number;
    std::string text;
    std::vector<std::string> details;
};
// Who hears of failures. The game shows the error page; the authoring tool prints them.
using TableErrorHandler = void (*)(const TableError& error);
void set_table_error_handler(TableErrorHandler handler);  // nullptr: nobody, the result alone tells
// Passes a failure found outside the kit (a table that lacks a field the game
// reads) to the current handler, so it is shown like the kit's own.
void report_table_error(const TableError& error);

// ---- Beyond what the game calls: making tables, for the authoring tool and tests.
struct FieldSpec {
    std::string name;  // at most 10 characters
    char type;         // 'C' or 'N' (also 'D', 'L', 'F')
    int width;
    int decimals = 0;
};
// Creates an empty table (emptying any file of that name; a symbolic link is
// refused, never written through) and opens it as the selected table. The
// language driver names the code page of its text (code_pages.h); 0 names
// none, as older DOS programs left it.
TableHandle create_table(const char* name, const std::vector<FieldSpec>& fields, std::uint8_t language_driver = 0);
// Creates an index on the selected table from its records and opens it as that
// table's selected index. The key expression is a field name, UPPER(field), or
// character fields joined by +.
IndexHandle create_index(const char* name, const char* key_expression, bool unique);
// Number of records of the selected table.
std::int32_t record_count();
// The language-driver byte of the selected table's header (0 with none selected).
std::uint8_t table_language_driver();
// Writes it, naming the code page of the table's text: 0, or -1 after the handler.
int set_table_language_driver(std::uint8_t driver);

// As open_table and open_index, for a table the program will write: a file
// that cannot be opened for writing, or whose folder cannot take the journal,
// fails with error 120; a table whose file holds more whole records than its
// header counts fails with error 230, naming it.
TableHandle open_table_for_writing(const char* name);
IndexHandle open_index_for_writing(const char* name);
// Whether open_table_for_writing (extension ".DBF") or open_index_for_writing
// (".NDX") could open the file for writing, as far as its folder and the file
// allow it (read-only media, an immutable file or folder): asked quietly. A
// file that is not found counts as writable: opening it says what is wrong.
bool table_file_writable(const char* name, const char* extension);
// Whether the folder of path can take new files (a change's log).
bool table_folder_writable(const std::string& path);

// ---- For the store (platform/store/store.h): what a change does to the open tables.

// Writes the dates of the tables written so far and their indexes' headers,
// so that a commit carries them. 0, or -1 after the handler.
int finish_open_tables();
// Reads every open table and index afresh, as its file holds it now.
void refresh_open_tables();
// Reports a failure through the handler: the file first, then the system's
// words for cause (an errno; 0: none), then the detail lines (newline-separated).
void report_table_failure(int number, const std::string& file, const std::string& detail = {}, int cause = 0);
// The file a table name stands for (table_file_name, find_table_file), or ""
// after the handler.
std::string locate_table_file(const char* name, const char* extension);
// Running out of memory is reported, and ends the program even when the handler returns.
[[noreturn]] void table_memory_failure(bool allocation_too_large);
// Runs one operation of the kit or the store; running out of memory anywhere
// in it ends the program as table_memory_failure does.
template <typename Operation>
auto guarded_table_work(Operation operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const std::bad_array_new_length&) {
        table_memory_failure(true);
    } catch (const std::length_error&) {
        table_memory_failure(true);
    } catch (const std::bad_alloc&) {
        table_memory_failure(false);
    }
}
