// Comma-separated values as RFC 4180 has them: fields in double quotes may hold
// commas, line breaks and doubled quotes; lines end in CRLF or LF. Spreadsheets
// set to a language whose decimal mark is a comma separate fields with
// semicolons instead, and some programs with tabs: the header row tells which.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CsvRow {
    int line = 0;  // the line of the file on which the row starts, from 1
    std::vector<std::string> fields;
    // A workbook's numbers as stored, where a field is one shown by its
    // format ("1,0" stored as 1); empty otherwise, and for CSV.
    std::vector<std::string> values = {};
};

struct CsvError {
    int line = 0;
    std::string text;
};

// The separator of the header row (the first line that is not empty): the one
// of comma, semicolon and tab it holds most often outside quotes, a comma when
// it holds none.
char csv_separator(std::string_view text);

// Splits the whole text into rows, fields separated as the header row's are.
// Empty lines are skipped; a UTF-8 byte order mark at the start is dropped.
// Quoted line breaks come back as "\n".
bool parse_csv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error);

// One row of output, with a CRLF at the end; fields are quoted when they need it.
std::string csv_line(const std::vector<std::string>& fields);
