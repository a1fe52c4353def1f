/*
 * Turns HTML text into plain text in two steps. html_to_plain first drops tags, turns
 * line-breaking tags into "\n" and shrinks each run of whitespace to one blank. It then hands the
 * result to decode_html_entities, which replaces each &name; from the table, and each decimal or
 * hex &#...; reference, with its UTF-8 bytes. Because references are decoded last, "&lt;" becomes
 * '<' only after the tags are gone and is never read as a tag.
 */
#include "formats/html_entities.h"

#include "platform/utf8.h"

namespace {
// name is written without the '&' and the ';', as lookup is given it.
struct Entity {
    const char* name;
    char32_t code_point;
};
// The named references of Latin-1 and of the punctuation that trivia texts use.
constexpr Entity entities[] = {
    {"quot", 0x22},    {"amp", 0x26},     {"apos", 0x27},    {"lt", 0x3C},      {"gt", 0x3E},
    {"nbsp", 0xA0},    {"iexcl", 0xA1},   {"cent", 0xA2},    {"pound", 0xA3},   {"curren", 0xA4},
    {"yen", 0xA5},     {"brvbar", 0xA6},  {"sect", 0xA7},    {"uml", 0xA8},     {"copy", 0xA9},
    {"ordf", 0xAA},    {"laquo", 0xAB},   {"not", 0xAC},     {"shy", 0xAD},     {"reg", 0xAE},
    {"macr", 0xAF},    {"deg", 0xB0},     {"plusmn", 0xB1},  {"sup2", 0xB2},    {"sup3", 0xB3},
    {"acute", 0xB4},   {"micro", 0xB5},   {"para", 0xB6},    {"middot", 0xB7},  {"cedil", 0xB8},
    {"sup1", 0xB9},    {"ordm", 0xBA},    {"raquo", 0xBB},   {"frac14", 0xBC},  {"frac12", 0xBD},
    {"frac34", 0xBE},  {"iquest", 0xBF},  {"Agrave", 0xC0},  {"Aacute", 0xC1},  {"Acirc", 0xC2},
    {"Atilde", 0xC3},  {"Auml", 0xC4},    {"Aring", 0xC5},   {"AElig", 0xC6},   {"Ccedil", 0xC7},
    {"Egrave", 0xC8},  {"Eacute", 0xC9},  {"Ecirc", 0xCA},   {"Euml", 0xCB},    {"Igrave", 0xCC},
    {"Iacute", 0xCD},  {"Icirc", 0xCE},   {"Iuml", 0xCF},    {"ETH", 0xD0},     {"Ntilde", 0xD1},
    {"Ograve", 0xD2},  {"Oacute", 0xD3},  {"Ocirc", 0xD4},   {"Otilde", 0xD5},  {"Ouml", 0xD6},
    {"times", 0xD7},   {"Oslash", 0xD8},  {"Ugrave", 0xD9},  {"Uacute", 0xDA},  {"Ucirc", 0xDB},
    {"Uuml", 0xDC},    {"Yacute", 0xDD},  {"THORN", 0xDE},   {"szlig", 0xDF},   {"agrave", 0xE0},
    {"aacute", 0xE1},  {"acirc", 0xE2},   {"atilde", 0xE3},  {"auml", 0xE4},    {"aring", 0xE5},
    {"aelig", 0xE6},   {"ccedil", 0xE7},  {"egrave", 0xE8},  {"eacute", 0xE9},  {"ecirc", 0xEA},
    {"euml", 0xEB},    {"igrave", 0xEC},  {"iacute", 0xED},  {"icirc", 0xEE},   {"iuml", 0xEF},
    {"eth", 0xF0},     {"ntilde", 0xF1},  {"ograve", 0xF2},  {"oacute", 0xF3},  {"ocirc", 0xF4},
    {"otilde", 0xF5},  {"ouml", 0xF6},    {"divide", 0xF7},  {"oslash", 0xF8},  {"ugrave", 0xF9},
    {"uacute", 0xFA},  {"ucirc", 0xFB},   {"uuml", 0xFC},    {"yacute", 0xFD},  {"thorn", 0xFE},
    {"yuml", 0xFF},    {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"hellip", 0x2026},
    {"prime", 0x2032}, {"Prime", 0x2033}, {"euro", 0x20AC},  {"trade", 0x2122}, {"pi", 0x3C0},
    {"alpha", 0x3B1},  {"beta", 0x3B2},   {"Omega", 0x3A9},  {"Sigma", 0x3A3},  {"infin", 0x221E},
    {"le", 0x2264},    {"ge", 0x2265},    {"asymp", 0x2248}, {"radic", 0x221A}, {"bull", 0x2022},
};

// The code point of the reference that starts just after '&' and ends before ';'.
bool lookup(std::string_view ref, char32_t& cp) {
    // A numeric reference: "#233" is decimal and "#xE9" or "#XE9" is hex, both giving U+00E9.
    if (ref.size() >= 2 && ref[0] == '#') {
        bool hex = ref[1] == 'x' || ref[1] == 'X';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        // At most 7 digits, so the value cannot wrap char32_t before the range check: 9999999 and
        // 0xFFFFFFF both fit.
        if (digits.empty() || digits.size() > 7) return false;
        cp = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
        }
        // Zero, values past U+10FFFF and the surrogate range are refused, so the reference stays
        // in the text as written.
        return cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    // Names are compared case by case in a linear scan, so "Agrave" and "agrave" are different
    // references.
    for (const Entity& e : entities) {
        if (ref == e.name) {
            cp = e.code_point;
            return true;
        }
    }
    return false;
}
}  // namespace

std::string decode_html_entities(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A reference counts only when its ';' lies at most 10 bytes after the '&', that is, a
        // name of 9 characters or fewer; otherwise the '&' is plain text.
        std::size_t semicolon = text[pos] == '&' ? text.find(';', pos) : std::string_view::npos;
        char32_t cp = 0;
        if (semicolon != std::string_view::npos && semicolon - pos <= 10 && lookup(text.substr(pos + 1, semicolon - pos - 1), cp)) {
            utf8::append(out, cp);
            pos = semicolon + 1;
        } else {
            // An unknown or unclosed reference keeps its '&', and reading goes on from the next
            // byte.
            out += text[pos++];
        }
    }
    return out;
}

namespace {
// The tag's name in lower case, a leading '/' kept: "br", "/p".
std::string tag_name(std::string_view tag) {
    std::string name;
    for (char c : tag) {
        // The name stops at whitespace, '>' or a '/' after its first character, so "<br/>" gives
        // br, while "</p>" keeps /p.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || (c == '/' && !name.empty())) break;
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name;
}

bool breaks_line(const std::string& name) {
    // Only br and the closing tags of block elements break the line; an opening <p> adds nothing.
    for (const char* n : {"br", "/p", "/div", "/li", "/h1", "/h2", "/h3", "/h4", "/h5", "/h6", "/tr"}) {
        if (name == n) return true;
    }
    return false;
}

void add_blank(std::string& out) {
    // A blank is added only after text, so never at the start, twice in a row, or after a line
    // break.
    if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
}

void add_line_break(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty()) out += '\n';
}
}  // namespace

std::string html_to_plain(std::string_view html) {
    std::string out;
    std::size_t pos = 0;
    while (pos < html.size()) {
        char c = html[pos];
        if (c == '<') {
            std::size_t close = html.find('>', pos);
            // A '<' with no '>' after it drops the rest of the text as one tag.
            if (close == std::string_view::npos) close = html.size();
            if (breaks_line(tag_name(html.substr(pos + 1, close - pos - 1)))) add_line_break(out);
            pos = close + 1;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            add_blank(out);
            ++pos;
        } else {
            out += c;
            ++pos;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    // Blanks and line breaks at the end were dropped just before this, so a trailing "&nbsp;"
    // still comes out as U+00A0.
    return decode_html_entities(out);
}
