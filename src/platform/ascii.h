// Upper case for ASCII letters only. Table names, field names, index keys and
// the game's texts are compared and shown the same in every locale (the
// terminal switches to the player's), and code page 437 letters above 127 stay
// as they are.
#pragma once

#include <string>
#include <string_view>

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A letter, digit or underscore of a dBASE name, whatever the locale.
constexpr bool ascii_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}
