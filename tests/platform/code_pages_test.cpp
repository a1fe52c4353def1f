#include "platform/code_pages.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace {

// value() throws when the number names no page, so an unknown number in a case table fails the
// test rather than testing a wrong page.
int page_of(int number) { return code_page_of_number(number).value(); }

// A letter's capital by ICU's rules for a language; the letter itself where
// the capital is more than one character. The letter follows an "a", as in a
// word: Greek keeps the tonos on ή only where it is a word of its own.
char32_t icu_upper(char32_t ch, const char* locale) {
    // in holds the "a" and then the letter as one or two UTF-16 units, so three units are always
    // enough; out has room for capitals that grow into several units.
    UChar in[3] = {u'a'}, out[8];
    int32_t in_length = 1;
    UBool error = false;
    U16_APPEND(in, in_length, 3, static_cast<UChar32>(ch), error);
    UErrorCode status = U_ZERO_ERROR;
    // The capital of the leading "a" is always the single unit "A", so the letter's capital starts
    // at index 1 of out.
    int32_t length = u_strToUpper(out, 8, in, in_length, locale, &status);
    if (U_FAILURE(status) || error) {
        ADD_FAILURE() << "ICU cannot upper-case U+" << std::hex << static_cast<std::uint32_t>(ch);
        return ch;
    }
    // If reading one code point after "A" reaches the end of out, the capital is one character.
    // For ß, ICU gives "ASS": i stops at 2 of 3, so ß itself is returned.
    UChar32 capital = 0;
    int32_t i = 1;  // after the "A"
    U16_NEXT(out, i, length, capital);
    return i == length ? static_cast<char32_t>(capital) : ch;
}

// One byte of a page converted by the C library's iconv, empty when iconv
// knows no character for it.
std::string iconv_byte(const std::string& from, const char* to, std::uint8_t byte) {
    // iconv_open takes the target first and the source second; a converter is opened and closed
    // for each byte, so no shift state carries over from one byte to the next.
    iconv_t cd = iconv_open(to, from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv lacks " << from;
        return {};
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_p = in;
    char* out_p = out;
    std::size_t in_left = 1, out_left = sizeof out;
    std::size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    // iconv returns (size_t)-1 for a byte it cannot convert, and an empty string tells the caller
    // the page has no character there.
    if (done == static_cast<std::size_t>(-1)) return {};
    // The bytes written are those between out and out_p: sizeof out minus out_left.
    return std::string(out, sizeof out - out_left);
}

// Assembles up to four little-endian bytes into a code point. For example, "\xE9\x00\x00\x00"
// gives U+00E9; an empty string gives 0.
char32_t utf32_of(const std::string& le) {
    char32_t ch = 0;
    for (std::size_t i = 0; i < le.size() && i < 4; ++i) ch |= static_cast<char32_t>(static_cast<unsigned char>(le[i])) << (8 * i);
    return ch;
}

TEST(CodePages, EveryPageShowsTheUpperHalfAsTheCLibrarysIconvDoes) {
    // The page name for iconv is "CP" and the page's number, such as "CP852".
    for (int p = 0; p < code_page_count; ++p) {
        const std::string name = "CP" + std::to_string(code_page(p).number);
        for (int b = 0x80; b <= 0xFF; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            std::string utf8 = iconv_byte(name, "UTF-8", byte);
            if (byte == 0xFF) {
                // The no-break space, which every one of these pages puts at 0xFF, shows blank.
                EXPECT_EQ(utf8, "\u00A0") << name;
                EXPECT_STREQ(code_page_utf8(p, byte), " ") << name;
                continue;
            }
            if (utf8.empty()) {
                // Bytes the page leaves without a character (three in code page 857,
                // for Python as for iconv) show blank and hold nothing typed.
                EXPECT_EQ(code_page_char(p, byte), U' ') << name << " " << b;
                continue;
            }
            // Each byte is checked three ways: its UTF-8 text, its code point via UTF-32LE, and
            // code_page_byte of that code point back to the same byte. So no two bytes of a page
            // may share a character.
            EXPECT_EQ(code_page_utf8(p, byte), utf8) << name << " " << b;
            char32_t ch = utf32_of(iconv_byte(name, "UTF-32LE", byte));
            EXPECT_EQ(code_page_char(p, byte), ch) << name << " " << b;
            EXPECT_EQ(code_page_byte(p, ch), byte) << name << " " << b;
        }
    }
}

// The lower half must match 437's tables byte for byte in every page, so control bytes show as
// 437's pictures whatever the set's page.
TEST(CodePages, TheLowerHalfIsAsciiWithCodePage437sPicturesInEveryPage) {
    for (int p = 0; p < code_page_count; ++p) {
        for (int b = 0; b < 0x80; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            EXPECT_STREQ(code_page_utf8(p, byte), cp437_to_utf8(byte)) << p << " " << b;
            EXPECT_EQ(code_page_ascii(p, byte), cp437_to_ascii(byte)) << p << " " << b;
        }
        EXPECT_STREQ(code_page_utf8(p, 0x0F), "☼");
        EXPECT_STREQ(code_page_utf8(p, 0x7F), "⌂");
        // code_page_byte gives an empty optional for characters that are not typed. Pictures and
        // the blank shown for 0xFF come from a byte but never go back to one.
        EXPECT_EQ(code_page_byte(p, U'A'), 'A');
        EXPECT_FALSE(code_page_byte(p, U'☼')) << "a picture is no typed character";
        EXPECT_FALSE(code_page_byte(p, U'\u00A0')) << "the blank of 0xFF is no typed character";
    }
}

TEST(CodePages, LanguageDriverBytesAndNumbersNameThePages) {
    const struct {
        std::uint8_t driver;
        int number;
    } cases[] = {
        {0x00, 437}, {0x01, 437}, {0x02, 850}, {0x64, 852}, {0x65, 866},
        {0x6A, 737}, {0x6B, 857}, {0x66, 865}, {0x67, 861},
    };
    // Each case must map both ways: from driver byte to page, and from the page's number back to
    // the same page index.
    for (const auto& c : cases) {
        std::optional<int> page = code_page_of_driver(c.driver);
        ASSERT_TRUE(page) << int(c.driver);
        EXPECT_EQ(code_page(*page).number, c.number) << int(c.driver);
        EXPECT_EQ(code_page_of_number(c.number), page) << c.number;
    }
    EXPECT_EQ(code_page_of_number(437), cp437_page);
    // 0x03, 0xC9 and 1252 find no page; callers get an empty optional rather than a fallback page.
    EXPECT_FALSE(code_page_of_driver(0x03)) << "Windows ANSI is no DOS page";
    EXPECT_FALSE(code_page_of_driver(0xC9));
    EXPECT_FALSE(code_page_of_number(1252));
    // A page index out of range, as a damaged cell could hold, reads as 437.
    EXPECT_EQ(code_page(-1).number, 437);
    // code_page_count is one past the last index and 255 lies far beyond it; both read as 437,
    // where 0xD5 shows ╒ and stands in as '+'.
    EXPECT_STREQ(code_page_utf8(code_page_count, 0xD5), "╒");
    EXPECT_EQ(code_page_ascii(255, 0xD5), '+');
}

TEST(CodePages, AsciiStandInsAreLettersWithoutMarksAndBoxesAs437HasThem) {
    const struct {
        int number;
        std::uint8_t byte;
        char ascii;
        const char* what;
    } cases[] = {
        {852, 0x88, 'l', "l with stroke"},
        {852, 0x9D, 'L', "L with stroke"},
        {852, 0xA9, 'e', "e with ogonek"},
        {852, 0x8A, 'O', "O with double acute"},
        {850, 0x9B, 'o', "o with stroke"},
        {850, 0xE7, 't', "thorn"},
        {850, 0xE1, 's', "sharp s, as in 437"},
        {850, 0xCD, '-', "double line across, as in 437"},
        {866, 0x9F, 'Y', "ya"},
        {866, 0xEF, 'y', "ya"},
        {866, 0x86, 'Z', "zhe"},
        {866, 0xF0, 'E', "yo, e without its diaeresis"},
        {866, 0xFC, 'N', "numero sign"},
        {866, 0xB0, ':', "light shade, as in 437"},
        {737, 0x9F, 't', "theta"},
        {737, 0x87, 'O', "Theta, as 437 shows it"},
        {737, 0x80, 'A', "Alpha"},
        {737, 0xE1, 'a', "alpha with tonos"},
        {857, 0x98, 'I', "I with dot above"},
        {857, 0x9F, 's', "s with cedilla"},
        {857, 0xD5, ' ', "a byte with no character"},
        {861, 0x8C, 'd', "eth"},
        {865, 0xAF, 'o', "currency sign"},
    };
    // page_of throws for a number no page has, so each case's page must exist.
    for (const auto& c : cases) EXPECT_EQ(code_page_ascii(page_of(c.number), c.byte), c.ascii) << c.number << " " << c.what;
}

TEST(CodePages, EveryStandInIsPrintableAndACharacterReadsAlikeInEveryPage) {
    for (int p = 0; p < code_page_count; ++p) {
        for (int b = 0x80; b < 0x100; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            char a = code_page_ascii(p, byte);
            EXPECT_TRUE(a >= 0x20 && a < 0x7F) << p << " " << b;
            if (a == '?') {
                EXPECT_STREQ(code_page_utf8(p, byte), "¿") << p << " " << b;
            }
            if (std::optional<std::uint8_t> in437 = code_page_byte(cp437_page, code_page_char(p, byte))) {
                EXPECT_EQ(a, cp437_to_ascii(*in437)) << p << " " << b;
            }
        }
    }
}

TEST(CodePages, LettersAndTheirCapitalsInAPageAndAcrossThem) {
    const struct {
        int number;
        std::uint8_t byte;
        bool letter;
        std::uint8_t upper;
        const char* what;
    } cases[] = {
        {437, 'a', true, 'A', "ASCII"},
        {437, '1', false, '1', "a digit"},
        {437, 0x82, true, 0x90, "e acute"},
        {437, 0xE1, true, 0xE1, "sharp s has no one-letter capital"},
        {437, 0x98, true, 0x98, "y diaeresis: its capital is not in the page"},
        {437, 0xB0, false, 0xB0, "light shade"},
        {852, 0x88, true, 0x9D, "l with stroke"},
        {852, 0xF3, false, 0xF3, "the caron alone is a sign"},
        {866, 0xEF, true, 0x9F, "ya"},
        {866, 0xF1, true, 0xF0, "yo"},
        {737, 0xE1, true, 0x80, "alpha with tonos: Greek capitals drop it"},
        {737, 0xEA, true, 0x80, "capital alpha with tonos"},
        {737, 0xE4, true, 0xF4, "iota with diaeresis keeps it"},
        {737, 0xAA, true, 0x91, "final sigma"},
        {857, 'i', true, 0x98, "i: its capital has the dot"},
        {857, 0x8D, true, 'I', "dotless i"},
        {857, 0x98, true, 0x98, "capital dotted I"},
        {850, 'i', true, 'I', "i elsewhere"},
        {861, 0x8C, true, 0x8B, "eth"},
    };
    // Each case checks both whether the byte is a letter and its capital; a byte that is not a
    // letter keeps itself as its capital.
    for (const auto& c : cases) {
        int p = page_of(c.number);
        EXPECT_EQ(code_page_is_letter(p, c.byte), c.letter) << c.number << " " << c.what;
        EXPECT_EQ(code_page_upper(p, c.byte), c.upper) << c.number << " " << c.what;
    }
    // A capital in a page is the capital across pages, but for the languages
    // that write some capitals their own way.
    for (int p = 0; p < code_page_count; ++p) {
        // 857 and 737 are left out because their capitals follow Turkish and Greek rules, such as
        // i to İ, which upper_letter does not give.
        if (code_page(p).number == 857 || code_page(p).number == 737) continue;
        for (int b = 0x20; b < 0x100; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            // Bytes that are their own capital are skipped: letters whose capital is not in the
            // page, and bytes that are not letters.
            if (code_page_upper(p, byte) == byte) continue;
            EXPECT_EQ(code_page_char(p, code_page_upper(p, byte)), upper_letter(code_page_char(p, byte))) << p << " " << b;
        }
    }
    EXPECT_EQ(upper_letter(U'ł'), U'Ł');
    // upper_letter works on characters rather than pages, so it gives Ÿ even though 437 maps ÿ to
    // itself; ß has no one-letter capital and stays.
    EXPECT_EQ(upper_letter(U'ÿ'), U'Ÿ') << "a capital no page holds";
    EXPECT_EQ(upper_letter(U'ß'), U'ß');
    EXPECT_EQ(upper_letter(U'Я'), U'Я');
    EXPECT_EQ(upper_letter(U'☺'), U'☺');
}

TEST(CodePages, OlderCapitalsAreKnownForTheSameLetters) {
    const struct {
        int number;
        std::uint8_t older, today;
        bool same;
    } cases[] = {
        {857, 'I', 0x98, true},   // i was written I before
        {857, 0x98, 0x98, true},  // İ typed as it is
        {857, 0x98, 'I', false},  // nothing was written İ that is I today
        {737, 0xEA, 0x80, true},  // ά was written Ά
        {737, 0x80, 0x80, true},
        {737, 0x80, 0x84, false},
        {850, 'I', 'I', true},
        {850, 'J', 'I', false},
    };
    // Each case asks whether a name stored with the older byte matches one typed today with the
    // other. Only the pairs marked true, such as 857's 'I' for today's İ, match.
    for (const auto& c : cases)
        EXPECT_EQ(code_page_older_capital(page_of(c.number), c.older, c.today), c.same)
            << c.number << " " << int(c.older) << " " << int(c.today);
}

// Every letter of every page against ICU's capitals for the page's language:
// where ICU's capital is one character the page holds, it is ours; else the
// letter stays as it is.
TEST(CodePages, CapitalsAreThoseOfEachPagesLanguage) {
    for (int p = 0; p < code_page_count; ++p) {
        const int number = code_page(p).number;
        // The locale follows the page's number, so Turkish dotted and dotless i and Greek
        // tonos-dropping are taken from ICU's own rules.
        const char* locale = number == 857 ? "tr" : number == 737 ? "el" : "en";
        for (int b = 0x20; b < 0x100; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            if (!code_page_is_letter(p, byte)) continue;
            char32_t expected = icu_upper(code_page_char(p, byte), locale);
            // When ICU's capital has no byte in the page, the letter must stay itself. In 437, ÿ's
            // capital Ÿ has no byte, so 0x98 stays 0x98.
            if (!code_page_byte(p, expected)) expected = code_page_char(p, byte);
            EXPECT_EQ(code_page_char(p, code_page_upper(p, byte)), expected) << number << " byte " << b;
        }
    }
}

TEST(CodePages, TransliterationsGivePlainLetters) {
    const struct {
        char32_t ch;
        const char* latin;
    } cases[] = {
        {U'ę', "e"},  {U'Ł', "L"},   {U'œ', "oe"}, {U'Œ', "Oe"}, {U'ß', "ss"}, {U'æ', "ae"},
        {U'þ', "th"}, {U'Þ', "Th"},  {U'ð', "d"},  {U'ø', "o"},  {U'ı', "i"},  {U'Ő', "O"},
        {U'я', "ya"}, {U'Ж', "Zh"},  {U'ж', "zh"}, {U'щ', "shch"}, {U'ё', "yo"}, {U'х', "kh"},
        {U'θ', "th"}, {U'Ψ', "Ps"},  {U'ά', "a"},  {U'ς', "s"},  {U'ș', "s"},  {U'ґ', "g"},
    };
    for (const auto& c : cases) {
        const char* got = transliteration(c.ch);
        ASSERT_NE(got, nullptr) << static_cast<std::uint32_t>(c.ch);
        EXPECT_STREQ(got, c.latin) << static_cast<std::uint32_t>(c.ch);
    }
    // Characters without a transliteration, ASCII ones included, give nullptr rather than an empty
    // string.
    for (char32_t none : {U'a', U'1', U'☺', U'░', U'¤'}) EXPECT_EQ(transliteration(none), nullptr);
    // Every letter any page holds has one, of ASCII only.
    for (int p = 0; p < code_page_count; ++p)
        for (int b = 0x80; b < 0x100; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            if (!code_page_is_letter(p, byte)) continue;
            const char* latin = transliteration(code_page_char(p, byte));
            ASSERT_NE(latin, nullptr) << p << " " << b;
            // A transliteration may hold only ASCII letters, an apostrophe or a double quote, and
            // must not be empty, so each letter gives at least one plain character.
            EXPECT_TRUE(*latin != '\0' && std::strspn(latin, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'\"") ==
                                              std::strlen(latin))
                << p << " " << b;
        }
}

}  // namespace
