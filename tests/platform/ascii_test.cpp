#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(AsciiUpper, ChangesOnlyAsciiLettersWhateverTheLocale) {
    // Code page 437 bytes above 127 (0x82 e-acute, 0xE1 sharp s) are not ASCII
    // letters, and a single-byte locale must not turn them into other bytes.
    const std::string mixed = "quiz_1.dbf \x82\xE1\x7F{|}";
    const std::string upper = "QUIZ_1.DBF \x82\xE1\x7F{|}";
    EXPECT_EQ(ascii_upper(mixed), upper);
    EXPECT_EQ(ascii_upper('a'), 'A');
    EXPECT_EQ(ascii_upper('z'), 'Z');
    EXPECT_EQ(ascii_upper('@'), '@');
    EXPECT_EQ(ascii_upper('`'), '`');
    EXPECT_EQ(ascii_upper('{'), '{');
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "de_DE.ISO-8859-1"}) {
        if (!std::setlocale(LC_CTYPE, name)) continue;  // a locale this machine lacks
        EXPECT_EQ(ascii_upper(mixed), upper) << name;
        EXPECT_EQ(ascii_upper(std::string("index")), "INDEX") << name;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(AsciiNameChar, TakesLettersDigitsAndUnderscoreOnly) {
    for (char c : std::string("azAZ09_")) EXPECT_TRUE(ascii_name_char(c)) << c;
    for (char c : std::string(" +()-.@[`{\x82\xE1")) EXPECT_FALSE(ascii_name_char(c)) << c;
}

}  // namespace
