// The two workbooks quizmake writes: the least each program needs to open
// one sheet of text, a bold header row and a whole number as a number.
#include "formats/workbook.h"
#include "formats/zip_archive.h"

namespace {
// Begins every XML part that both writers produce.
constexpr const char* xml_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string escaped(std::string_view text) {
    std::string out;
    // Escapes the four characters that could end element text or a double-quoted attribute; every
    // attribute written here is double-quoted, and other bytes, UTF-8 included, pass unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A category number is written as a number, as a spreadsheet keeps one typed in.
bool whole_number(const std::string& text) {
    // At most nine digits and no leading zero unless the text is "0" itself: "12" becomes a
    // number, while "012" stays text so its zero survives, and so do ten digits and "-3".
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos && (text[0] != '0' || text.size() == 1);
}

std::string xlsx_sheet(const std::vector<std::vector<std::string>>& rows) {
    // Columns are 1-based here: B is set 60 wide and C to F 20 wide, while A and any column past F
    // keep the program's default width.
    std::string xml = std::string(xml_declaration) +
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<cols><col min=\"2\" max=\"2\" width=\"60\" customWidth=\"1\"/><col min=\"3\" max=\"6\" width=\"20\" customWidth=\"1\"/></cols>"
                      "<sheetData>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Row numbers are 1-based; each cell's reference joins column_letters of its 0-based index
        // with that row number.
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& text = rows[r][c];
            // Only row 0 takes s="1", the second cellXfs entry in styles.xml, whose font 1 is
            // bold; the other cells fall back to style 0.
            std::string at = "<c r=\"" + column_letters(c) + std::to_string(r + 1) + "\"" + (r == 0 ? " s=\"1\"" : "");
            // A whole number goes in <v> with no t attribute, so it is read as a number; all other
            // text becomes an inline string with xml:space="preserve" so its edge blanks survive.
            if (whole_number(text)) xml += at + "><v>" + text + "</v></c>";
            else xml += at + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + escaped(text) + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// A paragraph's text as OpenDocument keeps it: runs of blanks and tabs as elements.
std::string ods_paragraph(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\t') {
            out += "<text:tab/>";
            ++i;
            continue;
        }
        if (line[i] != ' ') {
            out += escaped(line.substr(i, 1));
            ++i;
            continue;
        }
        // A run of spaces keeps one literal space unless it opens the line, and the rest go in
        // <text:s>. So "a   b" gives a, a space, <text:s text:c="2"/>, then b, and "  x" gives
        // <text:s text:c="2"/>x.
        std::size_t run = line.find_first_not_of(' ', i);
        std::size_t count = (run == std::string_view::npos ? line.size() : run) - i;
        // A single space inside a line has count 1 and kept 1, so no element is written for it.
        std::size_t kept = i == 0 ? 0 : 1;  // one blank inside a line is written as it is
        out += std::string(kept, ' ');
        if (count > kept) out += "<text:s text:c=\"" + std::to_string(count - kept) + "\"/>";
        i += count;
    }
    return "<text:p>" + out + "</text:p>";
}

std::string ods_cell(const std::string& text, bool header) {
    std::string style = header ? " table:style-name=\"header\"" : "";
    // A whole number is stored as a float value, with the same digits as its shown paragraph.
    if (whole_number(text)) {
        return "<table:table-cell" + style + " office:value-type=\"float\" office:value=\"" + text + "\"><text:p>" + text + "</text:p></table:table-cell>";
    }
    std::string paragraphs;
    std::size_t start = 0;
    // Each '\n' ends one <text:p>, and the text after the last newline always makes one more, so
    // "a\n" gives two paragraphs (the second empty) and "" gives a single empty one.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) paragraphs += ods_paragraph(std::string_view(text).substr(start, end - start));
    paragraphs += ods_paragraph(std::string_view(text).substr(start));
    return "<table:table-cell" + style + " office:value-type=\"string\">" + paragraphs + "</table:table-cell>";
}

std::string ods_content(const std::vector<std::vector<std::string>>& rows, const std::string& sheet) {
    // The automatic styles carry what .xlsx keeps in styles.xml: "wide" sets column B to 12cm
    // after a default column A, five default columns follow, and "header" is the bold cell style
    // that ods_cell names.
    std::string xml = std::string(xml_declaration) +
                      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
                      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
                      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
                      "<office:automatic-styles>"
                      "<style:style style:name=\"wide\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"12cm\"/></style:style>"
                      "<style:style style:name=\"header\" style:family=\"table-cell\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
                      "</office:automatic-styles>"
                      "<office:body><office:spreadsheet><table:table table:name=\"" + escaped(sheet) + "\">"
                      "<table:table-column/><table:table-column table:style-name=\"wide\"/>"
                      "<table:table-column table:number-columns-repeated=\"5\"/>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        xml += "<table:table-row>";
        // Row 0 alone gets the header style; every text of a row is written in order, so an empty
        // string still takes its column.
        for (const std::string& text : rows[r]) xml += ods_cell(text, r == 0);
        xml += "</table:table-row>";
    }
    return xml + "</table:table></office:spreadsheet></office:body></office:document-content>";
}
}  // namespace

// Packs six parts. The package relationship points to xl/workbook.xml, whose single sheet uses
// r:id rId1, which must match the rId1 in workbook.xml.rels that targets sheet1.xml; styles.xml is
// reached there through rId2.
bool xlsx_workbook(const std::vector<std::vector<std::string>>& rows, const std::string& sheet, std::string& bytes, std::string& reason) {
    const std::string package = "http://schemas.openxmlformats.org/package/2006/";
    const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string types = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    // In styles.xml each count matches its list, and cellXfs order matters: entry 0 is plain and
    // entry 1 uses bold font 1, which is the s="1" that xlsx_sheet writes on the header.
    std::vector<ZipEntry> parts = {
        {"[Content_Types].xml", std::string(xml_declaration) + "<Types xmlns=\"" + package + "content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + types + "sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + types + "worksheet+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + types + "styles+xml\"/></Types>"},
        {"_rels/.rels", std::string(xml_declaration) + "<Relationships xmlns=\"" + package + "relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + office + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string(xml_declaration) + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
         " xmlns:r=\"" + office.substr(0, office.size() - 1) + "\"><sheets><sheet name=\"" + escaped(sheet) +
         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", std::string(xml_declaration) + "<Relationships xmlns=\"" + package + "relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + office + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + office + "styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml", std::string(xml_declaration) + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", xlsx_sheet(rows)},
    };
    // zip_bytes' result and reason are returned as they are.
    return zip_bytes(parts, bytes, reason);
}

bool ods_workbook(const std::vector<std::vector<std::string>>& rows, const std::string& sheet, std::string& bytes, std::string& reason) {
    // Written both as the first, stored part and as the manifest's media type for "/", and
    // read_archive accepts it by its ods_type prefix.
    const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    // Only three parts are written; the header's bold and the column width travel inside
    // content.xml's automatic styles.
    std::vector<ZipEntry> parts = {
        {"mimetype", mimetype, true},  // first and stored, so the type can be read at a fixed place
        {"META-INF/manifest.xml", std::string(xml_declaration) +
         "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
         "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" + mimetype + "\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>"},
        {"content.xml", ods_content(rows, sheet)},
    };
    return zip_bytes(parts, bytes, reason);
}
