// The DOS code pages a game set's text may be written in. A set names its
// page in the language-driver byte of its tables' headers; the program's own
// drawing (frames, logo, shades, the sun, its texts) is always code page 437.
// Pages are known by a small index: 0 is code page 437.
#pragma once

#include <cstdint>
#include <optional>

struct CodePage {
    int number;              // 437, 850, ...
    std::uint8_t driver;     // the dBASE language-driver byte that names it
    const char* name;        // "Western European", "Central European", ...
    const char* languages;   // the languages whose letters it holds, for authors
};

constexpr int code_page_count = 8;
constexpr int cp437_page = 0;

const CodePage& code_page(int page);                      // page 0 .. code_page_count - 1
std::optional<int> code_page_of_number(int number);       // 852 -> its page
std::optional<int> code_page_of_driver(std::uint8_t driver);  // 0x00 and 0x01 -> code page 437

// A byte of a page as Unicode: the control bytes and 0x7F are code page 437's
// pictures in every page, 0x00 and 0xFF show blank.
char32_t code_page_char(int page, std::uint8_t byte);
const char* code_page_utf8(int page, std::uint8_t byte);
// Its stand-in where only ASCII can be shown: a letter without its accent,
// one Latin letter for a Cyrillic or Greek one, box lines as + - |.
char code_page_ascii(int page, std::uint8_t byte);
// The byte that holds a character in a page (0x20 and above), if any.
std::optional<std::uint8_t> code_page_byte(int page, char32_t ch);

// Letters, for names and for matching regardless of case.
bool code_page_is_letter(int page, std::uint8_t byte);
std::uint8_t code_page_upper(int page, std::uint8_t byte);  // its capital in the page, else itself
// Whether a capital stored before the page wrote its language's capitals
// (Turkish I for i, Greek Ά for ά) may be the same letter as a capital of
// today (İ, Α); a capital of today is such a capital of its own.
bool code_page_older_capital(int page, std::uint8_t older, std::uint8_t capital);
// Whether some letter's capital of today was written otherwise before.
bool code_page_capital_changed(int page, std::uint8_t capital);
char32_t upper_letter(char32_t ch);  // a letter of any page to its capital, else itself
// The answer letter A to D whose key a keyboard layout without Latin letters
// puts this letter on (Russian and Ukrainian ЙЦУКЕН: ф и с в; Greek: α β ψ δ),
// either case; 0 for any other byte.
char layout_answer_letter(int page, std::uint8_t byte);

// The nearest plain letters for a letter a set cannot hold ("e" for 'ę', "L"
// for 'Ł', "oe" for 'œ'); nullptr when there are none.
const char* transliteration(char32_t ch);
