// Text between the UTF-8 of the author's files and the bytes of a set's code
// page (platform/code_pages.h), which its tables hold and the game draws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_pages.h"

// Text going into one page, and what it met on the way, gathered over as many
// texts as pass through it (the fields of a row, say).
struct PageConversion {
    int page = cp437_page;
    bool transliterate = false;     // a letter the page lacks becomes its nearest plain letters
    std::vector<char32_t> lacking;  // what the page could not take, each once, in the order met
    int changed = 0;                // the letters made plain
    std::vector<char32_t> met;      // every character beyond ASCII met, each once: what the advice must keep
};

// Converts UTF-8 to the page's bytes, first put into Unicode's composed form
// (NFC), so that accents saved apart from their letters and the Greek question
// mark arrive as the letter and the semicolon they are. Typographic quotes
// (« » ‹ › „ “ ” ‚ ‘ ’), dashes and the ellipsis become the page's own where it
// has them, else their plain forms; a narrow no-break space becomes the
// no-break space, and soft hyphens are dropped, because trivia sources are full
// of them and the screen shows the plain forms just as well; a letter with a comma below is written with
// a cedilla where the page has only that form, as Romanian was on DOS. A
// character the page still lacks is added to conversion.lacking and left out.
// False on bad UTF-8 or a control character other than a newline, with error
// saying which.
bool to_page(std::string_view utf8, PageConversion& conversion, std::string& out, std::string& error);
// The whole text in the page, or false with error naming what stopped it
// ("'ę' (U+0119) is not in code page 437").
bool utf8_to_page(int page, std::string_view utf8, std::string& out, std::string& error);
// Whether the page holds the character, as it is or in the plain form above.
bool page_holds(int page, char32_t ch);
// Whether any page a set may have holds it.
bool some_page_holds(char32_t ch);

// Every byte as the game shows it; 0xFF as the no-break space it is.
std::string page_to_utf8(int page, std::string_view bytes);

// Characters as an author reads them: "'ę', 'ł'", with the code of any that
// no page holds and that has no plain letters, which may not show ("'€' (U+20AC)").
std::string quoted_characters(const std::vector<char32_t>& characters);

// How many bytes at the start of text are UTF-8: text.size() when all are.
std::size_t utf8_length(std::string_view text);
