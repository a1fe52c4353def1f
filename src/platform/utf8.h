// UTF-8, the form of file names, of the author's files and of what a terminal
// shows, read and written one character at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// The character at pos, pos moved past it; false, pos unmoved, when the bytes
// there are not one well-formed character (overlong forms and surrogates too).
inline bool next(std::string_view text, std::size_t& pos, char32_t& ch) {
    if (pos >= text.size()) return false;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    const int extra = lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : -1;
    if (extra < 0 || text.size() - pos <= static_cast<std::size_t>(extra)) return false;
    char32_t value = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int i = 1; i <= extra; ++i) {
        const std::uint8_t b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) return false;
        value = (value << 6) | (b & 0x3Fu);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    pos += static_cast<std::size_t>(extra) + 1;
    ch = value;
    return true;
}

inline void append(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
        return;
    }
    const int extra = ch < 0x800 ? 1 : ch < 0x10000 ? 2 : 3;
    static constexpr unsigned lead_bits[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(lead_bits[extra] | (ch >> (6 * extra)));
    for (int i = extra - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((ch >> (6 * i)) & 0x3F));
}

}  // namespace utf8
