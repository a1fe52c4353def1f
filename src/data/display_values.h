// The display values no table sets: the spinner's and the answers' category
// colours, the logo's flash, the countdown's bar. quizmake's check reads them
// to warn of a window colour that would hide one.
#pragma once

#include <cstdint>

constexpr std::uint8_t category_highlight_attr[6] = {47, 63, 31, 95, 79, 126};
constexpr std::uint8_t category_mark_attr[6] = {10, 11, 9, 13, 12, 14};
constexpr std::uint8_t flash_attr = 15;
constexpr std::uint8_t counter_attr = 2;
constexpr const char* countdown_block = "\xFE\xFE\xFE\xFE\xFE";
constexpr const char* won_mark = "\x0F";
