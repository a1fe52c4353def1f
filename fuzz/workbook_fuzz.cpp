// libFuzzer target: a workbook read into rows. The first byte says what the
// rest is: a whole file as quizmake would be given it, or the XML of one
// sheet wrapped into an .xlsx or an .ods here, so the search spends its time
// in the sheet readers rather than in the zip format. Reading must never
// crash, read out of bounds or hang, and the rows it gives must keep within
// the sheet's bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/sheet_rows.h"
#include "formats/workbook.h"
#include "formats/zip_archive.h"

namespace {
void check(bool holds) {
    if (!holds) std::abort();
}

std::string wrapped(char kind, std::string_view xml) {
    std::vector<ZipEntry> parts;
    if (kind == 'x') {
        parts = {{"[Content_Types].xml", "spreadsheetml"},
                 {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"r1\" xmlns:r=\"urn:r\"/></sheets></workbook>"},
                 {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"r1\" Type=\"/worksheet\" Target=\"s.xml\"/>"
                                                "<Relationship Id=\"r2\" Type=\"/sharedStrings\" Target=\"t.xml\"/>"
                                                "<Relationship Id=\"r3\" Type=\"/styles\" Target=\"y.xml\"/></Relationships>"},
                 {"xl/t.xml", "<sst><si><t>shared</t></si><si><r><t>rich</t></r></si></sst>"},
                 // Cell styles 0 to 5: General, a date and time, a percentage, grouped decimals, elapsed hours, two sections.
                 {"xl/y.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"dddd d\\.mmmm yyyy h:mm:ss AM/PM\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"0.0\\ %\"/><numFmt numFmtId=\"166\" formatCode=\"#,##0.00&quot; K&quot;;[Red](0)\"/>"
                              "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"4\"/>"
                              "<xf numFmtId=\"46\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>"},
                 {"docProps/core.xml", "<coreProperties><language>cs-CZ</language></coreProperties>"},
                 {"xl/s.xml", std::string(xml)}};
    } else {
        parts = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", std::string(xml)}};
    }
    std::string bytes, reason;
    check(zip_bytes(parts, bytes, reason));
    return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char kind = static_cast<char>(data[0] % 3 == 0 ? 'x' : data[0] % 3 == 1 ? 'o' : 'f');
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = kind == 'f' ? std::string(rest) : wrapped(kind, rest);
    std::vector<CsvRow> rows;
    std::string reason;
    if (!read_workbook_rows(file, "", rows, reason)) {
        check(rows.size() <= max_sheet_cells && !reason.empty());
        return 0;
    }
    std::size_t cells = 0;
    int line = 0;
    for (const CsvRow& row : rows) {
        check(row.line > line && row.line <= max_sheet_rows);
        check(row.fields.size() == rows[0].fields.size() && row.fields.size() <= static_cast<std::size_t>(max_sheet_columns));
        for (const std::string& f : row.fields) check(f.size() <= max_cell_bytes);
        check(row.values.empty() || row.values.size() == row.fields.size());
        line = row.line;
        cells += row.fields.size();
    }
    check(cells <= max_sheet_cells);
    return 0;
}
