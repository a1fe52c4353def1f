// The rule of a player's name, one for every way a player is named: typed at
// the host's keyboard in set-up or in the room's lobby, or sent by a phone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t max_player_name_chars = 6;

// A player's name as the game keeps it, from text in the set's code page (an
// index of platform/code_pages.h): the text up to its first blank, its first
// letter a capital. nullopt when that is no name: empty or starting with a
// blank (asked again), longer than 6 characters, or holding a byte no name
// may hold (NUL, DEL, the invisible blank 0xFF).
std::optional<std::string> player_name(std::string_view typed, int code_page);
