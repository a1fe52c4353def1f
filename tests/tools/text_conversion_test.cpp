/*
 * Checks the conversion between UTF-8 and a set's single-byte code page, the advice on which page
 * would hold the letters a page lacks, and HTML entity decoding. utf8_to_page and page_to_utf8
 * take a page index, which page_of finds from a page number. to_page works through a
 * PageConversion that gathers lacking characters and counts transliterations across calls.
 * lacking_problem and advise_page then turn what it gathered into the message a user sees.
 */
#include <gtest/gtest.h>

#include "formats/html_entities.h"
#include "formats/languages.h"
#include "formats/page_text.h"
#include "platform/utf8.h"

namespace {
// value() is taken unchecked, so each test names only page numbers it expects to exist.
int page_of(int number) { return code_page_of_number(number).value(); }

// Collects code points until utf8::next returns false, so an expected list of characters can be
// written as one UTF-8 string.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    char32_t ch = 0;
    for (std::size_t pos = 0; utf8::next(text, pos, ch);) out.push_back(ch);
    return out;
}
}  // namespace

// Each case converts to bytes, compares them, then converts those bytes back and expects the
// starting UTF-8, so both directions hold for these letters.
TEST(PageText, ConvertsLettersIntoTheSetsPageAndBack) {
    struct Case {
        int page;
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {437, "Caf\u00e9 \u00c5ngstr\u00f6m \u00bd \u00b0C \u03c0", "Caf\x82 \x8Fngstr\x94m \xAB \xF8" "C \xE3"},
        {852, "\u0141\u00f3d\u017a, Bia\u0142ystok", "\x9D\xA2" "d\xAB, Bia\x88ystok"},
        {866, "\u041c\u043e\u0441\u043a\u0432\u0430", "\x8C\xAE\xE1\xAA\xA2\xA0"},
        {737, "\u0391\u03b8\u03ae\u03bd\u03b1", "\x80\x9F\xE3\xA4\x98"},
        {850, "\u00c0 Fran\u00e7ois, S\u00e3o Paulo", "\xB7 Fran\x87ois, S\xC6o Paulo"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        ASSERT_TRUE(utf8_to_page(page_of(c.page), c.utf8, out, error)) << c.page << ": " << error;
        EXPECT_EQ(out, c.bytes) << c.page;
        EXPECT_EQ(page_to_utf8(page_of(c.page), out), c.utf8) << c.page;
    }
}

// Control bytes travel as their screen pictures, and come back as the page's
// own character where it has one of the same picture (850's section sign).
TEST(PageText, EveryByteButTheBlanksSurvivesTheWayOutAndBack) {
    // Every page index and every byte from 1 to 0xFF; byte 0 is not tried.
    for (int page = 0; page < code_page_count; ++page) {
        for (int b = 1; b <= 0xFF; ++b) {
            // A byte that reads as a space is skipped, except 0xFF, which must still come back as
            // itself.
            if (b < 0xFF && code_page_char(page, static_cast<std::uint8_t>(b)) == U' ') continue;  // a byte the page leaves blank
            std::string byte(1, static_cast<char>(b)), out, error;
            ASSERT_TRUE(utf8_to_page(page, page_to_utf8(page, byte), out, error)) << page << " " << b << ": " << error;
            // From 0x20 up the byte itself must come back; below it only the same picture, since
            // the page may map that picture to a character of its own.
            if (b >= 0x20) EXPECT_EQ(out, byte) << page << " " << b;
            else EXPECT_EQ(page_to_utf8(page, out), page_to_utf8(page, byte)) << page << " " << b;
        }
    }
}

// Punctuation the page lacks folds to plain ASCII: curly quotes to straight ones, the ellipsis to
// three dots, dashes to a hyphen; the soft hyphen in co-op is dropped, and both kinds of no-break
// space land on one byte.
TEST(PageText, FoldsTypographicPunctuationAndCommaBelowLetters) {
    struct Case {
        int page;
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {437, "\u201cWait\u2026\u201d \u2013 it\u2019s co\u00adop\u00a0! 5\u202fkm", "\"Wait...\" - it's coop\xFF! 5\xFFkm"},
        {852, "\u0218tefan \u021b\u0103ran", "\xB8tefan \xEE\xC7ran"},  // written with the cedilla 852 has
        {437, "5 \u03bcm", "5 \xE6m"},
        {737, "5 \u00b5m", "5 \xA3m"},
        // Quotes as Russian, Greek and French write them: the page's own where it has them.
        {866, "\u00ab\u0412\u043e\u0439\u043d\u0443 \u0438 \u043c\u0438\u0440\u00bb", "\"\x82\xae\xa9\xad\xe3 \xa8 \xac\xa8\xe0\""},
        {737, "\u2039\u03a4\u03b9\u203a \u2014 \u201e\u00a0\u201a", "'\x92\xa0' - \"\xFF'"},
        {437, "\u00abx\u00bb \u2039y\u203a", "\xAEx\xAF 'y'"},
        // Composed first: accents saved apart from their letters, and the Greek question mark.
        {852, "Z\u0301dz\u0301b\u0142o", "\x8D" "d\xAB" "b\x88o"},
        {737, "\u03a4\u03b9\u037e", "\x92\xa0;"},
        {437, "Cafe\u0301", "Caf\x82"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        ASSERT_TRUE(utf8_to_page(page_of(c.page), c.utf8, out, error)) << c.utf8 << ": " << error;
        EXPECT_EQ(out, c.bytes) << c.utf8;
    }
}

// into437 collects across both calls: each lacking character is listed once, in order of first
// appearance, so the Ł of the second text is not added again. Each call still succeeds with
// transliteration off, and changed stays 0.
TEST(PageText, GathersEveryCharacterThePageLacksOnce) {
    PageConversion into437{cp437_page, false, {}, 0, {}};
    std::string out, error;
    ASSERT_TRUE(to_page("Gdzie le\u017cy \u0141\u00f3d\u017a?", into437, out, error)) << error;
    ASSERT_TRUE(to_page("Wis\u0142a i \u0141aba, 5 \u20ac", into437, out, error)) << error;
    EXPECT_EQ(into437.lacking, characters("\u017c\u0141\u017a\u0142\u20ac"));
    // Only the euro sign gets its code point added in this listing.
    EXPECT_EQ(quoted_characters(into437.lacking), "'\u017c', '\u0141', '\u017a', '\u0142', '\u20ac' (U+20AC)");
    EXPECT_EQ(into437.changed, 0);
}

// With transliteration on, only what 437 lacks is changed: ó and ß stay page bytes, while Ł, ź, œ
// and the four Cyrillic letters make 7 changes (Щ as Shch). The € has no plain letters, so it is
// left out of out and kept in lacking.
TEST(PageText, TransliteratesOnlyWhatThePageLacksAndCountsIt) {
    PageConversion c{cp437_page, true, {}, 0, {}};
    std::string out, error;
    ASSERT_TRUE(to_page("\u0141\u00f3d\u017a, Stra\u00dfe, \u0153uvre, \u0429\u0443\u043a\u0430, 5 \u20ac", c, out, error)) << error;
    EXPECT_EQ(out, "L\xA2" "dz, Stra\xE1" "e, oeuvre, Shchuka, 5 ");
    EXPECT_EQ(c.changed, 7);
    EXPECT_EQ(c.lacking, characters("\u20ac"));  // no plain letters for it

    // A page of the letter's own script keeps it in that script, with fewer marks:
    // Greek ΰ and ΐ as ϋ and ϊ, never a Latin y inside a Greek word.
    PageConversion greek{page_of(737), true, {}, 0, {}};
    ASSERT_TRUE(to_page("\u03a4\u03b1\u03b0\u03b3\u03b5\u03c4\u03bf\u03c2 \u0390", greek, out, error)) << error;
    EXPECT_EQ(page_to_utf8(greek.page, out), "\u03a4\u03b1\u03cb\u03b3\u03b5\u03c4\u03bf\u03c2 \u03ca");
    // changed counts each replaced letter once: two here.
    EXPECT_EQ(greek.changed, 2);
    EXPECT_TRUE(greek.lacking.empty());
}

// The call fails on a character it cannot store and names it. A combining accent with no letter to
// compose into is refused like a missing letter, and malformed, overlong and surrogate UTF-8 are
// refused as not UTF-8.
TEST(PageText, RefusesWhatIsNoText) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"5 \u20ac", "'\u20ac' (U+20AC) is not in code page 437"},
        {"\u0151", "'\u0151' (U+0151) is not in code page 437"},
        {"a\tb", "control character U+0009 cannot be stored"},
        {"q\u0301", "'\u0301' (U+0301) is not in code page 437"},  // no letter it composes into
        {"bad \xC3", "text is not valid UTF-8"},
        {"overlong \xC0\xAF", "text is not valid UTF-8"},
        {"surrogate \xED\xA0\x80", "text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        EXPECT_FALSE(utf8_to_page(cp437_page, c.text, out, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Letters a set's page lacks name the language they are of where only one
// fits, else the page that holds them.
TEST(PageAdvice, NamesTheLanguageOrThePageThatHoldsTheLetters) {
    struct Case {
        const char* lacking;
        const char* words;
        // Compared with the number of advice.pages[0]; an empty pages list counts as 0.
        int first_page;  // 0: none
        const char* with = "";  // the other letters of their text, which the page advised must hold too
    } cases[] = {
        {"\u0119\u0142", "Polish needs code page 852", 852},
        {"\u010d", "Central European letters need code page 852", 852},
        {"\u0103\u0219", "Romanian needs code page 852", 852},
        {"\u0434\u0436", "Cyrillic letters need code page 866", 866},
        {"\u044b", "Russian needs code page 866", 866},
        {"\u03bb", "Greek needs code page 737", 737},
        {"\u011f\u0131", "Turkish needs code page 857", 857},
        {"\u00f8", "Nordic letters need code page 865", 865},
        {"\u00f0", "Icelandic needs code page 861", 861},
        {"\u00e3", "Portuguese needs code page 850", 850},
        {"\u00c0", "Western European letters need code page 850", 850},
        {"\u00e4", "code pages 850 (Western European) and 852 (Central European) hold them", 850},
        {"\u00c1\u0142", "code page 852 (Central European) holds them", 852},
        {"\u00c0\u0142", "no one code page holds all of them", 0},
        {"\u0119\u0434", "no one code page holds all of them", 0},
        {"\u0153", "no code page a set can have holds it", 0},
        {"\u0119\u20ac", "Polish needs code page 852, and no code page a set can have holds '\u20ac' (U+20AC)", 852},
        // Never a page that would lose the rest of the text: Cyrillic keeps 437 and 850 out.
        {"\u00e9", "no one code page holds them and the other letters of their text", 0, "\u041a\u0442\u043e"},
        {"\u00e9", "no one code page holds them and the other letters of their text", 0, "\u00ab\u03b8"},
        {"\u00e4", "Slovak needs code page 852", 852, "\u0151"},
        {"\u0142", "Polish needs code page 852", 852, "\u00e9\u00c1"},
    };
    for (const Case& c : cases) {
        PageAdvice advice = advise_page(characters(c.lacking), characters(c.with));
        EXPECT_EQ(advice.words, c.words) << c.lacking;
        EXPECT_EQ(advice.pages.empty() ? 0 : code_page(advice.pages[0]).number, c.first_page) << c.lacking;
    }
    // Within one text, é is in 437 and so is not listed; in the Cyrillic text, ę comes with
    // letters that only 866 holds, so no single page is offered, as in the with cases above.
    PageConversion into437{cp437_page, false, {}, 0, {}}, into866{page_of(866), false, {}, 0, {}};
    std::string out, error;
    ASSERT_TRUE(to_page("\u0119\u0142 \u00e9", into437, out, error) && to_page("\u041a\u0442\u043e \u0119?", into866, out, error));
    // lacking_problem joins the lacking characters, the page's number and name, and the advice.
    EXPECT_EQ(lacking_problem(into437),
              "'\u0119', '\u0142' cannot be stored in this set (code page 437, United States); Polish needs code page 852");
    EXPECT_EQ(lacking_problem(into866), "'\u0119' cannot be stored in this set (code page 866, Cyrillic); "
                                        "no one code page holds them and the other letters of their text");
}

// Named, decimal (leading zeros allowed) and hex references all decode to UTF-8 text.
TEST(HtmlEntities, DecodesNamedAndNumericReferences) {
    EXPECT_EQ(decode_html_entities("&quot;Tom &amp; Jerry&quot; &#039;s &lt;b&gt;"), "\"Tom & Jerry\" 's <b>");
    EXPECT_EQ(decode_html_entities("Pok&eacute;mon &#x263A; &#233;"), "Pok\u00e9mon \u263a \u00e9");
    EXPECT_EQ(decode_html_entities("&rsquo;&ldquo;&hellip;"), "\u2019\u201c\u2026");
}

// Anything that is not a known name or a valid number passes through unchanged, including a bare
// &, an unterminated R&D and &#0;.
TEST(HtmlEntities, LeavesWhatIsNoReferenceAlone) {
    EXPECT_EQ(decode_html_entities("AT&T; R&D & more &nosuch; &#xZZ; &#0; &"), "AT&T; R&D & more &nosuch; &#xZZ; &#0; &");
}
