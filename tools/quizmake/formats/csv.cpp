/*
 * Splits CSV text into rows using a small cursor, Reader, which keeps the position and the current
 * line number. parse_csv first asks csv_separator for the header row's separator and steps over a
 * byte order mark. For each field it then picks read_quoted or read_plain by the field's first
 * character. A row ends at a line end outside quotes, and each row records the line it began on.
 * csv_line goes the other way and always writes commas.
 */
#include "formats/csv.h"

namespace {
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct Reader {
    std::string_view text;
    char separator = ',';
    std::size_t pos = 0;
    // Rises in take_line_end, line ends inside quoted fields included, so rows and errors name the
    // file's own line.
    int line = 1;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return text[pos]; }
    // The end of a field: its separator, a line end or the end of the text.
    bool at_field_end() const { return at_end() || peek() == separator || peek() == '\n' || peek() == '\r'; }
    // Takes a line end (CRLF, LF or a lone CR) if one is here.
    bool take_line_end() {
        if (at_end()) return false;
        if (peek() == '\n' || peek() == '\r') {
            // A CR followed by LF is taken as one line end, so line rises by one, not two.
            if (peek() == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
            ++line;
            return true;
        }
        return false;
    }
};

bool read_quoted(Reader& r, std::string& field, CsvError& error) {
    // The error names the line the quote opened on, since an unclosed field runs on to the end of
    // the text.
    int opened_on = r.line;
    ++r.pos;  // the opening quote
    for (;;) {
        if (r.at_end()) {
            error = {opened_on, "a quoted field is not closed"};
            return false;
        }
        char c = r.peek();
        if (c == '"') {
            // Two quotes in a row are one literal quote: "a""b" reads as a"b.
            if (r.pos + 1 < r.text.size() && r.text[r.pos + 1] == '"') {
                field += '"';
                r.pos += 2;
                continue;
            }
            ++r.pos;
            if (!r.at_field_end()) {
                error = {r.line, "text follows the closing quote of a field"};
                return false;
            }
            return true;
        }
        // A line end inside quotes is kept as "\n", whether it was CRLF, LF or CR in the file, and
        // still counts as a line.
        if (r.take_line_end()) {
            field += '\n';
            continue;
        }
        field += c;
        ++r.pos;
    }
}

bool read_plain(Reader& r, std::string& field, CsvError& error) {
    while (!r.at_field_end()) {
        if (r.peek() == '"') {
            error = {r.line, "a quote inside a field that does not start with one"};
            return false;
        }
        field += r.peek();
        ++r.pos;
    }
    return true;
}
}  // namespace

char csv_separator(std::string_view text) {
    constexpr char separators[] = {',', ';', '\t'};
    int counts[3] = {};
    bool quoted = false;
    // The byte order mark and any blank lines before the header are stepped over, so only the
    // header row is counted.
    std::size_t pos = text.substr(0, 3) == byte_order_mark ? 3 : 0;
    pos = text.find_first_not_of("\r\n", pos);
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') quoted = !quoted;  // a doubled quote inside a field flips twice
        else if (!quoted && (c == '\n' || c == '\r')) break;
        for (int i = 0; i < 3; ++i) counts[i] += !quoted && c == separators[i];
    }
    // Ties go to the earlier of comma, semicolon, tab: counts {2,2,0} give a comma, and {0,0,0}
    // give a comma too.
    int most = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[most]) most = i;
    }
    return separators[most];
}

bool parse_csv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error) {
    rows.clear();
    Reader r;
    r.text = text;
    r.separator = csv_separator(text);
    if (text.substr(0, 3) == byte_order_mark) r.pos = 3;
    while (!r.at_end()) {
        if (r.take_line_end()) continue;  // an empty line
        CsvRow row{r.line, {}};
        for (;;) {
            std::string field;
            // The at_end check guards peek. A field at the very end, as after "a,", goes to
            // read_plain and comes back empty.
            bool ok = !r.at_end() && r.peek() == '"' ? read_quoted(r, field, error) : read_plain(r, field, error);
            if (!ok) return false;
            row.fields.push_back(std::move(field));
            // A separator means another field follows: "a," gives two fields, the second empty.
            if (!r.at_end() && r.peek() == r.separator) {
                ++r.pos;
                continue;
            }
            r.take_line_end();
            break;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& f = fields[i];
        // A leading or trailing blank also makes the field quoted, so " x" is written as " x" in
        // quotes.
        bool quote = f.find_first_of(",\"\r\n") != std::string::npos || (!f.empty() && (f.front() == ' ' || f.back() == ' '));
        if (!quote) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}
