#include <gtest/gtest.h>

#include "formats/html_entities.h"
#include "formats/page_text.h"

TEST(Cp437, ConvertsLettersOfWesternLanguagesAndBack) {
    std::string out, error;
    ASSERT_TRUE(utf8_to_cp437("Caf\u00e9 \u00c5ngstr\u00f6m \u00bd \u00b0C \u03c0", out, error)) << error;
    EXPECT_EQ(out, "Caf\x82 \x8Fngstr\x94m \xAB \xF8" "C \xE3");
    EXPECT_EQ(cp437_to_utf8(out), "Caf\u00e9 \u00c5ngstr\u00f6m \u00bd \u00b0C \u03c0");
}

TEST(Cp437, EveryByteSurvivesTheWayOutAndBack) {
    for (int b = 1; b < 256; ++b) {  // control bytes travel as their screen glyphs
        std::string byte(1, static_cast<char>(b)), out, error;
        ASSERT_TRUE(utf8_to_cp437(cp437_to_utf8(byte), out, error)) << b;
        EXPECT_EQ(out, byte) << b;
    }
}

TEST(Cp437, FoldsTypographicPunctuation) {
    std::string out, error;
    ASSERT_TRUE(utf8_to_cp437("\u201cWait\u2026\u201d \u2013 it\u2019s co\u00adop", out, error)) << error;
    EXPECT_EQ(out, "\"Wait...\" - it's coop");
}

TEST(Cp437, RefusesWhatItCannotShowAndSaysWhich) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"5 \u20ac", "'\u20ac' (U+20AC) is not in code page 437"},
        {"\u0151", "'\u0151' (U+0151) is not in code page 437"},
        {"a\tb", "control character U+0009 is not in code page 437"},
        {"e\u0301", "'\u0301' (U+0301) is not in code page 437"},
        {"bad \xC3", "text is not valid UTF-8"},
        {"overlong \xC0\xAF", "text is not valid UTF-8"},
        {"surrogate \xED\xA0\x80", "text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        EXPECT_FALSE(utf8_to_cp437(c.text, out, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(HtmlEntities, DecodesNamedAndNumericReferences) {
    EXPECT_EQ(decode_html_entities("&quot;Tom &amp; Jerry&quot; &#039;s &lt;b&gt;"), "\"Tom & Jerry\" 's <b>");
    EXPECT_EQ(decode_html_entities("Pok&eacute;mon &#x263A; &#233;"), "Pok\u00e9mon \u263a \u00e9");
    EXPECT_EQ(decode_html_entities("&rsquo;&ldquo;&hellip;"), "\u2019\u201c\u2026");
}

TEST(HtmlEntities, LeavesWhatIsNoReferenceAlone) {
    EXPECT_EQ(decode_html_entities("AT&T; R&D & more &nosuch; &#xZZ; &#0; &"), "AT&T; R&D & more &nosuch; &#xZZ; &#0; &");
}
