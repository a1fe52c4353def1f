// Index key expressions: the small part of the dBASE expression language that
// our indexes evaluate. A key is one field (character or numeric), UPPER() of
// character fields, or character fields joined by +. Field names are matched
// without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tables/dbf_field.h"

// Error numbers of our own for expressions we do not evaluate; the texts come
// from key_expression_error_text.
//   1001 the expression uses something other than fields, UPPER() and +
//   1002 the expression names a field the table does not have
//   1003 a field of a type the expression cannot use there (a date key,
//        UPPER() or + on a number or a logical)
//   1004 a character key longer than 100 characters (only when creating)
constexpr int key_error_unsupported = 1001;
constexpr int key_error_unknown_field = 1002;
constexpr int key_error_type = 1003;
constexpr int key_error_too_long = 1004;
const char* key_expression_error_text(int number);  // nullptr for other numbers

struct KeyExpression {
    struct Part {
        int offset = 0;  // in the record buffer
        int width = 0;
        bool upper = false;
    };
    char type = 'C';          // 'C' text, 'N' number, 'L' logical
    std::vector<Part> parts;  // one part for a number or a logical
};

// Parses text against the table's fields. Returns 0 or an error number above,
// with detail lines (newline-separated) saying what was refused.
int parse_key_expression(const std::string& text, const std::vector<DbfField>& fields,
                         KeyExpression& out, std::string& detail);

// The key of a record buffer: the joined text for a character key, the value
// as an 8-byte IEEE double (least significant byte first) for a numeric key,
// one byte for a logical one.
std::string evaluate_key(const KeyExpression& expr, const std::uint8_t* record);

// A field's text read as a decimal number: leading blanks skipped, the
// conversion stops at the first character that cannot continue the number;
// a blank field is 0.
double dbase_number(const char* text, std::size_t width);

std::string double_key(double value);        // 8 bytes, least significant first
double key_double(const std::string& key);   // the first 8 bytes, zeros past the end
