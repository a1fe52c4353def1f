/*
 * Builds a sheet's rows from cells that a format reader hands over in order: cell() for each cell
 * of the current row, then end_row() for the row. The first kept row that passes the header test
 * fixes the width, and later rows are cut or padded to it. Hidden rows and hidden columns are
 * dropped and reported in SheetReading, along with empty rows and cells past the headings. Limits
 * on columns, rows, cells and text stop the reading, with reason_ set. Small helpers parse counts
 * and numbers and write column letters.
 */
#include "formats/sheet_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "base/text.h"

namespace {
std::string too_much_text() { return "the sheet holds more than " + std::to_string(max_sheet_text >> 20) + " MiB of text"; }
}  // namespace

void LeftOut::add(std::int64_t number, std::int64_t repeat) {
    // Only the first `kept` numbers are listed, but count takes them all: add(5, 3) lists 5, 6 and
    // 7 and adds 3.
    for (std::int64_t r = 0; r < repeat && first.size() < kept; ++r) first.push_back(number + r);
    count += repeat;
}

void SheetRows::hide_columns(std::int64_t first, std::int64_t last) {
    constexpr std::size_t max_runs = 1024;
    // At most 1024 runs are kept. Runs past that, and inverted runs, are ignored.
    if (hidden_columns_.size() < max_runs && first >= 1 && first <= last) hidden_columns_.push_back({first, last});
}

bool SheetRows::hidden_column(std::int64_t column) const {
    for (const auto& [first, last] : hidden_columns_) {
        if (column >= first && column <= last) return true;
    }
    return false;
}

bool SheetRows::refuse(std::string why) {
    reason_ = std::move(why);
    return false;
}

bool SheetRows::cell(std::int64_t column, std::string text, std::int64_t repeat, std::string value) {
    // An empty cell changes nothing, so an earlier value in its column stays.
    if (text.empty()) return true;
    // For example, column 3 with repeat 4 spans 3 to 6. With width_ 5, column 6 is reported as
    // unheaded and the span is cut to 5. A cell starting past the width leaves last below column.
    std::int64_t last = column + repeat - 1;
    if (last > max_sheet_columns) return refuse("a cell past column XFD (" + std::to_string(max_sheet_columns) + "), the last a sheet has");
    if (width_ > 0 && last > static_cast<std::int64_t>(width_)) {
        if (!trim(text).empty()) note_unheaded(std::max<std::int64_t>(column, static_cast<std::int64_t>(width_) + 1));
        last = static_cast<std::int64_t>(width_);
    }
    if (last < column) return true;  // under no heading
    if (row_.size() < static_cast<std::size_t>(last)) row_.resize(static_cast<std::size_t>(last));
    if (!value.empty() && values_.size() < static_cast<std::size_t>(last)) values_.resize(static_cast<std::size_t>(last));
    for (std::int64_t c = column; c <= last; ++c) {
        if (!hidden_columns_.empty() && hidden_column(c)) {  // a teacher hides a column of notes or answers
            // Each hidden column is reported once, and only for non-blank text.
            if (reading_ && !trim(text).empty() && hidden_told_.insert(c).second) reading_->hidden_columns.add(c);
            row_[static_cast<std::size_t>(c - 1)].clear();
            continue;
        }
        // The text is counted once for each column it is copied into.
        text_ += text.size() + value.size();
        if (text_ > max_sheet_text) return refuse(too_much_text());
        row_[static_cast<std::size_t>(c - 1)] = text;
        if (!value.empty()) values_[static_cast<std::size_t>(c - 1)] = value;
    }
    return true;
}

void SheetRows::note_unheaded(std::int64_t column) {
    if (!reading_) return;
    std::vector<std::int64_t>& list = reading_->unheaded;
    if (std::find(list.begin(), list.end(), column) == list.end() && list.size() < LeftOut::kept) list.push_back(column);
}

bool SheetRows::end_row(std::int64_t row, std::int64_t repeat, bool hidden) {
    // Moves the row out, then clears it, so the next row starts empty.
    std::vector<std::string> fields = std::move(row_), values = std::move(values_);
    row_.clear();
    values_.clear();
    bool blank = true;
    for (const std::string& f : fields) blank = blank && trim(f).empty();
    // Blank rows are dropped before the limit check and do not move last_text_row_.
    if (blank) return true;  // nothing in it, however often repeated
    if (row + repeat - 1 > max_sheet_rows) return refuse("a row past row " + std::to_string(max_sheet_rows) + ", the last a sheet has");
    // The rows between two with text below the header row are empty, written
    // blank or not at all; those past the last are not told.
    if (reading_ && width_ > 0 && row > last_text_row_ + 1) reading_->empty.add(last_text_row_ + 1, row - last_text_row_ - 1);
    last_text_row_ = row + repeat - 1;
    if (hidden) {  // a teacher hides what the class is not to be asked
        if (reading_) reading_->hidden.add(row, repeat);
        return true;
    }
    HeaderTest header = reading_ ? reading_->header : nullptr;
    // With no header test, the first kept non-blank row sets the width. Otherwise the first row
    // the test accepts sets it, or any row once max_title_rows rows are kept. Title rows before
    // that stay in rows_ at their own widths.
    if (width_ == 0 && (!header || header(fields) || rows_.size() >= max_title_rows)) width_ = fields.size();
    if (width_ > 0) fields.resize(width_);
    if (!values.empty()) values.resize(fields.size());
    std::size_t width = fields.size();
    for (std::int64_t r = 0; r < repeat; ++r) {
        cells_ += width;
        if (cells_ > max_sheet_cells) return refuse("the sheet has more than " + std::to_string(max_sheet_cells) + " cells under its headings");
        // The first copy's bytes were counted in cell(), so only repeats add here.
        if (r > 0) {
            for (const std::string& f : fields) text_ += f.size();
            for (const std::string& v : values) text_ += v.size();
            if (text_ > max_sheet_text) return refuse(too_much_text());
        }
        rows_.push_back({static_cast<int>(row + r), fields, values});
    }
    return true;
}

std::string column_letters(std::size_t column) {
    std::string letters;
    // Column 0 is "A" and 25 is "Z". For 26, n is 27, giving 'A'; then n is 1, giving 'A' again,
    // so the result is "AA".
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string cell_line_ends(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\r\n" becomes "\n" by dropping the '\r', and a lone '\r' becomes "\n".
        if (text[i] != '\r') out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n') out += '\n';
    }
    return out;
}

std::string number_text(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse to a finite number, otherwise the result is empty.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return {};
    char out[64];
    // Whole numbers below 1e15 are written without a fraction: "3.0" gives "3" and "1e3" gives
    // "1000". Other numbers get up to 15 significant digits.
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<std::int64_t>(value));
    auto [last, failed] = std::to_chars(out, out + sizeof out, value, std::chars_format::general, 15);
    return failed == std::errc() ? std::string(out, last) : std::string(text);
}

std::int64_t bounded_count(const char* text, std::int64_t bound) {
    // -1 for a null or empty text, or for any non-digit.
    if (!text || !*text) return -1;
    std::int64_t n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        // The count saturates at bound + 1, so a long run of digits cannot overflow: "99999" with
        // bound 100 gives 101.
        n = std::min(n * 10 + (*p - '0'), bound + 1);
    }
    return n;
}
