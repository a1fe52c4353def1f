// An .ods workbook: content.xml holds every sheet as a table:table in order,
// its rows and cells with the number of times each is repeated (how
// LibreOffice writes a run of alike rows or cells, and the empty ones to the
// sheet's end), merged cells' hidden parts as covered cells, and a cell's text
// as paragraphs.
#include <cstdint>

#include "formats/sheet_rows.h"
#include "formats/workbook_sheets.h"
#include "formats/xml_stream.h"

namespace {
// Only the first 1000 sheet names are kept; later ones are still read or skipped but not listed
// when the wanted sheet is missing.
constexpr std::size_t max_names = 1000;  // of sheets, kept to say which there are

// Follows content.xml element by element: it picks one table as the sheet, and within it passes
// each row's cells and each row's end to SheetRows, which builds the rows.
class ContentReader : public XmlHandler {
public:
    // wanted_ is kept as a reference, so the sheet name passed in must outlive the reader, as it
    // does in read_ods_sheet.
    ContentReader(const std::string& wanted, std::vector<CsvRow>& rows, SheetReading* reading) : wanted_(wanted), rows_(rows, reading) {}
    std::vector<std::string> names;
    bool found = false;

    // depth_ is raised for every element, even ignored ones, so that it stays balanced with end().
    // The cell and paragraph depths are compared against it.
    bool start(std::string_view name, const char** attributes) override {
        ++depth_;
        if (name == "table") return start_table(attributes);
        if (!reading_ || inner_tables_ > 0) return true;
        if (name == "table-column") {
            // bounded_count gives -1 for a missing or non-numeric count, which max turns into 1.
            // For example, repeated="3" at next_column_ 2 with visibility="collapse" hides columns
            // 2 to 4.
            std::int64_t repeat = std::max<std::int64_t>(1, bounded_count(xml_attribute(attributes, "number-columns-repeated"), max_sheet_columns));
            const char* visibility = xml_attribute(attributes, "visibility");
            if (visibility && std::string_view(visibility) != "visible") rows_.hide_columns(next_column_, next_column_ + repeat - 1);
            // The column is capped at one past the last column, so a long repeated run cannot push
            // it further.
            next_column_ = std::min(next_column_ + repeat, max_sheet_columns + 1);
            return true;
        }
        if (name == "table-row") {
            row_repeat_ = std::max<std::int64_t>(1, bounded_count(xml_attribute(attributes, "number-rows-repeated"), max_sheet_rows));
            const char* visibility = xml_attribute(attributes, "visibility");  // "collapse" hidden, "filter" filtered out
            hidden_row_ = visibility && std::string_view(visibility) != "visible";
            // Cells are numbered from column 1 again in each row; row_ itself moves on only at the
            // row's end.
            column_ = 1;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            start_cell(attributes, name == "covered-table-cell");
        } else if (cell_depth_ > 0) {
            return start_in_cell(name, attributes);
        }
        return true;
    }
    bool end(std::string_view name) override {
        --depth_;
        if (name == "table") return end_table();
        if (!reading_ || inner_tables_ > 0) return true;
        if (name == "table-row") {
            // The row number advances by the whole repeat even when SheetRows drops the row as
            // blank, so the rows after it keep their sheet numbers.
            bool ok = rows_.end_row(row_, row_repeat_, hidden_row_);
            row_ = std::min(row_ + row_repeat_, max_sheet_rows + 1);
            return ok || refuse(rows_.reason());
        }
        if (name == "table-cell" || name == "covered-table-cell") return end_cell();
        // Once depth falls below the paragraph's own depth, the paragraph has closed, and later
        // text in the cell is no longer taken.
        if (depth_ < paragraph_depth_) paragraph_depth_ = 0;
        return true;
    }
    // Text outside a cell paragraph is ignored.
    bool text(std::string_view piece) override { return paragraph_depth_ == 0 || add(piece); }

private:
    // Keeps the reason and returns false, which start, end and text pass back to the XML reader.
    bool refuse(std::string why) {
        reason = std::move(why);
        return false;
    }
    // The first table met outside a sheet is a sheet. ++sheets_ == 1 tells wanted_sheet whether it
    // is the first. Once a sheet is found, no later one is read.
    bool start_table(const char** attributes) {
        if (in_sheet_) {
            ++inner_tables_;  // a table inside a cell is no sheet
            return true;
        }
        in_sheet_ = true;
        const char* attribute = xml_attribute(attributes, "name");
        std::string name = attribute ? attribute : "";
        reading_ = !found && wanted_sheet(name, wanted_, ++sheets_ == 1);
        if (names.size() < max_names) names.push_back(std::move(name));
        found = found || reading_;
        return true;
    }
    bool end_table() {
        if (inner_tables_ > 0) {
            --inner_tables_;
        } else {
            in_sheet_ = false;
            reading_ = false;
        }
        return true;
    }
    // For example, value-type="percentage" value="0.5" gives number_ "0.5" through number_text. A
    // string, a boolean or a missing value gives an empty number_.
    void start_cell(const char** attributes, bool covered) {
        column_repeat_ = std::max<std::int64_t>(1, bounded_count(xml_attribute(attributes, "number-columns-repeated"), max_sheet_columns));
        const char* type = xml_attribute(attributes, "value-type");
        const char* value = xml_attribute(attributes, "value");
        // A number is read as its cell shows it (3,14, 50 %), and kept as
        // stored too, so that a category shown as "1,0" is still 1.
        number_ = type && value && std::string_view(type) != "string" && std::string_view(type) != "boolean" ? number_text(value) : "";
        // Only p or h elements directly under this depth count as the cell's paragraphs.
        cell_depth_ = depth_;
        covered_ = covered;
        paragraphs_ = 0;
        text_.clear();
    }
    bool start_in_cell(std::string_view name, const char** attributes) {
        if (depth_ == cell_depth_ + 1 && (name == "p" || name == "h")) {
            paragraph_depth_ = depth_;
            // A paragraph after the first starts a new line, so the paragraphs "a" and "b" read
            // "a\nb".
            return paragraphs_++ == 0 || add("\n");
        }
        if (paragraph_depth_ == 0) return true;  // a comment's or a picture's text is not the cell's
        if (name == "s") {
            // A missing c counts as one space. The count is capped just past the cell limit, so
            // add refuses it instead of building a huge string.
            std::int64_t count = std::max<std::int64_t>(1, bounded_count(xml_attribute(attributes, "c"), max_cell_bytes));
            return add(std::string(static_cast<std::size_t>(std::min<std::int64_t>(count, max_cell_bytes + 1)), ' '));
        }
        if (name == "tab") return add("\t");
        if (name == "line-break") return add("\n");
        return true;
    }
    bool add(std::string_view piece) {
        text_ += piece;
        // The limit is told in KiB: max_cell_bytes >> 10.
        return text_.size() <= max_cell_bytes || refuse("a cell holds more than " + std::to_string(max_cell_bytes >> 10) + " KiB of text");
    }
    bool end_cell() {
        cell_depth_ = paragraph_depth_ = 0;
        // A covered cell adds no text and no value, but it still moves the column on by its
        // repeat.
        std::string text = covered_ ? "" : cell_line_ends(text_);
        if (text.empty() && !covered_) text = number_;  // a number written without its shown text
        // SheetRows ignores empty text, so an empty or covered cell only moves the column.
        bool ok = rows_.cell(column_, std::move(text), column_repeat_, covered_ ? "" : number_);
        column_ = std::min(column_ + column_repeat_, max_sheet_columns + 1);
        return ok || refuse(rows_.reason());
    }

    const std::string& wanted_;
    SheetRows rows_;
    // Depths are element nesting levels, with 0 meaning "not in a cell" or "not in a paragraph".
    // Rows and columns count from 1.
    int depth_ = 0, inner_tables_ = 0, cell_depth_ = 0, paragraph_depth_ = 0;
    bool in_sheet_ = false, reading_ = false, covered_ = false, hidden_row_ = false;
    std::int64_t row_ = 1, row_repeat_ = 1, column_ = 1, column_repeat_ = 1, next_column_ = 1;
    int paragraphs_ = 0;
    std::size_t sheets_ = 0;
    std::string number_, text_;
};
}  // namespace

bool read_ods_sheet(const ZipReader& archive, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading) {
    ContentReader content(sheet, rows, reading);
    if (!read_xml_part(archive, "content.xml", content, reason)) return false;
    // When no table matched, the reason is built from the names gathered.
    if (content.found) return true;
    reason = no_such_sheet(content.names, sheet);
    return false;
}
