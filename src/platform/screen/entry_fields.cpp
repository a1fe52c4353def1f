#include "platform/screen/entry_fields.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/keys/pc_keys.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"

namespace {

// Key codes as the field editor sees them: the character code, or the whole
// keystroke (scan code * 256) for a key without a character; Tab keeps its
// scan code.
constexpr int key_backspace = pc_key::ch::backspace;
constexpr int key_enter = pc_key::ch::enter;
constexpr int key_esc = pc_key::ch::esc;
constexpr int key_tab = pc_key::tab;
constexpr int key_shift_tab = pc_key::shift_tab;
constexpr int key_f1 = pc_key::f1;
constexpr int key_home = pc_key::home;
constexpr int key_up = pc_key::up;
constexpr int key_left = pc_key::left;
constexpr int key_right = pc_key::right;
constexpr int key_end = pc_key::end;
constexpr int key_down = pc_key::down;
constexpr int key_ins = pc_key::ins;
constexpr int key_del = pc_key::del;

constexpr int max_digits = 6;
constexpr int text_limit = 80;
constexpr int popup_row = 24;
constexpr int popup_attr = 0x70;

enum class FieldKind { digits, text, letter };

struct Field {
    FieldKind kind;
    WindowHandle wn;
    int row;
    int prompt_col;
    int attr;
    char fill;
    TextFieldPage page;
    std::string chars;       // one per position; a blank is an empty position
    int col = 0;             // interior column of the first position, right after the prompt
    int pos = 0;             // current position; chars.size() once the last is filled
    bool sign_or_digit_typed = false;
};

int key_code(Keystroke k) {
    int ch = k & 0xFF;
    if (ch == 0) return k & 0xFF00;
    if (ch == pc_key::ch::tab) return key_tab;
    return ch;
}

bool ends_entry(int code) {
    return code == key_enter || code == key_esc || code == key_tab || code == key_shift_tab ||
           code == key_up || code == key_down;
}

int field_size(const Field& f) { return static_cast<int>(f.chars.size()); }

void show_position(const Field& f, int i) {
    TextPage field_page(f.page.page);
    char shown[2] = {f.chars[static_cast<std::size_t>(i)], 0};
    if (shown[0] == ' ') shown[0] = f.fill;
    wn_putsa(f.wn, f.row, f.col + i, shown, f.attr);
}

void show_field(const Field& f) {
    for (int i = 0; i < field_size(f); ++i) show_position(f, i);
}

// Once the last position is filled the cursor stands just after the field,
// where the position is, so that a Left is seen to move it back onto the last
// character; on the screen's last column it stays on that character.
void place_cursor(const Field& f) {
    int col = wn_screen_col(f.wn, f.col + f.pos);
    if (f.pos == field_size(f) && col >= screen_cols) col = wn_screen_col(f.wn, f.col + f.pos - 1);
    bios_set_cursor(0, wn_screen_row(f.wn, f.row), col);
}

Keystroke wait_key() {
    machine().show_screen();
    return machine().take_key().key;
}

// A one-row pop-up at the foot of the screen, until a key is pressed.
void show_popup(const char* text) {
    int width = static_cast<int>(std::strlen(text));
    if (width == 0) return;
    if (width > screen_cols) width = screen_cols;
    std::vector<Cell> under;
    for (int c = 0; c < width; ++c) {
        under.push_back(screen_get(popup_row, c));
        screen_put(popup_row, c, static_cast<std::uint8_t>(text[c]), kit_attr(popup_attr));
    }
    wait_key();
    for (int c = 0; c < width; ++c) screen_put_cell(popup_row, c, under[static_cast<std::size_t>(c)]);
}

// The printable ASCII characters, and the page's letters where the field takes them.
bool takes_text_char(const Field& f, int ch) {
    if (ch >= 32 && ch <= 126) return true;
    return f.page.letters && code_page_is_letter(f.page.page, static_cast<std::uint8_t>(ch));
}

// Takes a character at the current position, or returns false to refuse it.
bool accept_char(Field& f, int ch) {
    char& at = f.chars[static_cast<std::size_t>(f.pos)];
    switch (f.kind) {
    case FieldKind::digits:
        if (ch >= '0' && ch <= '9') {
            at = static_cast<char>(ch);
        } else if ((ch == '+' || ch == '-') && !f.sign_or_digit_typed) {
            at = static_cast<char>(ch);
        } else if (ch == ' ' && !f.sign_or_digit_typed) {
            ++f.pos;  // a leading blank skips the position, leaving it as it is
            return true;
        } else {
            return false;
        }
        f.sign_or_digit_typed = true;
        break;
    case FieldKind::text:
        if (!takes_text_char(f, ch)) return false;
        at = static_cast<char>(ch);
        break;
    case FieldKind::letter:
        ch = code_page_upper(f.page.page, static_cast<std::uint8_t>(ch));
        if ((ch < 'A' || ch > 'Z') && !(f.page.letters && code_page_is_letter(f.page.page, static_cast<std::uint8_t>(ch))))
            return false;
        at = static_cast<char>(ch);
        break;
    }
    show_position(f, f.pos);
    ++f.pos;
    return true;
}

void move_back(Field& f) {
    if (f.pos > 0) --f.pos;
    if (f.pos == 0) f.sign_or_digit_typed = false;
}

void handle_key(Field& f, int code, const char* help) {
    int last = field_size(f) - 1;
    switch (code) {
    case key_left:
        move_back(f);
        return;
    case key_backspace:
        if (f.pos == 0) return;
        move_back(f);
        f.chars[static_cast<std::size_t>(f.pos)] = ' ';
        show_position(f, f.pos);
        return;
    case key_right:
        if (f.pos < last) ++f.pos;
        return;
    case key_home:
        f.pos = 0;
        f.sign_or_digit_typed = false;
        return;
    case key_end:
        f.pos = last;
        return;
    case key_del:
        if (f.pos > last) return;  // past the end there is nothing under the cursor
        f.chars.erase(static_cast<std::size_t>(f.pos), 1);
        f.chars.push_back(' ');
        show_field(f);
        return;
    case key_ins:
        if (f.pos > last) return;
        f.chars.insert(static_cast<std::size_t>(f.pos), 1, ' ');
        f.chars.pop_back();
        show_field(f);
        return;
    case key_f1:
        show_popup(help);
        return;
    }
    if (code == 0 || code > 0xFF) return;  // other keys without a character do nothing
    if (f.pos > last || !accept_char(f, code)) {
        machine().bell();
        machine().drop_keys();
    }
}

// Shows the prompt and the field and edits it until an ending key, whose code
// it returns; the buffer then holds the whole field.
int edit_field(Field& f, const char* prompt, const char* help, char* buffer) {
    const bool mono = screen().monochrome;
    const int cursor_row = screen().cursor_row;
    const int cursor_col = screen().cursor_col;

    std::size_t given = std::strlen(buffer);
    for (std::size_t i = 0; i < f.chars.size(); ++i) f.chars[i] = i < given ? buffer[i] : ' ';
    f.pos = 0;
    f.sign_or_digit_typed = false;

    wn_puts(f.wn, f.row, f.prompt_col, prompt);
    f.col = f.prompt_col + static_cast<int>(std::strlen(prompt));
    show_field(f);
    bios_set_cursor_shape(mono ? 7 : 4, mono ? 13 : 7, true);

    int code;
    for (;;) {
        place_cursor(f);
        code = key_code(wait_key());
        if (ends_entry(code)) break;
        handle_key(f, code, help);
    }

    if (f.kind == FieldKind::digits) {
        std::string typed;
        for (char c : f.chars)
            if (c != ' ') typed += c;
        f.chars = std::string(f.chars.size() - typed.size(), ' ') + typed;
        show_field(f);
    }
    std::memcpy(buffer, f.chars.data(), f.chars.size());
    buffer[f.chars.size()] = '\0';

    bios_set_cursor(0, cursor_row, cursor_col);
    bios_set_cursor_shape(mono ? 12 : 6, mono ? 13 : 7, false);
    return code;
}

// Leading blanks, an optional sign, then digits; no number at all reads as 0.
long read_integer(const char* text) {
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + (*text - '0');
    return negative ? -n : n;
}

// The fields work only in a window that can be brought to the top.
bool field_window_ready(WindowHandle wn, char* buffer, const char* operation) {
    if (!buffer) return false;
    if (!wn_is_open(wn)) {
        buffer[0] = '\0';
        return false;
    }
    wn_bring_to_top(wn, operation);
    return true;
}

}  // namespace

int wn_gint(int, int, int, WindowHandle wn, int row, int col, const char* prompt, int field_attr,
            char fill, std::int16_t* value, int width, int minimum, int maximum, char* buffer,
            const char* help, const char* error) {
    if (!field_window_ready(wn, buffer, "wn_gint")) return 0;
    if (width < 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (width > max_digits) width = max_digits;
    Field f{FieldKind::digits, wn, row, col, field_attr, fill, {}, std::string(static_cast<std::size_t>(width), ' ')};
    for (;;) {
        int code = edit_field(f, prompt, help, buffer);
        long n = read_integer(buffer);
        if (n >= -32768 && n <= 32767 && n >= minimum && n <= maximum) {
            if (value) *value = static_cast<std::int16_t>(n);
            return code;
        }
        show_popup(error);
    }
}

int wn_gtext(int, int, int, WindowHandle wn, int row, int col, const char* prompt, int field_attr,
             char fill, int length, char* buffer, const char* help, const char*, TextFieldPage page) {
    if (!field_window_ready(wn, buffer, "wn_gtext")) return 0;
    if (length < 1 || length >= text_limit) {
        buffer[0] = '\0';
        return 0;
    }
    Field f{FieldKind::text, wn, row, col, field_attr, fill, page, std::string(static_cast<std::size_t>(length), ' ')};
    return edit_field(f, prompt, help, buffer);
}

int wn_gbool(int, int, int, WindowHandle wn, int row, int col, const char* prompt, int field_attr,
             char fill, std::int16_t* value, char* buffer, const char* help, const char* error) {
    if (!field_window_ready(wn, buffer, "wn_gbool")) return 0;
    // The players' language's own letters answer too (J/N in German, Д/Н in Russian).
    // TRANSLATORS: two capitals: the key that answers yes, then the one that answers no, as the
    // "(Y/N)" of the prompts names them (T/N in Polish, J/N in German). Y, T, N and F answer too.
    const char* own = trc("yes and no keys", "YN");
    const bool translated = texts_page() != cp437_page;
    Field f{FieldKind::letter, wn, row, col, field_attr, fill, {texts_page(), translated}, std::string(1, ' ')};
    for (;;) {
        int code = edit_field(f, prompt, help, buffer);
        const char typed = buffer[0];
        const bool yes = typed == 'T' || typed == 'Y' || (typed != ' ' && typed == own[0]);
        const bool no = typed == 'F' || typed == 'N' || (typed != ' ' && own[0] && typed == own[1]);
        int answer = yes ? 1 : no ? 0 : -1;
        if (answer >= 0) {
            if (value) *value = static_cast<std::int16_t>(answer);
            return code;
        }
        show_popup(error);
    }
}
