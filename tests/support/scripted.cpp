/*
 * Turns readable key scripts into the keystrokes fed to the scripted machine, and reads the screen
 * back as UTF-8 text. key_script walks the text once and hands each braced name to named_key.
 * named_key tries the fixed table, then "alt-" with one character, then f1 to f10, and throws when
 * none of these matches.
 */
#include "scripted.h"

#include <stdexcept>

#include "platform/keys/key_decoder.h"
#include "platform/screen/screen.h"

namespace {
Keystroke named_key(const std::string& name) {
    static const struct {
        const char* name;
        Keystroke key;
    } named[] = {
        {"enter", keys::enter}, {"esc", keys::esc},   {"tab", keys::tab},     {"stab", keys::shift_tab},
        {"bs", keys::backspace}, {"up", keys::up},    {"down", keys::down},   {"left", keys::left},
        {"right", keys::right}, {"home", keys::home}, {"end", keys::end},     {"ins", keys::ins},
        {"del", keys::del},
    };
    for (const auto& n : named)
        if (name == n.name) return n.key;
    // Only a single character after "alt-" is tried. When decode_alt_character has no key for it,
    // the name falls through and, as it does not start with 'f', reaches the throw.
    if (name.size() == 5 && name.compare(0, 4, "alt-") == 0) {
        if (auto alt = decode_alt_character(static_cast<unsigned char>(name[4]))) return *alt;
    }
    if (name.size() >= 2 && name[0] == 'f') {
        int n = std::stoi(name.substr(1));
        // A number outside 1..10, such as f11, falls through to the throw.
        if (n >= 1 && n <= 10) return keys::f(n);
    }
    throw std::invalid_argument("unknown key name: " + name);
}
}  // namespace

std::vector<Keystroke> key_script(const std::string& text) {
    std::vector<Keystroke> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every '{' opens a name, so a literal brace cannot be typed; a lone '}' is an ordinary
        // character.
        if (text[i] != '{') {
            out.push_back(keys::ch(text[i]));
            continue;
        }
        std::size_t close = text.find('}', i);
        if (close == std::string::npos) throw std::invalid_argument("unclosed key name in " + text);
        out.push_back(named_key(text.substr(i + 1, close - i - 1)));
        // Setting i to the closing brace lets the loop's ++i resume after it: "x{bs}y" gives x,
        // backspace, y.
        i = close;
    }
    return out;
}

std::string screen_rows_trimmed(int first, int last) {
    std::string out;
    // first and last are both included, and each row ends with a newline even when it is trimmed
    // to nothing.
    for (int r = first; r <= last; ++r) {
        std::string row = screen_row_text(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
    }
    return out;
}

std::string screen_cols_text(int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) {
        Cell cell = screen_get(row, c);
        // Each cell is converted through the page it was drawn with, so text put under another
        // code page reads as its own letters.
        out += code_page_utf8(cell.page, cell.ch);
    }
    return out;
}
