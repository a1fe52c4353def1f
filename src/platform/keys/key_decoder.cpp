#include "platform/keys/key_decoder.h"

#include <string_view>

#include "platform/keys/pc_keys.h"
#include "platform/utf8.h"

namespace {

namespace tk = term_key;
namespace scan = pc_key::scan;
using pc_key::extended;

// Keys curses reports by code, other than the function keys.
struct NamedKey {
    int key_code;
    Keystroke key;
};
constexpr NamedKey named_keys[] = {
    {tk::up, extended(scan::up)},          {tk::down, extended(scan::down)},
    {tk::left, extended(scan::left)},      {tk::right, extended(scan::right)},
    {tk::home, extended(scan::home)},      {tk::end, extended(scan::end)},
    {tk::find, extended(scan::home)},      {tk::select, extended(scan::end)},  // VT220 names for Home and End
    {tk::ins, extended(scan::ins)},        {tk::del, extended(scan::del)},
    {tk::page_up, extended(scan::page_up)}, {tk::page_down, extended(scan::page_down)},
    {tk::keypad_a1, extended(scan::home)}, {tk::keypad_a3, extended(scan::page_up)},
    {tk::keypad_b2, extended(scan::centre)},
    {tk::keypad_c1, extended(scan::end)},  {tk::keypad_c3, extended(scan::page_down)},
    {tk::back_tab, extended(scan::tab)},   // Shift+Tab: the Tab scan code with no character
    {tk::backspace, pc_key::backspace},
    {tk::enter, pc_key::enter},
};

// Function keys as xterm numbers them: F1-F12, then Shift+F1-F12 as F13-F24,
// then Ctrl+F1-F12 as F25-F36. Each group maps onto the PC's own run of scan
// codes, whose F11 and F12 sit apart from F1-F10.
std::optional<Keystroke> decode_function_key(int n) {
    if (n < 1 || n > 36) return std::nullopt;
    static constexpr std::uint8_t first[3] = {scan::f1, scan::shift_f1, scan::ctrl_f1};
    static constexpr std::uint8_t eleventh[3] = {scan::f11, scan::shift_f11, scan::ctrl_f11};
    static constexpr std::uint8_t twelfth[3] = {scan::f12, scan::shift_f12, scan::ctrl_f12};
    int group = (n - 1) / 12;
    int key = (n - 1) % 12 + 1;
    if (key == 11) return extended(eleventh[group]);
    if (key == 12) return extended(twelfth[group]);
    return extended(static_cast<std::uint8_t>(first[group] + key - 1));
}

using pc_key::scan_of_character;

// With Alt held, the PC's digit row (1 to 0, minus, equals) gives scan codes
// of its own, 0x78 to 0x83; every other key keeps its scan code.
constexpr std::uint8_t digit_row_first = scan_of_character('1'), digit_row_last = scan_of_character('=');
constexpr std::uint8_t alt_digit_row_offset = 0x76;

// Control characters come from Ctrl with a letter or punctuation key; a few
// have keys of their own on the PC.
std::optional<Keystroke> decode_control(char32_t ch) {
    switch (ch) {
    case 0: return std::nullopt;  // Ctrl+Space: nothing the game could use
    case pc_key::ch::backspace:
    case pc_key::ch::del: return pc_key::backspace;  // terminals send either for Backspace
    case pc_key::ch::tab: return pc_key::tab;
    case pc_key::ch::enter: return pc_key::enter;
    case pc_key::ch::esc: return pc_key::esc;
    case 28: return make_keystroke(scan_of_character('\\'), 28);
    case 29: return make_keystroke(scan_of_character(']'), 29);
    case 30: return make_keystroke(scan_of_character('6'), 30);
    case 31: return make_keystroke(scan_of_character('-'), 31);
    default:  // Ctrl+A .. Ctrl+Z, Ctrl+J (line feed) among them
        return make_keystroke(scan_of_character(static_cast<char>('a' + ch - 1)), static_cast<std::uint8_t>(ch));
    }
}

}  // namespace

namespace {

// Skips an escape sequence that starts at input[i] (an Esc) when its next
// characters came in the same batch. Returns the index after it, or i when the
// Esc stands alone.
std::size_t skip_unknown_sequence(std::span<const TerminalInput> input, std::size_t i) {
    auto plain = [&](std::size_t j) { return j < input.size() && !input[j].is_key_code; };
    if (!plain(i + 1)) return i;
    int introducer = input[i + 1].value;
    if (introducer == 'O') return plain(i + 2) ? i + 3 : i;
    if (introducer != '[') return i;
    // Parameter and intermediate bytes, then one final byte.
    for (std::size_t j = i + 2; plain(j); ++j) {
        int c = input[j].value;
        if (c >= 0x40 && c <= 0x7E) return j + 1;
        if (c < 0x20 || c > 0x3F) return i;
    }
    return i;
}

// Sequences that terminals disagree on or that terminfo entries often lack.
constexpr KeySequence fallbacks[] = {
    // F1-F4: xterm, VT100 application mode; old xterm and rxvt; the Linux console (F1-F5).
    {"\033OP", tk::f(1)}, {"\033OQ", tk::f(2)}, {"\033OR", tk::f(3)}, {"\033OS", tk::f(4)},
    {"\033[11~", tk::f(1)}, {"\033[12~", tk::f(2)}, {"\033[13~", tk::f(3)}, {"\033[14~", tk::f(4)},
    {"\033[[A", tk::f(1)}, {"\033[[B", tk::f(2)}, {"\033[[C", tk::f(3)}, {"\033[[D", tk::f(4)}, {"\033[[E", tk::f(5)},
    {"\033[15~", tk::f(5)}, {"\033[17~", tk::f(6)}, {"\033[18~", tk::f(7)}, {"\033[19~", tk::f(8)},
    {"\033[20~", tk::f(9)}, {"\033[21~", tk::f(10)}, {"\033[23~", tk::f(11)}, {"\033[24~", tk::f(12)},
    // Ctrl+F1-F12 as xterm and tmux send them.
    {"\033[1;5P", tk::f(25)}, {"\033[1;5Q", tk::f(26)}, {"\033[1;5R", tk::f(27)}, {"\033[1;5S", tk::f(28)},
    {"\033[15;5~", tk::f(29)}, {"\033[17;5~", tk::f(30)}, {"\033[18;5~", tk::f(31)}, {"\033[19;5~", tk::f(32)},
    {"\033[20;5~", tk::f(33)}, {"\033[21;5~", tk::f(34)}, {"\033[23;5~", tk::f(35)}, {"\033[24;5~", tk::f(36)},
    // Home and End: VT220 and tmux, rxvt, xterm normal and application modes.
    {"\033[1~", tk::home}, {"\033[7~", tk::home}, {"\033[H", tk::home}, {"\033OH", tk::home},
    {"\033[4~", tk::end}, {"\033[8~", tk::end}, {"\033[F", tk::end}, {"\033OF", tk::end},
    {"\033[2~", tk::ins}, {"\033[3~", tk::del}, {"\033[5~", tk::page_up}, {"\033[6~", tk::page_down},
    // Arrows in normal and application cursor mode.
    {"\033[A", tk::up}, {"\033[B", tk::down}, {"\033[C", tk::right}, {"\033[D", tk::left},
    {"\033OA", tk::up}, {"\033OB", tk::down}, {"\033OC", tk::right}, {"\033OD", tk::left},
    {"\033[Z", tk::back_tab},
};

}  // namespace

std::optional<Keystroke> decode_key_code(int key_code) {
    for (const NamedKey& k : named_keys)
        if (k.key_code == key_code) return k.key;
    return decode_function_key(key_code - tk::f0);
}

std::optional<Keystroke> decode_character(char32_t ch, int page) {
    if (ch < 0x20 || ch == pc_key::ch::del) return decode_control(ch);
    if (ch < 0x7F) return make_keystroke(scan_of_character(static_cast<char>(ch)), static_cast<std::uint8_t>(ch));
    // Characters typed outside ASCII carry no scan code, as those typed with
    // Alt and the keypad. The pictures of the control bytes, 0x7F and 0xFF are
    // no typed characters: the page gives no byte for them.
    std::optional<std::uint8_t> b = code_page_byte(page, ch);
    if (!b) return std::nullopt;
    return make_keystroke(0, *b);
}

std::optional<Keystroke> decode_alt_character(char32_t ch) {
    if (ch < 0x20 || ch >= 0x7F) return std::nullopt;
    if (ch == ' ') return make_keystroke(scan::space, ' ');  // the BIOS gives Alt+Space as a blank
    std::uint8_t s = scan_of_character(static_cast<char>(ch));
    if (s >= digit_row_first && s <= digit_row_last) s = static_cast<std::uint8_t>(s + alt_digit_row_offset);
    return extended(s);
}

std::vector<Keystroke> decode_terminal_input(std::span<const TerminalInput> input, int page) {
    std::vector<Keystroke> keys;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const TerminalInput& in = input[i];
        if (!in.is_key_code && in.value == pc_key::ch::esc) {
            std::size_t after = skip_unknown_sequence(input, i);
            if (after != i) {
                i = after - 1;
                continue;
            }
            // Terminals send Alt with a key as Esc followed by the key's character.
            if (i + 1 < input.size() && !input[i + 1].is_key_code) {
                if (std::optional<Keystroke> alt = decode_alt_character(static_cast<char32_t>(input[i + 1].value))) {
                    keys.push_back(*alt);
                    ++i;
                    continue;
                }
            }
        }
        std::optional<Keystroke> k =
            in.is_key_code ? decode_key_code(in.value) : decode_character(static_cast<char32_t>(in.value), page);
        if (k) keys.push_back(*k);
    }
    return keys;
}

std::vector<TerminalInput> join_utf8_bytes(std::span<const TerminalInput> input, std::vector<std::uint8_t>& pending) {
    // The bytes that follow a lead byte, or -1 for a byte no sequence begins with.
    const auto following = [](std::uint8_t lead) { return lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1; };
    std::vector<TerminalInput> out;
    for (const TerminalInput& in : input) {
        const bool byte_beyond_ascii = !in.is_key_code && in.value >= 0x80 && in.value <= 0xFF;
        const auto byte = static_cast<std::uint8_t>(in.value);
        if (!pending.empty() && (!byte_beyond_ascii || (byte & 0xC0) != 0x80)) pending.clear();  // broken off: dropped
        if (!byte_beyond_ascii) {
            out.push_back(in);
            continue;
        }
        if (pending.empty() && following(byte) < 0) continue;  // a stray byte
        pending.push_back(byte);
        if (static_cast<int>(pending.size()) <= following(pending[0])) continue;
        const std::string_view sequence(reinterpret_cast<const char*>(pending.data()), pending.size());
        std::size_t pos = 0;
        char32_t ch = 0;
        if (utf8::next(sequence, pos, ch)) out.push_back({false, static_cast<int>(ch)});
        pending.clear();
    }
    return out;
}

std::span<const KeySequence> fallback_key_sequences() { return fallbacks; }
