/*
 * A recursive-descent reader of JSON into a JsonValue tree. parse_json skips a UTF-8 byte order
 * mark, reads one value from depth 0 and then allows only blanks after it. Parser walks text by
 * pos and counts lines. Each of its methods advances pos past what it read and reports failure
 * through fail, which stores the line and message in error and returns false so every caller can
 * pass it straight up. value picks object, array, string, literal word or number by the first
 * character, and objects and arrays call value again one level deeper.
 */
#include "formats/json.h"

#include <charconv>

#include "platform/utf8.h"

namespace {
// Checked at the start of value, so the top value is depth 0 and a value nested 65 containers down
// fails.
constexpr int max_depth = 64;  // deeper nesting is no trivia file and would only risk the stack

struct Parser {
    std::string_view text;
    std::size_t pos = 0;
    int line = 1;
    // Holds the last failure only; each fail overwrites it.
    JsonError error;

    // Returns false so a caller can write return fail(...) or take(c) || fail(...).
    bool fail(const std::string& what) {
        error = {line, what};
        return false;
    }
    // Only here are newlines counted. Strings refuse raw control characters, and numbers and words
    // hold none, so line stays exact.
    void skip_space() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
            if (text[pos] == '\n') ++line;
            ++pos;
        }
    }
    // Skips blanks first, so callers need not; on a mismatch pos stays at the unmatched character.
    bool take(char c) {
        skip_space();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Compares raw bytes at pos, skipping no blanks and not looking at what follows, so "truex"
    // takes "true" and leaves x for the caller's next check to refuse.
    bool take_word(std::string_view word) {
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }

    // Reads exactly four hex digits, most significant first, in either case: "00e9" gives 0xE9.
    // pos moves past each digit read, a bad one included.
    bool hex4(unsigned& v) {
        if (pos + 4 > text.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[pos++];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        return true;
    }

    // Called with pos just past the backslash; appends the decoded character to out as UTF-8.
    bool escape(std::string& out) {
        if (pos >= text.size()) return fail("a string is not closed");
        char c = text[pos++];
        switch (c) {
            case '"': case '\\': case '/': out += c; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return fail("a bad escape in a string");
        }
        unsigned cp = 0;
        if (!hex4(cp)) return fail("a bad \\u escape in a string");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (!take_word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate in a string");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low surrogate with no high one before it.
            return fail("a lone surrogate in a string");
        }
        utf8::append(out, cp);
        return true;
    }

    // Called with pos on the opening quote; appends to out without clearing it and leaves pos past
    // the closing quote. Bytes of 0x80 and above are copied as they are, with no check that they
    // form UTF-8.
    bool string(std::string& out) {
        ++pos;  // the opening quote
        for (;;) {
            if (pos >= text.size()) return fail("a string is not closed");
            char c = text[pos++];
            if (c == '"') return true;
            if (c == '\\') {
                if (!escape(out)) return false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // Raw bytes below 0x20, newline and tab among them, must be escaped in JSON.
                return fail("a control character in a string");
            } else {
                out += c;
            }
        }
    }

    // Returns how many ASCII digits it passed, zero when there are none.
    std::size_t digits() {
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        return pos - start;
    }

    // The JSON form only: strtod would also take "-nan", "-inf" and hex.
    bool number(JsonValue& v) {
        std::size_t start = pos;
        // value has checked pos < text.size(), so text[pos] is readable.
        if (text[pos] == '-') ++pos;
        std::size_t whole = pos;
        if (digits() == 0) return fail("a value that is not JSON");
        // pos - whole is the count of integer digits: "0" and "0.5" pass, "012" fails.
        if (text[whole] == '0' && pos - whole > 1) return fail("a number with a leading zero");
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (digits() == 0) return fail("a number without digits after its point");
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
            if (digits() == 0) return fail("a number without digits in its exponent");
        }
        // The text keeps the number as written, so "1.50e2" stays that way while value holds 150.
        v.text = text.substr(start, pos - start);
        auto [end, status] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), v.value);
        // from_chars must take the whole text; a magnitude such as 1e400 yields
        // result_out_of_range.
        if (status != std::errc() || end != v.text.data() + v.text.size()) {
            std::string shown = v.text.size() > 40 ? v.text.substr(0, 40) + "..." : v.text;
            return fail("the number " + shown + " is beyond what a double holds");
        }
        v.kind = JsonValue::number;
        return true;
    }

    bool value(JsonValue& v, int depth) {
        if (depth > max_depth) return fail("nesting too deep");
        skip_space();
        // Set after the blanks, so a value's line is that of its first character.
        v.line = line;
        if (pos >= text.size()) return fail("the text ends where a value should be");
        char c = text[pos];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.kind = JsonValue::string;
            return string(v.text);
        }
        // flag is true only for true; for false it stays false, and kind still becomes boolean.
        v.flag = take_word("true");
        if (v.flag || take_word("false")) {
            v.kind = JsonValue::boolean;
            return true;
        }
        // Every caller passes a fresh JsonValue, whose kind is already null.
        if (take_word("null")) return true;
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        return fail("a value that is not JSON");
    }

    bool array(JsonValue& v, int depth) {
        ++pos;
        v.kind = JsonValue::array;
        // An empty array. After a ',' a value is required, so "[1,]" fails at the ']'.
        if (take(']')) return true;
        do {
            v.items.emplace_back();
            if (!value(v.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']') || fail("a ',' or ']' is missing in an array");
    }

    bool object(JsonValue& v, int depth) {
        ++pos;
        v.kind = JsonValue::object;
        if (take('}')) return true;
        do {
            skip_space();
            std::string name;
            // Blanks are skipped by hand here because the quote is checked before string consumes
            // it.
            if (pos >= text.size() || text[pos] != '"') return fail("a member name is missing in an object");
            if (!string(name)) return false;
            if (!take(':')) return fail("a ':' is missing in an object");
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            // A repeated name replaces the earlier member, so the last value is kept.
            v.fields[name] = std::move(member);
        } while (take(','));
        return take('}') || fail("a ',' or '}' is missing in an object");
    }
};
}  // namespace

// Works on any kind: a value that is not an object has no fields and gives nullptr.
const JsonValue* JsonValue::find(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

bool parse_json(std::string_view text, JsonValue& out, JsonError& error) {
    Parser p;
    p.text = text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") p.pos = 3;
    // out is reset before reading; on failure it may hold what was read before the error.
    out = JsonValue{};
    if (!p.value(out, 0)) {
        error = p.error;
        return false;
    }
    p.skip_space();
    // Only blanks may follow the value; the error names the line the extra text starts on.
    if (p.pos != text.size()) {
        error = {p.line, "text follows the JSON value"};
        return false;
    }
    return true;
}
