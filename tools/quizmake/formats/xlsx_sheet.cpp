// An .xlsx workbook: _rels/.rels names the workbook part, the workbook names
// its sheets in order with a relationship each, its own .rels gives each
// relationship's part (and the shared strings'). A sheet's cells hold numbers,
// indexes into the shared strings, or inline strings, each string plain or in
// rich-text runs.
#include <cstdint>
#include <cstring>
#include <map>

#include "formats/number_format.h"
#include "formats/sheet_rows.h"
#include "formats/workbook_sheets.h"
#include "formats/xml_stream.h"

namespace {
// The shared-string table is held to the same count as a sheet's cells, and SharedStringsReader
// stops on the first string past it.
constexpr std::size_t max_shared_strings = max_sheet_cells;
constexpr std::size_t max_cell_styles = 65536;  // Excel keeps at most 64000

// One <Relationship> of a .rels part: its Id, its type (matched by its ending in
// find_relationship) and its target, still relative to the naming part's folder.
struct Relationship {
    std::string id, type, target;
};

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A relationship's target as a part's name: relative to the folder of the
// part that names it, or from the archive's root when it starts with "/".
std::string part_name(const std::string& from_folder, const std::string& target) {
    // With folder "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; from
    // "xl/worksheets/", "../x.xml" gives "xl/x.xml". A ".." at the root is dropped, so the name
    // never climbs above the archive, and empty or "." segments vanish.
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : from_folder + target;
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The loop runs once more past the last slash so that the final segment is taken; slash is
    // clamped to the size when no slash remains.
    while (start <= joined.size()) {
        std::size_t slash = std::min(joined.find('/', start), joined.size());
        std::string segment = joined.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string name;
    for (const std::string& s : segments) name += (name.empty() ? "" : "/") + s;
    return name;
}

// folder_of keeps everything up to and including the last slash; a name with none gives npos + 1,
// which wraps to 0, so the folder is empty.
std::string folder_of(const std::string& part) { return part.substr(0, part.rfind('/') + 1); }
// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and a name at the root gives
// "_rels/NAME.rels".
std::string relationships_of(const std::string& part) {
    return folder_of(part) + "_rels/" + part.substr(part.rfind('/') + 1) + ".rels";
}

class RelationshipsReader : public XmlHandler {
public:
    std::vector<Relationship> found;
    bool start(std::string_view name, const char** attributes) override {
        const char* mode = xml_attribute(attributes, "TargetMode");
        // Relationships marked External are skipped, so their targets are never taken as part
        // names; an entry lacking Id, Type or Target is dropped.
        if (name == "Relationship" && !(mode && std::string_view(mode) == "External")) {
            const char* id = xml_attribute(attributes, "Id");
            const char* type = xml_attribute(attributes, "Type");
            const char* target = xml_attribute(attributes, "Target");
            if (id && type && target) found.push_back({id, type, target});
        }
        return true;
    }
    bool end(std::string_view) override { return true; }
    bool text(std::string_view) override { return true; }
};

class WorkbookReader : public XmlHandler {
public:
    // Filled in pairs, one per <sheet> that has both attributes, so the same index is valid in
    // both; the order is the workbook's sheet order, which decides which sheet is first.
    std::vector<std::string> names, ids;
    bool start(std::string_view name, const char** attributes) override {
        const char* sheet = xml_attribute(attributes, "name");
        const char* id = xml_attribute(attributes, "id");
        if (name == "sheet" && sheet && id) {
            names.push_back(sheet);
            ids.push_back(id);
        }
        return true;
    }
    bool end(std::string_view) override { return true; }
    bool text(std::string_view) override { return true; }
};

// Excel writes characters XML cannot hold as _xHHHH_ (and a "_x" of the text as _x005F_x).
std::string unescape_xlsx(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs "_x", four hex digits and a '_' at i+6; "_x005F_x" gives "_x", because
        // only the seven-character "_x005F_" is replaced and the final x is copied.
        bool escape = text.compare(i, 2, "_x") == 0 && i + 6 < text.size() && text[i + 6] == '_' &&
                      text.substr(i + 2, 4).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!escape) {
            out += text[i];
            continue;
        }
        // stoul cannot fail here, because all four characters were checked to be hex.
        unsigned unit = static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // half a pair is no character
        // Encoded as UTF-8 in one to three bytes; 0x00E9 is below 0x800, so it takes two bytes,
        // 0xC3 0xA9.
        if (unit < 0x80) out += static_cast<char>(unit);
        else if (unit < 0x800) out += {static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F))};
        else out += {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)), static_cast<char>(0x80 | (unit & 0x3F))};
        // Skips the rest of the seven-character escape, and the loop's ++i moves past the last of
        // them.
        i += 6;
    }
    return out;
}

// The text of <t> elements, in a string item or an inline string, the
// phonetic runs (<rPh>, readings of East Asian text) left out.
class StringText {
public:
    // phonetic_ counts nesting, so a <t> inside any <rPh> is skipped; only element names matter,
    // so a <t> inside a rich-text run is kept.
    void start(std::string_view name) {
        if (name == "rPh") ++phonetic_;
        else if (name == "t" && phonetic_ == 0) in_text_ = true;
    }
    void end(std::string_view name) {
        if (name == "rPh") --phonetic_;
        else if (name == "t") in_text_ = false;
    }
    bool add(std::string_view piece) {
        if (!in_text_) return true;
        text_ += piece;
        // False once the gathered text passes max_cell_bytes; each caller turns that into
        // too_long_cell's reason.
        return text_.size() <= max_cell_bytes;
    }
    std::string take() {
        // Returns and clears in one step, so a single StringText serves every item or cell in
        // turn; escapes are undone before cell_line_ends sees the text.
        std::string t = cell_line_ends(unescape_xlsx(text_));
        text_.clear();
        return t;
    }

private:
    std::string text_;
    int phonetic_ = 0;
    bool in_text_ = false;
};

// The limit is reported in whole KiB, rounded down by the shift.
std::string too_long_cell() { return "a cell holds more than " + std::to_string(max_cell_bytes >> 10) + " KiB of text"; }

class SharedStringsReader : public XmlHandler {
public:
    std::vector<std::string> strings;
    // Start tags outside an <si> are ignored; inside one they go to StringText, which tracks <t>
    // and <rPh>.
    bool start(std::string_view name, const char**) override {
        if (name == "si") in_item_ = true;
        else if (in_item_) text_.start(name);
        return true;
    }
    bool end(std::string_view name) override {
        if (name != "si") {
            text_.end(name);
            return true;
        }
        in_item_ = false;
        // One string per </si>, so a cell's index is the item's position; the cap is checked after
        // the push, so the error comes on the first string past it.
        strings.push_back(text_.take());
        if (strings.size() <= max_shared_strings) return true;
        reason = "more than " + std::to_string(max_shared_strings) + " shared strings";
        return false;
    }
    bool text(std::string_view piece) override {
        if (!in_item_ || text_.add(piece)) return true;
        reason = too_long_cell();
        return false;
    }

private:
    StringText text_;
    bool in_item_ = false;
};

// styles.xml: the workbook's own number formats by number, and the cell
// styles in order, each naming its format; a cell's s attribute is an index
// into those styles.
class StylesReader : public XmlHandler {
public:
    std::vector<std::string> codes;  // each cell style's format code, empty for General
    bool start(std::string_view name, const char** attributes) override {
        // cellXfs is tracked because <xf> also appears in cellStyleXfs, and only the cellXfs
        // entries are what a cell's s attribute indexes.
        if (name == "cellXfs") in_cell_styles_ = true;
        if (name == "numFmt") {
            const char* id = xml_attribute(attributes, "numFmtId");
            const char* code = xml_attribute(attributes, "formatCode");
            // Excel keeps a code to 255 characters; a longer one is drawn in the general form, so that
            // no cell costs more than that to show.
            if (id && code && own_.size() < max_cell_styles) own_[bounded_count(id, 1 << 20)] = std::strlen(code) <= 1024 ? code : "";
        } else if (name == "xf" && in_cell_styles_) {
            if (codes.size() >= max_cell_styles) {
                reason = "more than " + std::to_string(max_cell_styles) + " cell styles";
                return false;
            }
            // codes[i] is resolved when the i-th cellXfs entry is met, so later <numFmt> entries
            // do not change it.
            codes.push_back(code_of(bounded_count(xml_attribute(attributes, "numFmtId"), 1 << 20)));
        }
        return true;
    }
    bool end(std::string_view name) override {
        if (name == "cellXfs") in_cell_styles_ = false;
        return true;
    }
    bool text(std::string_view) override { return true; }

private:
    // Formats are written before the styles that use them.
    std::string code_of(std::int64_t id) const {
        auto own = own_.find(id);
        // A workbook-defined id takes precedence over the built-in table, so a redefined built-in
        // number uses the workbook's code.
        return own != own_.end() ? own->second : builtin_number_format(static_cast<long>(id));
    }
    std::map<std::int64_t, std::string> own_;
    bool in_cell_styles_ = false;
};

// docProps/core.xml's language ("cs-CZ"), which tells the decimal separator
// the workbook is shown with: a stored 3.14 is 3,14 on a Czech teacher's screen.
class LanguageReader : public XmlHandler {
public:
    std::string language;
    bool start(std::string_view name, const char**) override {
        // Set by every start tag and cleared by every end tag, so only text directly inside
        // <language> counts, and it stops growing once it reaches 64 bytes.
        in_language_ = name == "language";
        return true;
    }
    bool end(std::string_view) override {
        in_language_ = false;
        return true;
    }
    bool text(std::string_view piece) override {
        if (in_language_ && language.size() < 64) language += piece;
        return true;
    }

private:
    bool in_language_ = false;
};

// The language a format code names in its locale tag, "[$-405]" (Czech, by
// Windows' number) or "[$-cs-CZ]"; empty when it names none.
std::string code_language(const std::string& code) {
    // Finds "[$", then the first '-' after it, then the first ']' after that: "[$€-407]0.00" gives
    // "407" and "[$-cs-CZ]" gives "cs-CZ"; a code without the tag gives an empty name.
    std::size_t tag = code.find("[$");
    std::size_t dash = tag == std::string::npos ? tag : code.find('-', tag);
    std::size_t end = dash == std::string::npos ? dash : code.find(']', dash);
    if (end == std::string::npos) return {};
    std::string name = code.substr(dash + 1, end - dash - 1);
    // A name that is empty, longer than 8 or not all hex, such as "cs-CZ", is returned as it
    // stands, and decimal_separator later reads its first part.
    if (name.empty() || name.size() > 8 || name.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return name;
    static const std::pair<unsigned, const char*> primary[] = {
        {0x02, "bg"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"}, {0x08, "el"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0E, "hu"},
        {0x10, "it"}, {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"}, {0x16, "pt"}, {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"},
        {0x1D, "sv"}, {0x1F, "tr"}, {0x22, "uk"}, {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"}, {0x2C, "az"}};
    // The low ten bits select the primary language: 0x405 and 0x407 give 0x05 "cs" and 0x07 "de";
    // a number missing from the table gives "en", whose separator is the point.
    unsigned id = static_cast<unsigned>(std::stoul(name, nullptr, 16)) & 0x3FF;
    for (const auto& [number, language] : primary) {
        if (number == id) return language;
    }
    return "en";
}

char decimal_separator(const std::string& language) {
    // Only the part before the first '-' or '_' counts, lowered by setting bit 0x20 (which lowers
    // ASCII letters): "cs-CZ" and "CS" give a comma, while "en-US" and an empty language give '.'.
    std::string primary = language.substr(0, language.find_first_of("-_"));
    for (char& c : primary) c = static_cast<char>(c | 0x20);
    for (const char* comma : {"az", "be", "bg", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fr", "gl", "hr", "hu", "id", "is", "it", "kk",
                              "lt", "lv", "mk", "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "uk", "uz", "vi"}) {
        if (primary == comma) return ',';
    }
    return '.';
}

bool is_true(const char* flag) { return flag && (std::string_view(flag) == "1" || std::string_view(flag) == "true"); }

// A cell reference's column ("B" of "B7"), from 1; past the bound when it has more letters than a sheet names.
std::int64_t column_of(const char* reference) {
    std::int64_t column = 0;
    // Base 26 with A as 1: "B7" gives 2 and "AA3" gives 27. The first non-capital, here the row's
    // digit, stops the loop, and the clamp keeps a long run of letters from overflowing; a
    // reference with no leading capital gives 0.
    for (const char* p = reference; (*p >= 'A' && *p <= 'Z'); ++p) column = std::min(column * 26 + (*p - 'A' + 1), max_sheet_columns + 1);
    return column;
}

// Streams one worksheet into SheetRows. A <row> sets the row number; a <c> records its column,
// type and style; its <v> or inline string text is gathered; and </c> turns all of that into one
// cell. The shared strings and style codes are held by reference, so they must be read first and
// must outlive the reader.
class SheetReader : public XmlHandler {
public:
    SheetReader(const std::vector<std::string>& shared, const std::vector<std::string>& styles, char decimal, std::vector<CsvRow>& rows,
                SheetReading* reading)
        : shared_(shared), styles_(styles), decimal_(decimal), rows_(rows, reading) {}

    bool start(std::string_view name, const char** attributes) override {
        if (name == "row") return start_row(xml_attribute(attributes, "r"), xml_attribute(attributes, "hidden"));
        if (name == "col" && is_true(xml_attribute(attributes, "hidden"))) {  // <cols> comes before the rows
            rows_.hide_columns(bounded_count(xml_attribute(attributes, "min"), max_sheet_columns),
                               bounded_count(xml_attribute(attributes, "max"), max_sheet_columns));
        }
        if (name == "c") {
            const char* reference = xml_attribute(attributes, "r");
            std::int64_t column = reference ? column_of(reference) : 0;
            // A cell without a usable reference takes the column after the previous one, so the
            // first such cell of a row lands in column 1, since start_row reset column_ to 0.
            column_ = column > 0 ? column : column_ + 1;
            const char* type = xml_attribute(attributes, "t");
            // No t attribute means a number, the format's default.
            type_ = type ? type : "n";
            std::int64_t style = bounded_count(xml_attribute(attributes, "s"), static_cast<std::int64_t>(styles_.size()));
            // Any index outside codes, including every index in a workbook without styles, leaves
            // the cell with no format, which end_cell treats as an empty code.
            style_ = style >= 0 && style < static_cast<std::int64_t>(styles_.size()) ? static_cast<std::size_t>(style) : no_style;
            value_.clear();
            in_cell_ = true;
        } else if (in_cell_ && name == "v") {
            in_value_ = true;
        } else if (in_cell_) {
            // Every other element inside a cell, such as <is>, <r>, <t> or <rPh>, goes to inline_,
            // which keeps only the <t> text.
            inline_.start(name);
        }
        return true;
    }
    bool end(std::string_view name) override {
        if (name == "row") {
            if (rows_.end_row(row_, 1, hidden_row_)) return true;
            reason = rows_.reason();
            return false;
        }
        if (name == "c") {
            in_cell_ = false;
            return end_cell();
        }
        if (name == "v") in_value_ = false;
        else if (in_cell_) inline_.end(name);
        return true;
    }
    bool text(std::string_view piece) override {
        bool fits = true;
        // <v> text builds the raw value; any other text inside the cell goes to inline_. Both are
        // held to max_cell_bytes.
        if (in_value_) {
            value_ += piece;
            fits = value_.size() <= max_cell_bytes;
        } else if (in_cell_) {
            fits = inline_.add(piece);
        }
        if (!fits) reason = too_long_cell();
        return fits;
    }

private:
    bool start_row(const char* number, const char* hidden) {
        hidden_row_ = is_true(hidden);
        std::int64_t given = bounded_count(number, max_sheet_rows);
        // A missing or unusable r takes the next row number. Numbers must rise strictly, so r="3"
        // after r="5" is refused, while a gap such as 2 then 7 is accepted.
        std::int64_t row = given > 0 ? given : row_ + 1;
        if (row <= row_) {
            reason = "row " + std::to_string(row) + " comes after row " + std::to_string(row_);
            return false;
        }
        row_ = row;
        // Reset so that the first cell without a reference falls in column 1.
        column_ = 0;
        return true;
    }
    bool end_cell() {
        std::string text, stored;
        if (type_ == "s") {
            // Any index not below the string count is an error, and its message quotes at most 20
            // characters of the value.
            std::int64_t index = bounded_count(value_.c_str(), static_cast<std::int64_t>(shared_.size()));
            if (index < 0 || index >= static_cast<std::int64_t>(shared_.size())) {
                reason = "a cell names shared string \"" + value_.substr(0, 20) + "\", which the workbook lacks";
                return false;
            }
            text = shared_[static_cast<std::size_t>(index)];
        } else if (type_ == "inlineStr") {
            text = inline_.take();
        } else if (type_ == "b") {
            // 1 and 0 are shown as TRUE and FALSE; any other stored value passes as it is.
            text = value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
        } else if (type_ == "n") {  // shown by its cell's number format, kept as stored too
            // stored is number_text of the raw value and goes to rows_.cell beside the shown text.
            // With "[$-407]0.00" in an en-US workbook, the code's "de" wins and a comma is used.
            stored = number_text(value_);
            const std::string& code = style_ == no_style ? std::string() : styles_[style_];
            std::string language = code_language(code);  // a format's own locale before the workbook's
            text = formatted_number(value_, code, language.empty() ? decimal_ : decimal_separator(language));
            // When formatted_number gives nothing, the raw stored value is shown.
            if (text.empty()) text = value_;
        } else {
            text = cell_line_ends(unescape_xlsx(value_));  // a formula's text ("str"), an error, a date
        }
        // Cleared for every cell, so text gathered in a cell of another type never carries into
        // the next inline string.
        inline_.take();
        if (rows_.cell(column_, std::move(text), 1, std::move(stored))) return true;
        reason = rows_.reason();
        return false;
    }

    // The largest size_t, which can never be an index into styles_.
    static constexpr std::size_t no_style = static_cast<std::size_t>(-1);
    const std::vector<std::string>& shared_;
    const std::vector<std::string>& styles_;
    char decimal_;
    std::size_t style_ = no_style;
    SheetRows rows_;
    // The current row and column numbers, both 1-based, with 0 before the first row or the first
    // cell of a row.
    std::int64_t row_ = 0, column_ = 0;
    std::string type_, value_;
    StringText inline_;
    bool in_cell_ = false, in_value_ = false, hidden_row_ = false;
};

// The first match in document order; an empty id or type_end matches anything. The pointer refers
// into all and is valid while that vector lives.
const Relationship* find_relationship(const std::vector<Relationship>& all, std::string_view type_end, const std::string& id = {}) {
    for (const Relationship& r : all) {
        if ((id.empty() || r.id == id) && (type_end.empty() || ends_with(r.type, type_end))) return &r;
    }
    return nullptr;
}

bool read_relationships(const ZipReader& archive, const std::string& part, std::vector<Relationship>& found, std::string& reason) {
    if (!archive.has(part)) return true;  // none: the parts at their usual names are looked for
    RelationshipsReader reader;
    if (!read_xml_part(archive, part, reader, reason)) return false;
    found = std::move(reader.found);
    return true;
}

// The workbook part, and from it the chosen sheet's part and the shared strings' (empty when there are none).
bool find_sheet_parts(const ZipReader& archive, const std::string& sheet, std::string& sheet_part, std::string& strings_part,
                      std::string& styles_part, std::string& reason) {
    std::vector<Relationship> package, book;
    if (!read_relationships(archive, "_rels/.rels", package, reason)) return false;
    const Relationship* office = find_relationship(package, "/officeDocument");
    // Without _rels/.rels or an officeDocument relationship, xl/workbook.xml is assumed; with an
    // empty folder, part_name resolves the target from the archive's root.
    std::string workbook = office ? part_name("", office->target) : "xl/workbook.xml";
    WorkbookReader sheets;
    if (!read_xml_part(archive, workbook, sheets, reason) || !read_relationships(archive, relationships_of(workbook), book, reason)) return false;
    std::size_t chosen = 0;
    while (chosen < sheets.names.size() && !wanted_sheet(sheets.names[chosen], sheet, chosen == 0)) ++chosen;
    if (chosen == sheets.names.size()) {
        reason = no_such_sheet(sheets.names, sheet);
        return false;
    }
    // The sheet's id must name a relationship whose type ends in /worksheet; any other target type
    // is refused with --sheet advice.
    const Relationship* part = find_relationship(book, "", sheets.ids[chosen]);
    if (!part || !ends_with(part->type, "/worksheet")) {
        reason = "the sheet \"" + sheets.names[chosen] + "\" holds no cells (a chart or a dialog); name another with --sheet";
        return false;
    }
    sheet_part = part_name(folder_of(workbook), part->target);
    // Shared strings and styles are optional, and an empty part name tells read_xlsx_sheet to skip
    // reading that part.
    const Relationship* strings = find_relationship(book, "/sharedStrings");
    strings_part = strings ? part_name(folder_of(workbook), strings->target) : "";
    const Relationship* styles = find_relationship(book, "/styles");
    styles_part = styles ? part_name(folder_of(workbook), styles->target) : "";
    return true;
}
}  // namespace

// Strings, styles and the language are all read before the sheet, because SheetReader resolves
// each cell when its end tag arrives. Without docProps/core.xml the language stays empty and the
// point is the separator.
bool read_xlsx_sheet(const ZipReader& archive, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading) {
    std::string sheet_part, strings_part, styles_part;
    if (!find_sheet_parts(archive, sheet, sheet_part, strings_part, styles_part, reason)) return false;
    SharedStringsReader strings;
    if (!strings_part.empty() && !read_xml_part(archive, strings_part, strings, reason)) return false;
    StylesReader styles;
    if (!styles_part.empty() && !read_xml_part(archive, styles_part, styles, reason)) return false;
    LanguageReader language;
    if (archive.has("docProps/core.xml") && !read_xml_part(archive, "docProps/core.xml", language, reason)) return false;
    // strings.strings and styles.codes are locals that live until read_xml_part returns, as the
    // reader's references require.
    SheetReader cells(strings.strings, styles.codes, decimal_separator(language.language), rows, reading);
    return read_xml_part(archive, sheet_part, cells, reason);
}
