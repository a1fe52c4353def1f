#include "platform/tables/key_expression.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "platform/ascii.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/table_errors.h"
#include "platform/texts.h"

namespace {

// Nested UPPER() deeper than this is surely not a key anyone means.
constexpr int max_nesting = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Parser {
    const std::string& text;
    const std::vector<DbfField>& fields;
    std::size_t pos = 0;
    int error = 0;
    std::string detail;

    struct Item {
        const DbfField* field;
        bool upper;
    };

    void fail(int number, const std::string& why) {
        if (error) return;
        error = number;
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        detail = N_("Expression:") + ("\n" + text + "\n") + why;
    }

    void skip_blanks() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
    bool take(char c) {
        skip_blanks();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    std::string name() {
        skip_blanks();
        std::size_t start = pos;
        while (pos < text.size() && ascii_name_char(text[pos])) ++pos;
        return ascii_upper(text.substr(start, pos - start));
    }
    const DbfField* find_field(const std::string& upper_name) const {
        for (const DbfField& f : fields)
            if (ascii_upper(f.name) == upper_name) return &f;
        return nullptr;
    }

    // sum := term { '+' term }
    std::vector<Item> sum(int depth, bool upper) {
        std::vector<Item> items = term(depth, upper);
        while (!error && take('+')) {
            std::vector<Item> more = term(depth, upper);
            items.insert(items.end(), more.begin(), more.end());
        }
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        if (items.size() > 1) need_text(items, N_("+ joins only character fields: "));
        return items;
    }

    // term := FIELD | UPPER '(' sum ')'
    std::vector<Item> term(int depth, bool upper) {
        if (error) return {};
        std::string word = name();
        if (word.empty()) {
            skip_blanks();
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            fail(key_error_unsupported, pos < text.size() ? N_("Not understood: ") + text.substr(pos)
                                                          // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                                                          : N_("A field name is missing at the end"));
            return {};
        }
        if (take('(')) {
            if (word != "UPPER") {
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                fail(key_error_unsupported, N_("Function not supported: ") + word + "()");
                return {};
            }
            if (depth >= max_nesting) {
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                fail(key_error_unsupported, N_("UPPER() nested too deeply"));
                return {};
            }
            std::vector<Item> inner = sum(depth + 1, true);
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            if (!error && !take(')')) fail(key_error_unsupported, N_("A closing bracket is missing"));
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            if (!error) need_text(inner, N_("UPPER() takes only character fields: "));
            return inner;
        }
        const DbfField* f = find_field(word);
        if (!f) {
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            fail(key_error_unknown_field, N_("No such field: ") + word);
            return {};
        }
        return {Item{f, upper}};
    }

    void need_text(const std::vector<Item>& items, const std::string& why) {
        for (const Item& i : items)
            if (i.field->type != 'C') fail(key_error_type, why + i.field->name);
    }
};

}  // namespace

const char* key_expression_error_text(int number) {
    switch (number) {
        // TRANSLATORS: an error page's title under its number, at most 70 columns.
        case key_error_unsupported: return N_("Key Expression is not Supported");
        // TRANSLATORS: an error page's title under its number, at most 70 columns.
        case key_error_unknown_field: return N_("Key Expression Names no Field of the Table");
        // TRANSLATORS: an error page's title under its number, at most 70 columns.
        case key_error_type: return N_("Key Expression Type is not Supported");
        // TRANSLATORS: an error page's title under its number, at most 70 columns.
        case key_error_too_long: return N_("Key Expression is too Long");
        default: return nullptr;
    }
}

int parse_key_expression(const std::string& text, const std::vector<DbfField>& fields,
                         KeyExpression& out, std::string& detail) {
    Parser p{text, fields, 0, 0, {}};
    std::vector<Parser::Item> items = p.sum(0, false);
    p.skip_blanks();
    if (!p.error && p.pos < text.size())
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        p.fail(key_error_unsupported, N_("Not understood: ") + text.substr(p.pos));
    if (!p.error && items.size() == 1) {
        char t = items[0].field->type;
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        if (t == 'D') p.fail(key_error_type, N_("Date keys are not supported: ") + items[0].field->name);
        else if (t != 'C' && t != 'N' && t != 'F' && t != 'L')
            p.fail(key_error_type, kit_line(kit_lines::field_type, {std::string(1, t)}));
    }
    if (p.error) {
        detail = p.detail;
        return p.error;
    }
    out = KeyExpression{};
    char t = items[0].field->type;
    out.type = (items.size() > 1 || t == 'C') ? 'C' : (t == 'L' ? 'L' : 'N');
    for (const Parser::Item& i : items)
        out.parts.push_back({i.field->offset, i.field->width, i.upper});
    detail.clear();
    return 0;
}

std::string evaluate_key(const KeyExpression& expr, const std::uint8_t* record) {
    std::string key;
    for (const KeyExpression::Part& part : expr.parts) {
        std::string text(reinterpret_cast<const char*>(record) + part.offset,
                         static_cast<std::size_t>(part.width));
        key += part.upper ? ascii_upper(text) : text;
    }
    if (expr.type == 'N') return double_key(dbase_number(key.data(), key.size()));
    if (expr.type == 'L') return key.substr(0, 1);
    return key;
}

double dbase_number(const char* text, std::size_t width) {
    std::size_t i = 0;
    while (i < width && text[i] == ' ') ++i;
    bool negative = false;
    if (i < width && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only plain decimal digits count: "inf" or "nan" in a field reads as 0,
    // as the old kit read it, and keeps numeric keys in a total order.
    std::size_t start = i;
    std::size_t digits = 0;
    while (i < width && is_digit(text[i])) ++i, ++digits;
    if (i < width && text[i] == '.') {
        ++i;
        while (i < width && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    std::size_t end = i;
    if (i < width && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < width && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < width && is_digit(text[j])) {
            while (j < width && is_digit(text[j])) ++j;
            end = j;
        }
    }
    double value = 0.0;
    std::from_chars(text + start, text + end, value);  // out of range leaves 0
    return negative ? -value : value;
}

std::string double_key(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint8_t b[8];
    file_bytes::put_le64(b, bits);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

double key_double(const std::string& key) {
    std::uint8_t b[8] = {};
    std::memcpy(b, key.data(), std::min<std::size_t>(8, key.size()));  // compared in every index descent
    return std::bit_cast<double>(file_bytes::get_le64(b));
}
