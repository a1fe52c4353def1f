// The one rule of a player's name, as set-up, the lobby and the room use it.
#include "platform/player_name.h"

#include <gtest/gtest.h>

#include "platform/code_pages.h"

namespace {

TEST(PlayerName, EndsAtItsFirstBlankHoldsSixAndStartsWithACapital) {
    const int cp852 = *code_page_of_number(852);
    const struct {
        const char* typed;
        int page;
        std::optional<std::string> name;
    } cases[] = {
        {"bob   ", cp437_page, "Bob"},
        {"al bo ", cp437_page, "Al"},          // cut at the first blank
        {"1bob  ", cp437_page, "1bob"},        // a digit stays
        {"ANNA", cp437_page, "ANNA"},
        {" bob  ", cp437_page, std::nullopt},  // a leading blank is asked again
        {"      ", cp437_page, std::nullopt},
        {"", cp437_page, std::nullopt},
        {"abcdefg", cp437_page, std::nullopt},  // seven characters
        {"abcdef ghi", cp437_page, "Abcdef"},
        {"\x82mile", cp437_page, "\x90mile"},  // é made É in 437
        {"\xA7\x65", cp852, "\xA6\x65"},         // ž made Ž in 852
        {"a\x7F", cp437_page, std::nullopt},
        {"a\xFF", cp437_page, std::nullopt},     // the invisible blank
    };
    for (const auto& c : cases) EXPECT_EQ(player_name(c.typed, c.page), c.name) << c.typed;
}

}  // namespace
