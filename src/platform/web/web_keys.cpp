#include "platform/web/web_keys.h"

#include "platform/keys/key_decoder.h"
#include "platform/keys/pc_keys.h"

namespace {

namespace tk = term_key;

// Keys with a name in KeyboardEvent.key, as the terminal's key code or character
// they stand for, so that the key decoder gives the keystroke.
struct NamedKey {
    std::string_view name;
    int key_code;     // a term_key code, or 0
    char32_t ch;      // else this character
};
constexpr NamedKey named_keys[] = {
    {"Enter", 0, pc_key::ch::enter}, {"Backspace", 0, pc_key::ch::backspace}, {"Tab", 0, pc_key::ch::tab},
    {"Escape", 0, pc_key::ch::esc},        {"ArrowUp", tk::up, 0},       {"ArrowDown", tk::down, 0},
    {"ArrowLeft", tk::left, 0}, {"ArrowRight", tk::right, 0}, {"Home", tk::home, 0},
    {"End", tk::end, 0},      {"Insert", tk::ins, 0},       {"Delete", tk::del, 0},
    {"PageUp", tk::page_up, 0}, {"PageDown", tk::page_down, 0}, {"Clear", tk::keypad_b2, 0},
};

// The one code point of a key that types a character; nothing for a name
// such as "Enter" or for text of more than one character.
std::optional<char32_t> single_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t length = b(0) < 0x80 ? 1 : b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC0 ? 2 : 0;
    if (length == 0 || s.size() != length) return std::nullopt;
    if (length == 1) return b(0);
    char32_t cp = b(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(i) & 0x3Fu);
    }
    return cp;
}

// F1 to F10; F11 and F12 stay the browser's (full screen, developer tools).
std::optional<Keystroke> function_key(const BrowserKey& k) {
    if (k.key.size() < 2 || k.key[0] != 'F') return std::nullopt;
    int n = 0;
    for (char c : k.key.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 10) return std::nullopt;
    // The PC gives Alt+F1 .. Alt+F10 a run of scan codes of their own.
    if (k.alt) return pc_key::extended(static_cast<std::uint8_t>(pc_key::scan::alt_f1 + n - 1));
    // The terminal numbers Shift+F1 as F13 and Ctrl+F1 as F25.
    return decode_key_code(tk::f(n + (k.ctrl ? 24 : k.shift ? 12 : 0)));
}

std::optional<Keystroke> named_key(const BrowserKey& k) {
    for (const NamedKey& n : named_keys) {
        if (n.name != k.key) continue;
        if (n.name == "Tab" && k.shift) return decode_key_code(tk::back_tab);
        if (n.name == "Enter" && k.ctrl) return decode_character(pc_key::ch::line_feed, cp437_page);  // a line feed, as on the PC
        return n.key_code ? decode_key_code(n.key_code) : decode_character(n.ch, cp437_page);
    }
    return function_key(k);
}

// The character a physical key types on the US layout without Shift, for the
// keys that Alt combines with.
struct PhysicalKey {
    std::string_view code;
    char32_t ch;
};
constexpr PhysicalKey punctuation_keys[] = {
    {"Minus", '-'},     {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'}, {"Backslash", '\\'},
    {"Semicolon", ';'}, {"Quote", '\''},   {"Backquote", '`'},   {"Comma", ','},        {"Period", '.'},
    {"Slash", '/'},     {"Space", ' '},
};

std::optional<char32_t> us_character(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char32_t>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return static_cast<char32_t>(code[5]);
    for (const PhysicalKey& k : punctuation_keys)
        if (k.code == code) return k.ch;
    return std::nullopt;
}

// Alt with a character key is the PC's Alt key, as the terminal decoder gives
// it. The physical key decides, so Alt+A is the same whatever the layout types.
std::optional<Keystroke> alt_key(std::string_view code) {
    std::optional<char32_t> ch = us_character(code);
    if (!ch) return std::nullopt;
    return decode_alt_character(*ch);
}

}  // namespace

std::optional<Keystroke> keystroke_from_browser(const BrowserKey& k, int page) {
    if (k.meta) return std::nullopt;
    std::optional<char32_t> ch = single_code_point(k.key);
    if (!ch) return named_key(k);
    // Ctrl+Alt together is AltGr on some systems: the key's character is meant.
    if (k.ctrl && k.alt) return decode_character(*ch, page);
    if (k.ctrl) return std::nullopt;
    if (k.alt) return alt_key(k.code);
    return decode_character(*ch, page);
}
