#include "formats/csv.h"

namespace {
struct Reader {
    std::string_view text;
    std::size_t pos = 0;
    int line = 1;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return text[pos]; }
    // Takes a line end (CRLF, LF or a lone CR) if one is here.
    bool take_line_end() {
        if (at_end()) return false;
        if (peek() == '\n' || peek() == '\r') {
            if (peek() == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
            ++line;
            return true;
        }
        return false;
    }
};

bool read_quoted(Reader& r, std::string& field, CsvError& error) {
    int opened_on = r.line;
    ++r.pos;  // the opening quote
    for (;;) {
        if (r.at_end()) {
            error = {opened_on, "a quoted field is not closed"};
            return false;
        }
        char c = r.peek();
        if (c == '"') {
            if (r.pos + 1 < r.text.size() && r.text[r.pos + 1] == '"') {
                field += '"';
                r.pos += 2;
                continue;
            }
            ++r.pos;
            if (!r.at_end() && r.peek() != ',' && r.peek() != '\n' && r.peek() != '\r') {
                error = {r.line, "text follows the closing quote of a field"};
                return false;
            }
            return true;
        }
        if (r.take_line_end()) {
            field += '\n';
            continue;
        }
        field += c;
        ++r.pos;
    }
}

bool read_plain(Reader& r, std::string& field, CsvError& error) {
    while (!r.at_end() && r.peek() != ',' && r.peek() != '\n' && r.peek() != '\r') {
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

bool parse_csv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error) {
    rows.clear();
    Reader r;
    r.text = text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") r.pos = 3;
    while (!r.at_end()) {
        if (r.take_line_end()) continue;  // an empty line
        CsvRow row{r.line, {}};
        for (;;) {
            std::string field;
            bool ok = !r.at_end() && r.peek() == '"' ? read_quoted(r, field, error) : read_plain(r, field, error);
            if (!ok) return false;
            row.fields.push_back(std::move(field));
            if (!r.at_end() && r.peek() == ',') {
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
