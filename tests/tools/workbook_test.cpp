// Workbooks read into rows: the cells as Excel and LibreOffice write them,
// the kinds quizmake refuses, and files built to make a reader spend without
// bound. Every workbook here is built in the test with quizmake's own zip writer.
#include <gtest/gtest.h>

#include "commands/template.h"
#include "formats/csv.h"
#include "formats/number_format.h"
#include "formats/sources.h"
#include "formats/workbook.h"
#include "formats/zip_archive.h"
#include "quizmake_fixture.h"

namespace {
using Rows = std::vector<std::pair<int, std::vector<std::string>>>;

// Wraps quizmake's zip writer for every builder below. If the writer refuses the entries,
// EXPECT_TRUE marks the calling test failed and prints the writer's reason. The bytes are still
// returned as the writer left them, so the test carries on instead of stopping inside a helper.
std::string zip_of(const std::vector<ZipEntry>& entries) {
    std::string bytes, reason;
    EXPECT_TRUE(zip_bytes(entries, bytes, reason)) << reason;
    return bytes;
}

// The main spreadsheet namespace is the default and the relationships namespace goes under the r
// prefix. Every built root element carries both, because each sheet element written into
// workbook.xml uses an r:id attribute.
const std::string main_ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
// This relationship type marks each target in workbook.xml.rels as a worksheet. The shared strings
// and styles relationships below carry their own types instead.
const std::string sheet_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

// An .xlsx without the package's own relationships, as the oldest writers
// leave it: the workbook is found at its usual name. sheets names each sheet
// "N" for the part xl/worksheets/sheetN.xml.
// styles, when given, is styles.xml's content, and language docProps/core.xml's language.
std::string xlsx_of(const std::vector<std::pair<std::string, std::string>>& sheets, const std::string& shared = "", const std::string& styles = "",
                    const std::string& language = "") {
    std::string names, rels;
    // The content types part holds a single Override that names the main workbook content type and
    // gives no part name. The workbook is still found because xl/workbook.xml sits at its usual
    // name.
    std::vector<ZipEntry> parts{{"[Content_Types].xml", "<Types><Override ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"}};
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Sheet numbers start at 1, so the sheet at index i is sheetId i+1, relationship rId(i+1)
        // and part sheet(i+1).xml. With two sheets, the second becomes rId2 and
        // xl/worksheets/sheet2.xml.
        std::string n = std::to_string(i + 1);
        names += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // Sheet targets are absolute package paths that begin with "/". The shared strings and
        // styles targets added below are relative to xl/, so one built workbook carries both forms
        // of target.
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + sheet_type + "\" Target=\"/xl/worksheets/sheet" + n + ".xml\"/>";
        // A sheet's <cols>, when it starts with them, go before its rows.
        const std::string& data = sheets[i].second;
        // rfind from position 0 only tests whether data starts with "<cols>". If it does, cols is
        // the offset just past the seven characters of "</cols>", which puts the block before
        // <sheetData>. Otherwise cols is 0 and all of data goes inside <sheetData>. For example,
        // "<cols>X</cols><row/>" gives cols 14, the prefix "<cols>X</cols>" and "<row/>" as the
        // sheet data.
        std::size_t cols = data.rfind("<cols>", 0) == 0 ? data.find("</cols>") + 7 : 0;
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         "<worksheet " + main_ns + ">" + data.substr(0, cols) + "<sheetData>" + data.substr(cols) + "</sheetData></worksheet>"});
    }
    // Shared strings, styles and core properties become parts only when the caller passes text for
    // them. Most workbooks in these tests therefore have none of the three.
    if (!shared.empty()) {
        rels += "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", "<sst " + main_ns + ">" + shared + "</sst>"});
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", "<styleSheet " + main_ns + ">" + styles + "</styleSheet>"});
    }
    // docProps/core.xml gets no relationship in any rels file. The number format test still sees
    // its dc:language change the decimal separator, so the reader finds the part by name.
    if (!language.empty()) {
        parts.push_back({"docProps/core.xml", "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                                              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:language>" + language + "</dc:language></cp:coreProperties>"});
    }
    // Sheets are listed in the order the caller gave them, each with its name, sheetId and r:id.
    // That order makes the first pair the sheet read when no sheet is named.
    parts.push_back({"xl/workbook.xml", "<workbook " + main_ns + "><sheets>" + names + "</sheets></workbook>"});
    // rels now holds one relationship per sheet, plus the shared strings and styles relationships
    // when those parts were added.
    parts.push_back({"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels + "</Relationships>"});
    return zip_of(parts);
}

// Builds a workbook with one sheet named Sheet1 and no shared strings, styles or language.
std::string xlsx_sheet(const std::string& sheet_data) { return xlsx_of({{"Sheet1", sheet_data}}); }

// These are the office, table and text prefixes that every content.xml built here uses, including
// the cells written by cell and row.
const std::string ods_ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";

// The mimetype entry comes first, where OpenDocument packages put it. The manifest defaults to an
// empty element; the password case passes one that holds encryption-data instead.
std::string ods_content(const std::string& tables, const std::string& manifest = "<manifest/>") {
    return zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                   {"META-INF/manifest.xml", manifest},
                   {"content.xml", "<office:document-content " + ods_ns + "><office:body><office:spreadsheet>" + tables +
                                       "</office:spreadsheet></office:body></office:document-content>"}});
}
// Wraps the given rows in a single table, named Sheet1 unless the caller gives another name.
std::string ods_table(const std::string& rows, const std::string& name = "Sheet1") {
    return ods_content("<table:table table:name=\"" + name + "\">" + rows + "</table:table>");
}
// Builds a string-typed cell with one paragraph. text is inserted without escaping, so callers can
// pass markup such as <text:span> or <text:tab/>.
std::string cell(const std::string& text) { return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>"; }
std::string row(const std::string& cells) { return "<table:table-row>" + cells + "</table:table-row>"; }

// Reads one sheet (an empty name means the first) and pairs each row's line number with its
// fields. When reading fails, out stays empty and only reason says why, so tests compare against
// Rows{} and check reason on its own.
Rows read_rows(const std::string& bytes, const std::string& sheet, std::string& reason) {
    std::vector<CsvRow> rows;
    Rows out;
    if (read_workbook_rows(bytes, sheet, rows, reason)) {
        for (const CsvRow& r : rows) out.push_back({r.line, r.fields});
    }
    return out;
}

// The rows of a workbook's first sheet, and what its reader tells of those it left out.
SheetReading read_telling(const std::string& bytes, std::vector<CsvRow>& rows) {
    std::string reason;
    SheetReading reading;
    // Uses EXPECT rather than ASSERT because the helper returns a value. A failed read marks the
    // test failed and returns reading with whatever the reader filled in.
    EXPECT_TRUE(read_workbook_rows(bytes, "", rows, reason, &reading)) << reason;
    return reading;
}

// Sets the sizes an archive's headers claim for the part (local header and
// central directory alike), the data left as it is.
std::string claiming(std::string bytes, const std::string& part, std::uint32_t size) {
    // put writes size at offset at as four little-endian bytes, low byte first: 100 becomes the
    // bytes 100, 0, 0, 0.
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    // Finds every "PK" and steps one byte past it, then keeps only ZIP local file headers and
    // central directory headers whose file name matches part. In a local header the name starts at
    // byte 30 and the uncompressed size at 22; in a central directory header they are at 46 and
    // 24. Compressed data is left untouched, so the headers then claim a size the data does not
    // have.
    for (std::size_t at = 0; (at = bytes.find("PK", at)) != std::string::npos; ++at) {
        if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, part.size(), part) == 0) put(at + 22);
        if (bytes.compare(at, 4, "PK\x01\x02") == 0 && bytes.compare(at + 46, part.size(), part) == 0) put(at + 24);
    }
    return bytes;
}
}  // namespace

TEST(WorkbookRows, ReadCellsAsExcelWritesThem) {
    // Shared strings plain, in rich-text runs with a phonetic reading left out, and with Excel's escapes.
    const std::string shared =
        "<si><t>category</t></si><si><t>question</t></si>"
        "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">Bold </t></r><r><t>and plain</t></r><rPh><t>READING</t></rPh></si>"
        "<si><t>two_x000D_\nlines</t></si><si><t>a_x005F_x0041_</t></si>";
    const std::string sheet =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        // Numbers as stored (1.0 is 1), an inline string in runs, a boolean, and a gap at row 3.
        "<row r=\"2\"><c r=\"A2\"><v>1.0</v></c><c r=\"B2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>2.5000000000000004</v></c><c r=\"B4\" t=\"s\"><v>2</v></c></row>"
        // Cells without a reference follow the one before; one under no heading is left out.
        "<row><c t=\"b\"><v>1</v></c><c t=\"s\"><v>3</v></c><c t=\"str\"><v>beyond</v></c></row>"
        // The covered part of a merged cell is simply absent: the row is as wide as the header row.
        "<row r=\"7\"><c r=\"B7\" t=\"s\"><v>4</v></c></row>"
        "<row r=\"8\"><c r=\"A8\"><v>  </v></c></row>";
    std::string reason;
    // An empty sheet name reads the first sheet. The shared strings are passed so that cells of
    // type s resolve to them by index from 0.
    Rows rows = read_rows(xlsx_of({{"Sheet1", sheet}}, shared), "", reason);
    EXPECT_EQ(reason, "");
    // Traced: the header row has two columns. Row 2's "1.0" reads as "1". Row 3 is absent and gets
    // no entry, but row 4 keeps its number. 2.5000000000000004 shows as 2.5. The unreferenced row
    // after row 4 becomes row 5: its boolean 1 is TRUE and its third cell "beyond" is dropped. Row
    // 7 fills A with "". Row 8 holds only spaces and is not returned.
    EXPECT_EQ(rows, (Rows{{1, {"category", "question"}},
                          {2, {"1", "inline"}},
                          {4, {"2.5", "Bold and plain"}},
                          {5, {"TRUE", "two\nlines"}},
                          {7, {"", "a_x0041_"}}}));
}

TEST(WorkbookRows, ReadCellsAsLibreOfficeWritesThem) {
    const std::string rows =
        // A run of empty cells to the sheet's last column, as LibreOffice ends every row.
        row(cell("category") + cell("question") + cell("a") + "<table:table-cell table:number-columns-repeated=\"16381\"/>") +
        // A number as its cell shows it; two paragraphs; spaces and a comment.
        row("<table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>1.0</text:p></table:table-cell>"
            "<table:table-cell office:value-type=\"string\"><text:p>first</text:p><text:p>second<text:s text:c=\"3\"/>end</text:p>"
            "<office:annotation><text:p>a note</text:p></office:annotation></table:table-cell>" +
            cell("<text:span>span</text:span><text:tab/>x")) +
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>" +
        // Alike cells and rows as one repeated; a merged cell's covered part is empty.
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\"><text:p>same</text:p></table:table-cell>"
        "<table:covered-table-cell office:value-type=\"string\"><text:p>hidden</text:p></table:covered-table-cell></table:table-row>" +
        // A table inside a cell is no sheet and no row of this one.
        row(cell("last") + "<table:table-cell><table:table table:name=\"inner\">" + row(cell("no")) + "</table:table></table:table-cell>") +
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>";
    std::string reason;
    Rows got = read_rows(ods_table(rows), "", reason);
    EXPECT_EQ(reason, "");
    // Traced: the header is three cells wide despite the 16381 empty cells after it, so every row
    // has three fields. Row 2 keeps the shown "1.0", not the value 1; its two paragraphs are
    // joined by a newline, text:s with c 3 becomes three spaces, the annotation is dropped and the
    // tab becomes \t. Rows 3 and 4 are empty and absent. One repeated row gives rows 5 and 6, each
    // with "same" twice and an empty covered cell although it holds "hidden". The inner table
    // gives no row and no text.
    EXPECT_EQ(got, (Rows{{1, {"category", "question", "a"}},
                         {2, {"1.0", "first\nsecond   end", "span\tx"}},
                         {5, {"same", "same", ""}},
                         {6, {"same", "same", ""}},
                         {7, {"last", "", ""}}}));
}

// Rows a teacher hid (Excel's hidden rows, LibreOffice's collapsed or
// filtered ones) are left out and told by their numbers, as are cells past
// the header row's last column.
TEST(NumberFormat, ShowsANumberAsItsFormatDoes) {
    // Each case pairs a stored value and a format code with a decimal separator and the exact text
    // expected. An empty code reads like General, and "abc" is no number, so it shows as empty.
    struct Case {
        const char* value;
        std::string code;
        char decimal;
        const char* shown;
    } cases[] = {
        {"33970", "d\\.m\\.yyyy", '.', "1.1.1993"},
        {"33970", "dd/mm/yy", '.', "01/01/93"},
        {"33970", builtin_number_format(14), '.', "1/1/1993"},
        {"33970", "dddd d. mmm", '.', "Friday 1. Jan"},
        {"33970.75", "d mmmm yyyy h:mm AM/PM", '.', "1 January 1993 6:00 PM"},
        {"60", "d.m.yyyy", '.', "29.2.1900"},  // the leap day Excel counts and 1900 never had
        {"61", "d.m.yyyy", '.', "1.3.1900"},
        {"1.5", "[h]:mm", '.', "36:00"},
        {"0.000694444444444444", "mm:ss", '.', "01:00"},  // m before s is a minute
        {"0.5", "0\\ %", ',', "50 %"},
        {"0.125", builtin_number_format(10), '.', "12.50%"},
        {"0.125", "0.00%", ',', "12,50%"},
        {"3.14", "General", ',', "3,14"},
        {"3.14", "", '.', "3.14"},
        {"1234.5", builtin_number_format(4), '.', "1,234.50"},
        {"1234.5", "#,##0.00", ',', "1\u00A0234,50"},
        {"12.5", "0.00\" K\u010D\"", ',', "12,50 K\u010D"},
        {"0.5", "#.##", '.', ".5"},
        {"-2", "0.0;(0.0)", '.', "(2.0)"},
        {"-2", "[Red]0.0", '.', "-2.0"},
        {"100000", "0.00E+00", '.', "100000"},  // an exponent is drawn in the general form
        {"5", "@", '.', "5"},
        {"abc", "0%", '.', ""},
    };
    // Worked numbers from the cases: serial 33970 is 1 January 1993, and its .75 is 18:00, drawn
    // as 6:00 PM. Serial 60 is 29 February 1900 and 61 is 1 March. With [h], 1.5 days is 36:00,
    // and 0.000694444 of a day is 1/1440, one minute. With ',' the group separator becomes a
    // no-break space. A second section takes negatives without their minus, while [Red] shows the
    // plain -2.0.
    for (const Case& c : cases) EXPECT_EQ(formatted_number(c.value, c.code, c.decimal), c.shown) << c.value << " as " << c.code;
}

TEST(WorkbookRows, ReadNumbersAsTheCellShowsThemAndKeepTheirValue) {
    // A Czech workbook: its own formats by number, cell styles naming them, a
    // number without a style in the general form with the decimal comma.
    const std::string styles = "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"d\\.m\\.yyyy\"/>"
                               "<numFmt numFmtId=\"165\" formatCode=\"0\\ %\"/><numFmt numFmtId=\"166\" formatCode=\"0.0\"/>"
                               "<numFmt numFmtId=\"167\" formatCode=\"[$-405]0.00\"/><numFmt numFmtId=\"168\" formatCode=\"[$-en-US]0.00\"/></numFmts>"
                               "<cellStyleXfs><xf numFmtId=\"164\"/></cellStyleXfs>"
                               "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"9\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/></cellXfs>";
    // A1 and H1 make the header eight columns wide. The s attribute indexes cellXfs from 0: s 3 is
    // format 166 (0.0), s 1 is 164 (the date), s 2 is 165, s 4 is built-in 9 (25%), s 5 is 167
    // with [$-405], and s 6 is 168 with [$-en-US]. s 99 is past the seven xfs and falls back to
    // the general form, as does the cell with no s. The cellStyleXfs entry 164 does not turn the
    // unstyled 3.14 into a date.
    const std::string sheet = "<row><c t=\"inlineStr\"><is><t>category</t></is></c><c r=\"H1\" t=\"inlineStr\"><is><t>last</t></is></c></row>"
                              "<row><c s=\"3\"><v>1</v></c><c s=\"1\"><v>33970</v></c><c s=\"2\"><v>0.5</v></c><c><v>3.14</v></c>"
                              "<c s=\"4\"><v>0.25</v></c><c s=\"99\"><v>2.5</v></c><c s=\"5\"><v>3.14</v></c><c s=\"6\"><v>3.14</v></c></row>";
    // Only the language changes between the two passes. The general form and formats without their
    // own locale follow it, giving a comma for cs-CZ and a point for en-GB. [$-405] keeps a comma
    // and [$-en-US] a point in both passes.
    for (const auto& [language, shown] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             // A format's own locale ([$-405] Czech) before the workbook's language.
             {"cs-CZ", {"1,0", "1.1.1993", "50 %", "3,14", "25%", "2,5", "3,14", "3.14"}},
             {"en-GB", {"1.0", "1.1.1993", "50 %", "3.14", "25%", "2.5", "3,14", "3.14"}}}) {
        std::vector<CsvRow> rows;
        std::string reason;
        // The empty second argument means no shared strings part; the language reaches the reader
        // only through docProps/core.xml.
        ASSERT_TRUE(read_workbook_rows(xlsx_of({{"Sheet1", sheet}}, "", styles, language), "", rows, reason)) << reason;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].fields, shown) << language;
        // Numbers kept as stored, so a category shown as "1,0" is still 1.
        EXPECT_EQ(rows[1].values, (std::vector<std::string>{"1", "33970", "0.5", "3.14", "0.25", "2.5", "3.14", "3.14"})) << language;
    }
}

TEST(WorkbookRows, LeaveOutHiddenRowsAndCellsUnderNoHeadingAndTellThem) {
    // hidden="1" and hidden="true" hide rows 2 and 4, and hidden="0" leaves row 3 shown. D3 lies
    // past the one-column header, so column 4 is reported as unheaded.
    const std::string xlsx = xlsx_sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>h</v></c></row>"
                                        "<row r=\"2\" hidden=\"1\"><c r=\"A2\" t=\"str\"><v>secret</v></c></row>"
                                        "<row r=\"3\" hidden=\"0\"><c r=\"A3\" t=\"str\"><v>shown</v></c><c r=\"D3\" t=\"str\"><v>aside</v></c></row>"
                                        "<row r=\"4\" hidden=\"true\"><c r=\"A4\" t=\"str\"><v>secret</v></c></row>");
    // LibreOffice marks row 2 as collapse. Row 3 is shown, and the filter row repeated seven times
    // covers rows 4 to 10.
    const std::string ods = ods_table(row(cell("h")) + "<table:table-row table:visibility=\"collapse\">" + cell("secret") + "</table:table-row>" +
                                      row(cell("shown")) + "<table:table-row table:visibility=\"filter\" table:number-rows-repeated=\"7\">" +
                                      cell("secret") + "</table:table-row>");
    const std::pair<std::string, std::vector<std::int64_t>> cases[] = {{xlsx, {2, 4}}, {ods, {2, 4, 5, 6, 7}}};
    for (const auto& [bytes, hidden] : cases) {
        std::vector<CsvRow> rows;
        SheetReading reading = read_telling(bytes, rows);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].line, 3);
        EXPECT_EQ(rows[1].fields[0], "shown");
        // For the .ods, eight rows are hidden (1 + 7) but first lists only 2, 4, 5, 6 and 7. The
        // three left over appear as "and 3 more" in the message below, while count keeps the full
        // total.
        EXPECT_EQ(reading.hidden.first, hidden);
        EXPECT_EQ(reading.hidden.count, bytes == xlsx ? 2 : 8);
        EXPECT_EQ(reading.unheaded, bytes == xlsx ? std::vector<std::int64_t>{4} : std::vector<std::int64_t>{});
    }
    // As an import tells it, before what it finds in the rows shown.
    TempDir dir;
    // Both workbooks are written to the same name, hidden.xlsx, and each pass replaces the file.
    // The reader goes by content, so the .ods is read as .ods.
    for (const auto& [bytes, said] : {std::pair{xlsx, "rows 2 and 4 are"}, std::pair{ods, "rows 2, 4, 5, 6, 7 and 3 more are"}}) {
        std::string path = dir.file("hidden.xlsx");
        ASSERT_TRUE(write_file(path, bytes));
        std::vector<SourceQuestion> out;
        std::vector<Problem> problems, notes;
        read_source_file(path, {}, out, problems, notes);
        // The hidden rows note comes before anything found in the shown rows, so it is notes[0].
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(describe(notes[0]), path + ": " + said + " hidden in the sheet: left out");
    }
}

TEST(WorkbookRows, LeaveOutHiddenColumnsAndTellEmptyRowsOnce) {
    // A sheet of questions with its column B (the teacher's notes) hidden and
    // rows 3 and 4 empty: absent in .xlsx, written blank in .ods. The empty
    // rows past the last are not told.
    const std::vector<std::vector<std::string>> texts{{"question", "note", "a", "b", "c", "d", "correct"},
                                                      {"Q1?", "secret", "w", "x", "y", "z", "A"},
                                                      {"Q2?", "secret", "w", "x", "y", "z", "B"}};
    // The .xlsx rows get r values 1, 2 and 5, leaving rows 3 and 4 absent. The .ods gets two blank
    // seven-cell rows just before its third text row (r == 2), which gives the same numbering.
    const int numbers[] = {1, 2, 5};
    // The block starts with <cols>, so xlsx_of moves it before <sheetData>. Its second col entry
    // hides column B.
    std::string xlsx_rows = "<cols><col min=\"1\" max=\"1\" width=\"20\"/><col min=\"2\" max=\"2\" hidden=\"1\"/></cols>", ods_rows;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        xlsx_rows += "<row r=\"" + std::to_string(numbers[r]) + "\">";
        std::string cells;
        for (const std::string& t : texts[r]) {
            xlsx_rows += "<c t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
            cells += cell(t);
        }
        xlsx_rows += "</row>";
        if (r == 2) ods_rows += "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"7\"/></table:table-row>";
        ods_rows += row(cells);
    }
    const std::string xlsx = xlsx_sheet(xlsx_rows);
    // In the .ods, the second column is collapse and 16382 more columns reach 16384. The final
    // empty run fills the rows after row 5 and produces no empty-row report.
    const std::string ods = ods_table("<table:table-column/><table:table-column table:visibility=\"collapse\"/>"
                                      "<table:table-column table:number-columns-repeated=\"16382\"/>" + ods_rows +
                                      "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>");
    TempDir dir;
    for (const std::string& bytes : {xlsx, ods}) {
        std::vector<CsvRow> rows;
        SheetReading reading = read_telling(bytes, rows);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2].line, 5);
        // The hidden column keeps its place as an empty field, so every column after it keeps its
        // position, and a question still lines up with its answers.
        EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"Q1?", "", "w", "x", "y", "z", "A"}));
        EXPECT_EQ(reading.hidden_columns.first, std::vector<std::int64_t>{2});
        EXPECT_EQ(reading.empty.first, (std::vector<std::int64_t>{3, 4}));
        EXPECT_EQ(reading.empty.count, 2);

        // The file has no extension, so either format can only be told by its bytes.
        std::string path = dir.file("book");
        ASSERT_TRUE(write_file(path, bytes));
        std::vector<SourceQuestion> out;
        std::vector<Problem> problems, notes;
        read_source_file(path, {}, out, problems, notes);
        // The two questions come from rows 2 and 5; the empty rows 3 and 4 are skipped, not
        // reported as problems.
        EXPECT_EQ(out.size(), 2u);
        std::vector<std::string> said;
        for (const Problem& n : notes) said.push_back(describe(n));
        // Told once each; the hidden column is not also a column without a heading.
        EXPECT_EQ(said, (std::vector<std::string>{path + ": column B is hidden in the sheet: left out", path + ": rows 3 and 4 are empty: skipped"}));
    }
}

TEST(WorkbookRows, ReadTheSheetNamedOrTheFirst) {
    // The second sheet's name holds &amp;, which the reader decodes: the expected reason quotes it
    // as "Quiz & more".
    const std::string xlsx = xlsx_of({{"Notes", "<row><c t=\"inlineStr\"><is><t>notes</t></is></c></row>"},
                                      {"Quiz &amp; more", "<row><c t=\"inlineStr\"><is><t>quiz</t></is></c></row>"}});
    const std::string ods = ods_content("<table:table table:name=\"Notes\">" + row(cell("notes")) + "</table:table>"
                                        "<table:table table:name=\"Quiz &amp; more\">" + row(cell("quiz")) + "</table:table>");
    for (const std::string& book : {xlsx, ods}) {
        std::string reason;
        EXPECT_EQ(read_rows(book, "", reason), (Rows{{1, {"notes"}}}));
        // The name is matched without regard to case, so "QUIZ & MORE" picks "Quiz & more".
        EXPECT_EQ(read_rows(book, "QUIZ & MORE", reason), (Rows{{1, {"quiz"}}}));
        // An unknown name yields no rows. reason is reused across the calls in this loop, and only
        // this last call's reason is checked. It lists every sheet in workbook order.
        EXPECT_EQ(read_rows(book, "Answers", reason), Rows{});
        EXPECT_EQ(reason, "the workbook has no sheet \"Answers\"; its sheets: \"Notes\", \"Quiz & more\"");
    }
}

TEST(WorkbookRows, RefuseOtherKindsAndHostileFilesWithTheReason) {
    // A valid one-cell workbook. Its first half becomes the "cut short" case, which drops
    // everything after the midpoint.
    const std::string good = xlsx_sheet("<row><c t=\"inlineStr\"><is><t>category</t></is></c></row>");
    // OLE2 compound files, told apart by the names of their streams (UTF-16LE in the directory).
    auto ole2 = [](const std::string& stream) {
        // The eight leading bytes are followed by 504 zero bytes, so the stream name starts at
        // byte 512. Each character is followed by a zero byte, which is UTF-16LE for these ASCII
        // names.
        std::string bytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
        for (char c : stream) bytes += {c, '\0'};
        return bytes;
    };
    // The part is one byte past max_part_bytes, the bound the reasons give as 64 MiB. The same
    // bomb then appears with headers rewritten by claiming to say 100 bytes. It gets the same
    // reason, so the bound counts the bytes actually unpacked, not the size the headers claim.
    const std::string bomb_part(max_part_bytes + 1, ' ');
    std::string bomb = zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", bomb_part}});
    std::string deep;
    // 200 nested elements, twice the 100 levels that the refusal names.
    for (int i = 0; i < 200; ++i) deep += "<x>";
    // Each entity is ten of the one before: a is 10 characters, so b is 100, c 1000 and d 10000.
    // Ten &d; would make 100000. The expected reason refuses any DOCTYPE before it is expanded.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
    // One string cell repeated over all 16384 columns gives every column a heading. Under it, 100
    // rows make 100 × 16384 = 1638400 cells, more than the 1048576 kept.
    const std::string wide_header = "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"string\">"
                                    "<text:p>h</text:p></table:table-cell></table:table-row>";
    const std::string into = "copy its questions into a sheet with quizmake's columns (quizmake template FILE writes one) and save that as .xlsx, "
                             ".ods or CSV (UTF-8)";
    // In the long-text case, 1000 repeats of 100000 characters make 100000000 bytes, past 64 MiB
    // (67108864). The space count of 2000000000 is far past 128 KiB for a single cell.
    struct Case {
        const char* fault;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"an Excel 97-2003 file", ole2("Workbook"), "an Excel 97-2003 workbook (.xls), which quizmake cannot read: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"a Word 97-2003 file", ole2("WordDocument"), "a Word 97-2003 document (.doc), not a workbook: " + into},
        {"a PowerPoint 97-2003 file", ole2("PowerPoint Document"), "an Office 97-2003 document but no workbook: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"an .xlsx locked by a password, kept in OLE2", ole2("EncryptionInfo"),
         "a workbook locked by a password, which quizmake cannot read: save a copy without the password as .xlsx, .ods or CSV (UTF-8)"},
        {"an .ods locked by a password", ods_content("", "<manifest><file-entry><encryption-data/></file-entry></manifest>"),
         "a workbook locked by a password, which quizmake cannot read: save a copy without the password as .xlsx, .ods or CSV (UTF-8)"},
        {"a Numbers document", zip_of({{"Index/Document.iwa", "x"}, {"Metadata/Properties.plist", "x"}}),
         "an Apple Numbers document, which quizmake cannot read: export it from Numbers as Excel (.xlsx) or CSV"},
        {"a zip of something else", zip_of({{"readme.txt", "hello"}}), "a zip archive but no workbook: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"a Word document", zip_of({{"[Content_Types].xml", "<Types>wordprocessingml</Types>"}, {"word/document.xml", "<w/>"}}),
         "a Word document (.docx), not a workbook: " + into},
        {"a PowerPoint presentation", zip_of({{"[Content_Types].xml", "<Types>presentationml</Types>"}}),
         "a PowerPoint presentation (.pptx), not a workbook: " + into},
        {"another Office document", zip_of({{"[Content_Types].xml", "<Types>visio</Types>"}}),
         "an Office document but no workbook: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"an OpenDocument text", zip_of({{"mimetype", "application/vnd.oasis.opendocument.text", true}, {"content.xml", "<x/>"}}),
         "an OpenDocument text (.odt), not a workbook: " + into},
        {"an OpenDocument drawing", zip_of({{"mimetype", "application/vnd.oasis.opendocument.graphics", true}, {"content.xml", "<x/>"}}),
         "an OpenDocument file but no spreadsheet: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"a Moodle course backup, zipped", zip_of({{"moodle_backup.xml", "<moodle_backup/>"}, {"files.xml", "<files/>"}}),
         "a Moodle course backup (.mbz), not a question bank: export the question bank from Moodle as Moodle XML or GIFT instead"},
        {"a Moodle course backup, gzipped", "\x1F\x8B\x08\x00rest",
         "a gzip-compressed file, such as a Moodle course backup (.mbz), which quizmake cannot read: export the question bank from Moodle "
         "as Moodle XML or GIFT instead, or unpack it"},
        {"a PDF", "%PDF-1.7\n%\xE2\xE3\n", "a PDF document, which quizmake cannot read: " + into},
        {"a Rich Text document, which starts as JSON would", "{\\rtf1\\ansi Question}", "a Rich Text document (.rtf), which quizmake cannot read: " + into},
        {"a web page saved as .xls", "<html><table><tr><td>category</td></tr></table></html>",
         "a web page (HTML), not a workbook quizmake reads: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"a web page with its doctype", " <!DOCTYPE HTML>\n<html>", "a web page (HTML), not a workbook quizmake reads: save it as .xlsx, .ods or CSV (UTF-8)"},
        {"XML of another kind", "<?xml version=\"1.0\"?><rss/>",
         "an XML file, but neither a workbook nor Moodle XML (whose first element is <quiz>): save it as .xlsx, .ods or CSV (UTF-8)"},
        {"a workbook cut short", good.substr(0, good.size() / 2),
         "a zip archive that is damaged or cut short (an .xlsx or .ods file is one): save it again as .xlsx, .ods or CSV (UTF-8)"},
        {"a zip bomb: a part that unpacks past the bound", bomb, "the part content.xml unpacks to more than 64 MiB"},
        {"the same bomb claiming to be small", claiming(bomb, "content.xml", 100), "the part content.xml unpacks to more than 64 MiB"},
        {"a cell repeated past the last column", ods_table(row(cell("a") + "<table:table-cell table:number-columns-repeated=\"4000000000\" "
                                                               "office:value-type=\"string\"><text:p>b</text:p></table:table-cell>")),
         "a cell past column XFD (16384), the last a sheet has"},
        {"a row repeated past the last row", ods_table(row(cell("h")) + "<table:table-row table:number-rows-repeated=\"4000000000\">" + cell("x") +
                                                       "</table:table-row>"),
         "a row past row 1048576, the last a sheet has"},
        {"rows so wide and many they pass the cells kept", ods_table(wide_header + "<table:table-row table:number-rows-repeated=\"100\">" +
                                                                     cell("x") + "</table:table-row>"),
         "the sheet has more than 1048576 cells under its headings"},
        {"a long text repeated past the text kept", ods_table(row("<table:table-cell table:number-columns-repeated=\"1000\" office:value-type=\"string\"><text:p>" +
                                                                  std::string(100000, 'x') + "</text:p></table:table-cell>")),
         "the sheet holds more than 64 MiB of text"},
        {"a cell whose spaces count past the bound", ods_table(row("<table:table-cell><text:p><text:s text:c=\"2000000000\"/></text:p></table:table-cell>")),
         "a cell holds more than 128 KiB of text"},
        {"XML nested past the bound", xlsx_sheet("<row>" + deep + "</row>"), "elements nest deeper than 100 levels"},
        {"an entity bomb", zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                                   {"content.xml", laughs + "<w>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</w>"}}),
         "content.xml: the XML has a DOCTYPE, which no workbook or quiz export has (line 1)"},
        {"a shared string the workbook lacks", xlsx_sheet("<row><c t=\"s\"><v>7</v></c></row>"), "a cell names shared string \"7\", which the workbook lacks"},
        {"rows out of order", xlsx_sheet("<row r=\"5\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>"), "row 2 comes after row 5"},
        {"XML cut short", zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", "<a><b>"}}),
         "content.xml: bad XML: "},
    };
    // Each case is still recognised by is_workbook_file, yet reading gives no rows. The reason
    // only has to contain the expected text, so "content.xml: bad XML: " matches whatever parser
    // detail follows it.
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_TRUE(is_workbook_file(c.bytes)) << c.fault;
        EXPECT_EQ(read_rows(c.bytes, "", reason), Rows{}) << c.fault;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.fault << ": " << reason;
    }
}

TEST_F(QuizmakeTest, ImportReadsAWorkbookAsItReadsCsv) {
    // A sheet's rows are the lines of its problems; the category stored as a number.
    const std::string book = xlsx_sheet(
        "<row><c t=\"inlineStr\"><is><t>Question</t></is></c><c t=\"inlineStr\"><is><t>A</t></is></c><c t=\"inlineStr\"><is><t>B</t></is></c>"
        "<c t=\"inlineStr\"><is><t>C</t></is></c><c t=\"inlineStr\"><is><t>D</t></is></c><c t=\"inlineStr\"><is><t>Correct</t></is></c>"
        "<c t=\"inlineStr\"><is><t>Category</t></is></c></row>"
        "<row r=\"3\"><c t=\"inlineStr\"><is><t>Which is a verb?</t></is></c><c t=\"inlineStr\"><is><t>Run</t></is></c><c><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>Blue</t></is></c><c t=\"inlineStr\"><is><t>Soft</t></is></c><c t=\"inlineStr\"><is><t>a</t></is></c>"
        "<c><v>5.0</v></c></row>"
        "<row r=\"4\"><c t=\"inlineStr\"><is><t>Which is red?</t></is></c><c t=\"inlineStr\"><is><t>Sky</t></is></c><c><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>Sea</t></is></c><c t=\"inlineStr\"><is><t>Rose</t></is></c><c t=\"inlineStr\"><is><t>E</t></is></c>"
        "<c><v>1</v></c></row>");
    // The name ends in .txt; the bytes alone make it a workbook.
    std::string path = write("q.XLSX.txt", book);  // told by its content, not its name
    Outcome bad = quizmake({"import", base, path});
    EXPECT_EQ(bad.status, 1);
    // The error is given by the sheet row number 4 from its r attribute, not by the row's place as
    // the third row read.
    EXPECT_NE(bad.err.find(path + ": line 4: "), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("nothing imported"), std::string::npos) << bad.err;

    // The first sheet, Draft, is empty. Final holds the header and one question, with its category
    // stored as the number 1.0 and answer b as the number 2.
    const std::string fixed = xlsx_of({{"Draft", ""}, {"Final", "<row><c t=\"inlineStr\"><is><t>category</t></is></c>"
        "<c t=\"inlineStr\"><is><t>question</t></is></c><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c>"
        "<c t=\"inlineStr\"><is><t>c</t></is></c><c t=\"inlineStr\"><is><t>d</t></is></c><c t=\"inlineStr\"><is><t>correct</t></is></c></row>"
        "<row><c><v>1.0</v></c><c t=\"inlineStr\"><is><t>Which is red?</t></is></c><c t=\"inlineStr\"><is><t>Sky</t></is></c><c><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>Sea</t></is></c><c t=\"inlineStr\"><is><t>Rose</t></is></c><c t=\"inlineStr\"><is><t>D</t></is></c></row>"}});
    write("fixed.xlsx", fixed);
    // Without --sheet, the first sheet is read, and Draft gives "the sheet is empty".
    Outcome first = quizmake({"import", base, dir.file("fixed.xlsx")});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("the sheet is empty"), std::string::npos) << first.err;
    // "final" in lower case matches the sheet named Final. The category 1.0 counts as category 1
    // in the summary below.
    Outcome run = quizmake({"import", "--sheet", "final", base, dir.file("fixed.xlsx")});
    EXPECT_EQ(run.err, "quizmake: " + base + ": 1 question imported (categories 1 to 6: 1, 0, 0, 0, 0, 0)\n");
    // ANSWER_B is padded to its field width, so only the first two characters are compared: the
    // stored 2 followed by padding.
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_B").substr(0, 2), "2 ");

    write("plain.csv", "category,question,a,b,c,d,correct\n1,Q?,a,b,c,d,A\n");
    // --sheet names a sheet, so a CSV file, which has none, is refused, and the run fails.
    Outcome csv = quizmake({"import", "--sheet", "Final", base, dir.file("plain.csv")});
    EXPECT_EQ(csv.status, 1);
    EXPECT_NE(csv.err.find(dir.file("plain.csv") + ": is no workbook, so it has no sheet for --sheet to name"), std::string::npos) << csv.err;

    // Built the same way as the ole2 lambda in the refusal test, with a stream named Workbook.
    std::string old = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    for (char c : std::string("Workbook")) old += {c, '\0'};
    write("old.xls", old);
    Outcome xls = quizmake({"import", base, dir.file("old.xls")});
    EXPECT_EQ(xls.status, 1);
    // Reports the per-file reason on its own line, then the summary that counts one problem.
    EXPECT_EQ(xls.err, "quizmake: " + dir.file("old.xls") + ": an Excel 97-2003 workbook (.xls), which quizmake cannot read: save it as .xlsx, .ods or CSV (UTF-8)\n"
                       "quizmake: 1 problem; nothing imported\n");
}

TEST_F(QuizmakeTest, ImportReadsWorkbookNumbersAsShownAndTheirNumbersAsStored) {
    // LibreOffice keeps a number both as stored (office:value) and as shown
    // (the paragraph): answers read as shown, the category and the right
    // answer by their value however their cells show them.
    auto number = [](const char* type, const char* value, const char* shown) {
        return std::string("<table:table-cell office:value-type=\"") + type + "\" office:value=\"" + value + "\"><text:p>" + shown +
               "</text:p></table:table-cell>";
    };
    // Category 1 is shown as "1,0" and correct 1 as "1,00". The answers are 3.14 shown "3,14", 0.5
    // shown "50 %", a date shown "1.1.1993", and 2 with an empty paragraph.
    const std::string book = ods_table(row(cell("category") + cell("question") + cell("a") + cell("b") + cell("c") + cell("d") + cell("correct")) +
                                       row(number("float", "1", "1,0") + cell("Which is pi?") + number("float", "3.14", "3,14") +
                                           number("percentage", "0.5", "50 %") + "<table:table-cell office:value-type=\"date\" "
                                           "office:date-value=\"1993-01-01\"><text:p>1.1.1993</text:p></table:table-cell>" +
                                           number("float", "2", "") + number("float", "1", "1,00")));
    write("cz.ods", book);
    Outcome run = quizmake({"import", base, dir.file("cz.ods")});
    // The category counts as 1, though its cell shows "1,0".
    EXPECT_EQ(run.err, "quizmake: " + base + ": 1 question imported (categories 1 to 6: 1, 0, 0, 0, 0, 0)\n");
    // The answer is taken as the cell shows it, comma included, followed by the field's padding.
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_A").substr(0, 5), "3,14 ");
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_B").substr(0, 5), "50 % ");
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_C").substr(0, 9), "1.1.1993 ");
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_D").substr(0, 2), "2 ");  // no shown text: the value
}

TEST_F(QuizmakeTest, TemplatesImportBackAsTheyAre) {
    std::string expected;
    // The expected export is every template row passed through csv_line, which is what exporting
    // an imported template should print.
    for (const std::vector<std::string>& r : template_rows()) expected += csv_line(r);
    for (const char* name : {"t.csv", "t.xlsx", "T.ODS"}) {
        // name[2] is 'c', 'x' and 'O' for the three names, giving the sets SETc, SETx and SETO,
        // one new set per format.
        std::string file = dir.file(name), copy = dir.file(std::string("SET") + name[2]);
        // T.ODS has an upper-case extension and still produces a template.
        Outcome made = quizmake({"template", file});
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_EQ(quizmake({"new", copy}).status, 0);
        Outcome imported = quizmake({"import", copy, file});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(quizmake({"export", copy}).out, expected) << name;
        // An existing file is never replaced.
        std::string before;
        ASSERT_TRUE(read_file(file, before));
        Outcome again = quizmake({"template", file});
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, "quizmake: " + file + ": exists; quizmake writes a template only as a new file\n");
        std::string after;
        ASSERT_TRUE(read_file(file, after));
        EXPECT_EQ(after, before) << name;
    }
    // An extension outside csv, xlsx and ods gives status 2, and no file is left behind.
    Outcome odd = quizmake({"template", dir.file("t.txt")});
    EXPECT_EQ(odd.status, 2);
    EXPECT_FALSE(is_there(dir.file("t.txt")));
}
