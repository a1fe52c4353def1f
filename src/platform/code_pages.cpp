#include "platform/code_pages.h"

#include <algorithm>
#include <iterator>

#include "platform/cp437.h"

namespace {

struct CharByte {
    char32_t ch;
    std::uint8_t byte;
};

// One page, every byte: as Unicode and UTF-8, its ASCII stand-in, its capital
// (today's and the one before),
// whether it is a letter; and the page's bytes from 0x80 up by character.
struct PageTable {
    char32_t chars[256];
    const char* utf8[256];
    char ascii[256];
    std::uint8_t upper[256];
    std::uint8_t older_upper[256];  // before each language had its own capitals
    bool letter[256];
    CharByte by_char[128];
    int by_char_count;
};

struct CharPair {
    char32_t from, to;
};

struct Transliteration {
    char32_t ch;
    const char* latin;
};

#include "code_page_tables.inc"

// A page index from outside (a cell, a table's header) that is out of range
// reads as code page 437 rather than beyond the tables.
int known(int page) { return page >= 0 && page < code_page_count ? page : cp437_page; }

const PageTable& table(int page) { return page_tables[known(page)]; }

char32_t key_of(const CharByte& e) { return e.ch; }
char32_t key_of(const CharPair& e) { return e.from; }
char32_t key_of(const Transliteration& e) { return e.ch; }

// The generated tables are sorted by character.
template <typename T>
const T* find_sorted(const T* first, std::size_t count, char32_t ch) {
    const T* end = first + count;
    const T* it = std::lower_bound(first, end, ch, [](const T& e, char32_t c) { return key_of(e) < c; });
    return it != end && key_of(*it) == ch ? it : nullptr;
}

}  // namespace

const CodePage& code_page(int page) { return pages[known(page)]; }

std::optional<int> code_page_of_number(int number) {
    for (int p = 0; p < code_page_count; ++p)
        if (pages[p].number == number) return p;
    return std::nullopt;
}

std::optional<int> code_page_of_driver(std::uint8_t driver) {
    if (driver == 0) return cp437_page;  // tables written before the byte was used
    for (int p = 0; p < code_page_count; ++p)
        if (pages[p].driver == driver) return p;
    return std::nullopt;
}

char32_t code_page_char(int page, std::uint8_t byte) { return table(page).chars[byte]; }
const char* code_page_utf8(int page, std::uint8_t byte) { return table(page).utf8[byte]; }
char code_page_ascii(int page, std::uint8_t byte) { return table(page).ascii[byte]; }

std::optional<std::uint8_t> code_page_byte(int page, char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
    const PageTable& t = table(page);
    if (const CharByte* e = find_sorted(t.by_char, static_cast<std::size_t>(t.by_char_count), ch)) return e->byte;
    return std::nullopt;
}

bool code_page_is_letter(int page, std::uint8_t byte) { return table(page).letter[byte]; }
std::uint8_t code_page_upper(int page, std::uint8_t byte) { return table(page).upper[byte]; }

bool code_page_older_capital(int page, std::uint8_t older, std::uint8_t capital) {
    const PageTable& t = table(page);
    for (int b = 0; b < 256; ++b)
        if (t.upper[b] == capital && (t.older_upper[b] == older || b == older)) return true;
    return false;
}

bool code_page_capital_changed(int page, std::uint8_t capital) {
    const PageTable& t = table(page);
    for (int b = 0; b < 256; ++b)
        if (t.upper[b] == capital && t.older_upper[b] != capital) return true;
    return false;
}

char32_t upper_letter(char32_t ch) {
    const CharPair* e = find_sorted(capitals, std::size(capitals), ch);
    return e ? e->to : ch;
}

char layout_answer_letter(int page, std::uint8_t byte) {
    static constexpr struct {
        char32_t letter;
        char key;
    } on_keys[] = {{U'ф', 'A'}, {U'и', 'B'}, {U'с', 'C'}, {U'в', 'D'},
                   {U'α', 'A'}, {U'β', 'B'}, {U'ψ', 'C'}, {U'δ', 'D'}};
    // Only the Cyrillic and the Greek page's sets are played on such layouts
    // (437 holds α and δ among its symbols).
    const int number = code_page(page).number;
    if (byte < 0x80 || (number != 866 && number != 737)) return 0;
    const char32_t ch = code_page_char(page, byte);
    for (const auto& k : on_keys)
        if (ch == k.letter || ch == upper_letter(k.letter)) return k.key;
    return 0;
}

const char* transliteration(char32_t ch) {
    const Transliteration* e = find_sorted(transliterations, std::size(transliterations), ch);
    return e ? e->latin : nullptr;
}

const char* cp437_to_utf8(std::uint8_t ch) { return code_page_utf8(cp437_page, ch); }
char cp437_to_ascii(std::uint8_t ch) { return code_page_ascii(cp437_page, ch); }
