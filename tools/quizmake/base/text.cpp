/*
 * Text helpers shared across the tool: trimming spaces, tabs and line breaks, pairing a count with
 * its noun in the plural, and escaping text for a terminal by walking it one UTF-8 code point at a
 * time.
 */
#include "base/text.h"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

std::string count_of(std::int64_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

std::string trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

std::string trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    return trim_end(text.substr(start));
}

std::string printable(std::string_view text) {
    std::string out;
    char escape[16];
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t cp = 0;
        // A byte that does not begin a valid sequence is escaped alone as \xNN and skipped by one,
        // so decoding resumes on the byte after it.
        if (!utf8::next(text, pos, cp)) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(text[pos++])));
            out += escape;
        } else if (cp == '\n' || cp == '\t' || cp == '\r') {
            out += cp == '\n' ? "\\n" : cp == '\t' ? "\\t" : "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
            out += escape;
        } else if (cp >= 0x80 && cp < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp));
            out += escape;
        } else {
            // Any other code point is copied as its original bytes, from start to the position
            // utf8::next advanced to, so valid UTF-8 passes through unchanged.
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}
