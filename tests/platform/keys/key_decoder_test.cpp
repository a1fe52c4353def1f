#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scripted.h"

namespace {

constexpr Keystroke none = 0xFFFF;  // "the input gives no keystroke"

Keystroke decoded(std::optional<Keystroke> k) { return k ? *k : none; }

// The key code a fallback escape sequence is taught as, or -1.
int fallback_code(const std::string& bytes) {
    for (const KeySequence& s : fallback_key_sequences())
        if (bytes == s.bytes) return s.key_code;
    return -1;
}

TEST(KeyDecoderTest, KeyCodesGivePcScanCodes) {
    struct Case {
        int key_code;
        Keystroke expected;
    } cases[] = {
        {term_key::f(1), keys::f(1)},        {term_key::f(3), 0x3D00},
        {term_key::f(7), 0x4100},            {term_key::f(10), 0x4400},
        {term_key::f(11), 0x8500},           {term_key::f(12), 0x8600},
        {term_key::f(13), 0x5400},           // Shift+F1 in xterm's numbering
        {term_key::f(28), 0x6100},           // Ctrl+F4 .. Ctrl+F7 read as 'a'..'d' through read_key_byte
        {term_key::f(31), 0x6400},           {term_key::f(36), 0x8A00},
        {term_key::f(37), none},             {term_key::f(0), none},
        {term_key::up, keys::up},            {term_key::down, keys::down},
        {term_key::left, keys::left},        {term_key::right, keys::right},
        {term_key::home, keys::home},        {term_key::end, keys::end},
        {term_key::find, keys::home},        {term_key::select, keys::end},
        {term_key::ins, keys::ins},          {term_key::del, keys::del},
        {term_key::page_up, 0x4900},         {term_key::page_down, 0x5100},
        {term_key::keypad_a1, keys::home},   {term_key::keypad_c3, 0x5100},
        {term_key::back_tab, keys::shift_tab},
        {term_key::backspace, keys::backspace},
        {term_key::enter, keys::enter},
        {0632, none},                        // a resize is not a key
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(decode_key_code(c.key_code)), c.expected) << "key code 0" << std::oct << c.key_code;
}

TEST(KeyDecoderTest, CharactersGiveTheirKeysScanCode) {
    struct Case {
        char32_t ch;
        Keystroke expected;
    } cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'d', 0x2064}, {'z', 0x2C7A}, {'1', 0x0231}, {'!', 0x0221},
        {'0', 0x0B30}, {' ', 0x3920}, {'?', 0x353F}, {'~', 0x297E},
        {13, keys::enter}, {27, keys::esc}, {9, keys::tab},
        {127, keys::backspace}, {8, keys::backspace},   // both Backspace conventions
        {10, keys::ctrl_j},                             // Ctrl+J and Ctrl+Enter
        {1, 0x1E01}, {3, 0x2E03}, {26, 0x2C1A},          // Ctrl+letters keep the letter's scan code
        {28, 0x2B1C}, {31, 0x0C1F},
        {0, none},
        {U'é', 0x0082}, {U'░', 0x00B0}, {U'■', 0x00FE}, {U'ß', 0x00E1},  // code page 437 bytes
        {U'☺', none}, {U'⌂', none},                    // glyphs of control bytes are not typed characters
        {U'€', none}, {U'日', none}, {0x1F600, none},  // nothing in code page 437
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(decode_character(c.ch, cp437_page)), c.expected) << "U+" << std::hex << static_cast<int>(c.ch);
}

// A character typed outside ASCII is its byte in the code page of the set in play.
TEST(KeyDecoderTest, CharactersOutsideAsciiAreBytesOfTheSetsCodePage) {
    struct Case {
        int number;
        char32_t ch;
        Keystroke expected;
    } cases[] = {
        {437, U'é', 0x0082}, {437, U'ł', none},    {437, U'я', none},
        {850, U'ø', 0x009B}, {850, U'Ø', 0x009D}, {850, U'ł', none},
        {852, U'ł', 0x0088}, {852, U'Ł', 0x009D}, {852, U'é', 0x0082}, {852, U'ñ', none}, {852, U'░', 0x00B0},
        {866, U'я', 0x00EF}, {866, U'Я', 0x009F}, {866, U'№', 0x00FC}, {866, U'é', none},
        {737, U'θ', 0x009F}, {737, U'Ω', 0x0097},
        {857, U'ı', 0x008D}, {857, U'İ', 0x0098},
        {865, U'ø', 0x009B}, {865, U'¤', 0x00AF},
        {861, U'þ', 0x0095}, {861, U'ð', 0x008C},
        {866, U'a', 0x1E61}, {866, U'☺', none}, {866, 13, keys::enter},  // ASCII and controls as ever
    };
    for (const Case& c : cases) {
        int page = code_page_of_number(c.number).value();
        EXPECT_EQ(decoded(decode_character(c.ch, page)), c.expected) << c.number << " U+" << std::hex << static_cast<int>(c.ch);
    }
}

TEST(KeyDecoderTest, FallbackSequencesCoverCommonTerminals) {
    struct Case {
        const char* bytes;
        Keystroke expected;
    } cases[] = {
        {"\033OP", keys::f(1)},    {"\033OR", keys::f(3)},    {"\033OS", keys::f(4)},
        {"\033[11~", keys::f(1)},  {"\033[13~", keys::f(3)},  // old xterm, rxvt
        {"\033[[A", keys::f(1)},   {"\033[[C", keys::f(3)},   {"\033[[E", keys::f(5)},  // Linux console
        {"\033[15~", keys::f(5)},  {"\033[21~", keys::f(10)}, {"\033[24~", 0x8600},
        {"\033[1;5S", 0x6100},     {"\033[15;5~", 0x6200},    {"\033[17;5~", 0x6300}, {"\033[18;5~", 0x6400},
        {"\033[1~", keys::home},   {"\033[H", keys::home},    {"\033OH", keys::home}, {"\033[7~", keys::home},
        {"\033[4~", keys::end},    {"\033[F", keys::end},     {"\033OF", keys::end},  {"\033[8~", keys::end},
        {"\033[2~", keys::ins},    {"\033[3~", keys::del},
        {"\033[A", keys::up},      {"\033OD", keys::left},
        {"\033[Z", keys::shift_tab},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        int code = fallback_code(bytes);
        ASSERT_NE(code, -1) << "no fallback for ESC" << bytes.substr(1);
        EXPECT_EQ(decoded(decode_key_code(code)), c.expected) << "ESC" << bytes.substr(1);
    }
    // Every fallback stands for a key the decoder knows, and no sequence is taught twice.
    for (const KeySequence& s : fallback_key_sequences()) {
        EXPECT_TRUE(decode_key_code(s.key_code).has_value()) << "ESC" << (s.bytes + 1);
        int count = 0;
        for (const KeySequence& t : fallback_key_sequences()) count += std::string(s.bytes) == t.bytes;
        EXPECT_EQ(count, 1) << "ESC" << (s.bytes + 1);
    }
}

TEST(KeyDecoderTest, AltWithACharacterGivesThePcAltKey) {
    struct Case {
        char32_t ch;
        Keystroke expected;
    } cases[] = {
        {'a', 0x1E00}, {'A', 0x1E00}, {'z', 0x2C00}, {'m', 0x3200},  // a letter's scan code, no character
        {'1', 0x7800}, {'!', 0x7800}, {'9', 0x8000}, {'0', 0x8100},  // the digit row has Alt codes of its own
        {'-', 0x8200}, {'=', 0x8300}, {'+', 0x8300},
        {'[', 0x1A00}, {';', 0x2700}, {'/', 0x3500}, {'`', 0x2900},  // other keys keep their scan codes
        {' ', 0x3920},                                              // Alt+Space: the BIOS gives a blank
        {27, none}, {13, none}, {127, none}, {U'é', none},          // not printable ASCII
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(decode_alt_character(c.ch)), c.expected) << "U+" << std::hex << static_cast<int>(c.ch);
}

std::vector<TerminalInput> chars(const std::u32string& text) {
    std::vector<TerminalInput> in;
    for (char32_t c : text) in.push_back({false, static_cast<int>(c)});
    return in;
}

TEST(KeyDecoderTest, BatchesDropUnknownEscapeSequencesButKeepALoneEsc) {
    struct Case {
        const char* what;
        std::vector<TerminalInput> input;
        std::vector<Keystroke> expected;
    } cases[] = {
        {"plain text", chars(U"ab"), {0x1E61, 0x3062}},
        {"lone Esc", chars(U"\x1b"), {keys::esc}},
        {"Esc then a letter is Alt with it", chars(U"\x1bxa"), {0x2D00, 0x1E61}},
        {"Esc then a capital is Alt with the letter", chars(U"\x1b" U"A"), {0x1E00}},
        {"Esc, Esc then a letter: Esc, then Alt", chars(U"\x1b\x1bq"), {keys::esc, 0x1000}},
        {"Esc then a control character stays Esc", chars(U"\x1b\r"), {keys::esc, keys::enter}},
        {"Esc then a character outside ASCII stays Esc", chars(U"\x1b\u00e9"), {keys::esc, 0x0082}},
        {"Esc then O alone is Alt+O", chars(U"\x1bO"), {0x1800}},
        {"unknown CSI key, then a letter", chars(U"\x1b[1;2Pq"), {0x1071}},
        {"unknown SS3 key", chars(U"\x1bOxq"), {0x1071}},
        {"unfinished CSI: Alt+[ and the rest", chars(U"\x1b[1"), {0x1A00, 0x0231}},
        {"Esc then [ then a control character", chars(U"\x1b[\r"), {0x1A00, keys::enter}},
        {"key codes pass through", {{true, term_key::f(3)}, {false, 'a'}, {true, 0632}}, {0x3D00, 0x1E61}},
        {"Esc before a recognised key", {{false, 27}, {true, term_key::f(1)}}, {keys::esc, keys::f(1)}},
        {"characters outside code page 437 vanish", chars(U"x€y"), {0x2D78, 0x1579}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_terminal_input(c.input, cp437_page), c.expected) << c.what;
    const int cp866 = code_page_of_number(866).value();
    EXPECT_EQ(decode_terminal_input(chars(U"я\x1bя"), cp866), (std::vector<Keystroke>{0x00EF, keys::esc, 0x00EF}));
}

// A terminal's bytes as curses reads them one at a time under LANG=C.
std::vector<TerminalInput> bytes(std::string_view text) {
    std::vector<TerminalInput> in;
    for (char c : text) in.push_back({false, static_cast<std::uint8_t>(c)});
    return in;
}

// Under LANG=C the keys come as bytes, the terminal's UTF-8: a pasted name
// keeps every letter and what follows it, the Enter after it too; bytes that
// make no character are dropped alone, never the keys after them.
TEST(KeyDecoderTest, Utf8BytesReadOneAtATimeGiveTheirCharacters) {
    const int cp857 = code_page_of_number(857).value();
    struct Case {
        const char* what;
        std::string_view input;
        std::u32string typed;
    } cases[] = {
        {"a letter inside a name", "ab\xC5\x9F" "cd", U"abşcd"},
        {"a name, then Enter", "I\xC5\x9F\xC4\xB1k\r", U"Işık\r"},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80x\r", U"€😀x\r"},
        {"a stray continuation byte", "a\x9F" "b\r", U"ab\r"},
        {"a sequence broken off by a letter or another lead byte", "\xC5" "a\xE2\x82\xC4\xB1\r", U"aı\r"},
        {"overlong forms and bytes no sequence begins with", "\xC0\xAF\xE0\x80\xAF\xFFz\r", U"z\r"},
        {"Esc sequences and Alt keys as before", "\x1b[1;2Pq\x1bx\xC3\xA7", U"\x1b[1;2Pq\x1bxç"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pending;
        EXPECT_EQ(decode_terminal_input(join_utf8_bytes(bytes(c.input), pending), cp857),
                  decode_terminal_input(chars(c.typed), cp857))
            << c.what;
        EXPECT_TRUE(pending.empty()) << c.what;
    }
    // A paste read in two batches, cut inside a letter; a key code between
    // a letter's bytes breaks it off.
    std::vector<std::uint8_t> pending;
    std::vector<TerminalInput> first = join_utf8_bytes(bytes("I\xC5"), pending);
    std::vector<TerminalInput> second = join_utf8_bytes(bytes("\x9F\r"), pending);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(decode_terminal_input(first, cp857), decode_terminal_input(chars(U"Iş\r"), cp857));
    const std::vector<TerminalInput> cut{{false, 0xC5}, {true, term_key::f(1)}, {false, 0x9F}, {false, 'a'}};
    EXPECT_EQ(decode_terminal_input(join_utf8_bytes(cut, pending), cp857), (std::vector<Keystroke>{keys::f(1), 0x1E61}));
}

}  // namespace
