// The table kit: dBASE III tables (.DBF) and their .NDX indexes, worked through
// one selected table at a time. Every failure it detects is reported through
// the error handler (by default the full-screen error page) before the
// operation returns its negative result.
#pragma once

#include <cstdint>
#include <string>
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
int replace_field(FieldRef field, double value);
int write_record(std::int32_t n);       // 0; -1 on failure; -2 refused by a unique index
IndexHandle open_index(const char* name);
void select_index(IndexHandle index);  // a negative handle: no index, record-number order
int close_table();
int close_all_tables();

// A failure the kit reports: its number, its text and the detail lines.
struct TableError {
    int number;
    std::string text;
    std::vector<std::string> details;
};
// Who hears of failures. The game shows the error page; the authoring tool prints them.
using TableErrorHandler = void (*)(const TableError& error);
void set_table_error_handler(TableErrorHandler handler);  // nullptr: the error page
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
// Creates an empty table, a new file in place of any file or symbolic link of
// that name, and opens it as the selected table.
TableHandle create_table(const char* name, const std::vector<FieldSpec>& fields);
// Creates an index on the selected table from its records and opens it as that
// table's selected index. The key expression is a field name, UPPER(field), or
// character fields joined by +.
IndexHandle create_index(const char* name, const char* key_expression, bool unique);
// Number of records of the selected table.
std::int32_t record_count();
