// A sheet's cells gathered into rows as the CSV reader gives them, with every
// size a hostile workbook could claim bounded: the rows and columns a sheet
// may have, the cells kept and the text they hold.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv.h"

// A sheet's size as Excel and LibreOffice have it (column XFD, row 1048576).
constexpr std::int64_t max_sheet_rows = 1048576;
constexpr std::int64_t max_sheet_columns = 16384;
// Far more than any set of questions; they bound the memory a sheet takes.
constexpr std::size_t max_sheet_cells = std::size_t{1} << 20;
constexpr std::size_t max_sheet_text = std::size_t{64} << 20;
// A cell holds at most 32767 characters in either program: 3 bytes each in UTF-8.
constexpr std::size_t max_cell_bytes = std::size_t{128} << 10;

// Whether a row names the columns a reader wants: the header row.
using HeaderTest = bool (*)(const std::vector<std::string>& fields);
// Rows above the header row (a sheet's title, its instructions) looked at
// before the first row that holds anything is taken for the header row.
constexpr std::size_t max_title_rows = 20;

// Rows or columns (from 1) left out: the first few, to name, and how many.
struct LeftOut {
    std::vector<std::int64_t> first;
    std::int64_t count = 0;
    static constexpr std::size_t kept = 5;
    void add(std::int64_t number, std::int64_t repeat = 1);
};

// What a reader of a sheet is asked, and what it tells of the rows and columns it left out.
struct SheetReading {
    HeaderTest header = nullptr;              // the test of the header row; the first row when none
    LeftOut hidden;                           // hidden rows with text
    LeftOut hidden_columns;                   // hidden columns with text
    LeftOut empty;                            // empty rows between rows with text
    std::vector<std::int64_t> unheaded;       // the first few columns (from 1) past the header row's with text, left out
};

// The rows a reader finds, from the first that holds anything: each row from
// the header row on as wide as the header row, cells beyond it (under no
// heading) left out, and rows of blanks alone skipped, as are rows hidden in
// the sheet. The header row is the first that reading's header test says
// names the columns, within the first max_title_rows, else the first; rows
// above it are kept as they are. A row's line is its number in the sheet.
class SheetRows {
public:
    explicit SheetRows(std::vector<CsvRow>& rows, SheetReading* reading = nullptr) : rows_(rows), reading_(reading) {}
    // The cell at column (from 1) of the row being read, and repeat - 1 copies
    // to its right; value is a number as stored where text shows it by a
    // format. False, with reason(), past a bound.
    bool cell(std::int64_t column, std::string text, std::int64_t repeat = 1, std::string value = {});
    // The row being read is number row (from 1), followed by repeat - 1 copies;
    // hidden when the sheet hides it.
    bool end_row(std::int64_t row, std::int64_t repeat = 1, bool hidden = false);
    // Columns first to last (from 1) are hidden in the sheet: their cells are
    // left out. Told before the rows; past a bound of runs, the rest are read.
    void hide_columns(std::int64_t first, std::int64_t last);
    const std::string& reason() const { return reason_; }

private:
    bool refuse(std::string why);
    void note_unheaded(std::int64_t column);  // a cell with text past the header row's last column
    bool hidden_column(std::int64_t column) const;
    std::vector<CsvRow>& rows_;
    SheetReading* reading_;
    std::vector<std::pair<std::int64_t, std::int64_t>> hidden_columns_;  // runs, in order
    std::set<std::int64_t> hidden_told_;  // hidden columns with text, each told once
    std::int64_t last_text_row_ = 0;  // the last row with text read, hidden or not
    std::vector<std::string> row_;  // the row being read, up to its last cell that holds text
    std::vector<std::string> values_;  // its numbers as stored, as wide as row_ once one is
    std::size_t width_ = 0;        // the header row's, once it is read
    std::size_t cells_ = 0, text_ = 0;
    std::string reason_;
};

// A column's letters as a sheet names it: 0 is A, 26 is AA.
std::string column_letters(std::size_t column);

// A cell's text as it is kept: line ends as "\n" alone.
std::string cell_line_ends(std::string text);
// A number as a spreadsheet shows it by default: a whole one without a
// decimal point (1.0 as 1), others to 15 significant digits; empty when
// text is no number.
std::string number_text(std::string_view text);
// A whole number written in ASCII digits, read up to a bound (past it, bound + 1); -1 when it is none.
std::int64_t bounded_count(const char* text, std::int64_t bound);
