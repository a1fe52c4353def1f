/*
 * Makes the form of a player's name that the game stores from typed text, in the set's code page,
 * or refuses the text.
 */
#include "platform/player_name.h"

#include <algorithm>
#include <cstdint>

#include "platform/code_pages.h"

std::optional<std::string> player_name(std::string_view typed, int code_page) {
    // A leading blank makes find return 0, which leaves an empty name that is then refused. Text
    // with no blank is kept whole.
    std::string name(typed.substr(0, typed.find(' ')));
    if (name.empty() || name.size() > max_player_name_chars) return std::nullopt;
    const auto unfit = [](char c) { return c == '\0' || c == '\x7F' || c == '\xFF'; };
    if (std::any_of(name.begin(), name.end(), unfit)) return std::nullopt;
    name[0] = static_cast<char>(code_page_upper(code_page, static_cast<std::uint8_t>(name[0])));
    return name;
}
