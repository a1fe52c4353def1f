#include "platform/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/texts.h"

static_assert(term_key::down == KEY_DOWN && term_key::up == KEY_UP && term_key::left == KEY_LEFT &&
              term_key::right == KEY_RIGHT && term_key::home == KEY_HOME && term_key::backspace == KEY_BACKSPACE &&
              term_key::f0 == KEY_F0 && term_key::del == KEY_DC && term_key::ins == KEY_IC &&
              term_key::page_down == KEY_NPAGE && term_key::page_up == KEY_PPAGE && term_key::enter == KEY_ENTER &&
              term_key::keypad_a1 == KEY_A1 && term_key::keypad_a3 == KEY_A3 && term_key::keypad_b2 == KEY_B2 &&
              term_key::keypad_c1 == KEY_C1 && term_key::keypad_c3 == KEY_C3 && term_key::back_tab == KEY_BTAB &&
              term_key::end == KEY_END && term_key::find == KEY_FIND && term_key::select == KEY_SELECT);

#include <term.h>  // last: it defines a macro for every terminfo capability name

namespace {

// How a lone Esc is told from the start of a key's escape sequence: a
// sequence's bytes follow each other within this many milliseconds.
constexpr int esc_delay_ms = 25;

const char* const begin_synchronized = "\033[?2026h";
const char* const end_synchronized = "\033[?2026l";

// How a PC attribute byte is drawn.
struct Look {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool hidden = false;  // black on black on a monochrome terminal: blanks
};

struct Terminal {
    bool started = false;
    bool stopped = false;
    bool synchronized = false;
    bool plain = false;

    WINDOW* input = nullptr;  // a pad, so that reading keys never refreshes anything
    // Under a locale of ASCII alone (LANG=C) curses cannot read the UTF-8 the
    // terminal sends, and loses the rest of a pasted burst at its first such
    // character: the keys are read as bytes and joined here instead.
    bool input_as_bytes = false;
    std::vector<std::uint8_t> pending_utf8;  // a character's first bytes, the rest still to come
    bool colour = false;
    bool bright_colours = false;  // colours 8-15 exist and there are pairs for all 128 combinations
    bool default_pair_is_grey_on_black = false;
    std::array<std::array<short, 8>, 16> pairs{};  // (foreground, background) -> pair; 0 = none yet
    int next_pair = 1;
    std::array<std::optional<Look>, 256> looks{};
    std::array<std::array<wchar_t, 256>, code_page_count> glyphs{};  // by code page, then byte

    Cell shown[screen_rows][screen_cols];
    bool shown_valid = false;  // false: the next frame repaints everything
    std::uint64_t shown_generation = 0;
    int cursor_visibility = -1;  // as last given to curs_set
    bool very_visible_cursor = false;  // the terminal has a very-visible form distinct from the normal one

    bool too_small = false;
    bool size_message_shown = false;
    bool has_alternate_screen = false;
};

Terminal display;

// Reached from signal handlers: plain data only.
volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t terminal_active = 0;
int wake_pipe[2] = {-1, -1};  // a signal writes a byte, so a poll for keys wakes up
termios shell_modes;
bool have_shell_modes = false;
char emergency_reset[256];  // terminal strings that undo our modes, for the signal path
std::size_t emergency_reset_length = 0;
struct sigaction previous_actions[NSIG];

const int quit_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: gives the terminal its modes back and leaves the
// alternate screen with strings prepared beforehand.
void emergency_restore() {
    if (!terminal_active) return;
    terminal_active = 0;
    if (have_shell_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    write_all(STDOUT_FILENO, emergency_reset, emergency_reset_length);
}

// The first signal asks the game to end at its next wait, where the terminal
// is given back in the ordinary way; a second one (or one that arrives when
// the game is not listening) ends it at once.
void on_quit_signal(int sig) {
    if (quit_signal != 0 || !terminal_active) {
        emergency_restore();
        _exit(128 + sig);
    }
    quit_signal = sig;
    int saved_errno = errno;
    if (wake_pipe[1] >= 0) write_all(wake_pipe[1], "!", 1);
    errno = saved_errno;
}

void on_crash(int sig) {
    emergency_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_signal_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_quit_signal;  // no SA_RESTART: a blocked wait returns to look at the flag
    for (int sig : quit_signals) {
        sigaction(sig, nullptr, &previous_actions[sig]);
        if (previous_actions[sig].sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);  // nohup stays nohup
    }
    // A crash still gives the terminal back, unless a tool (a sanitizer, a
    // debugger) watches for it already.
    action.sa_handler = on_crash;
    action.sa_flags = SA_RESETHAND;
    for (int sig : crash_signals) {
        sigaction(sig, nullptr, &previous_actions[sig]);
        if (previous_actions[sig].sa_handler == SIG_DFL) sigaction(sig, &action, nullptr);
    }
}

void restore_signal_handlers() {
    for (int sig : quit_signals) sigaction(sig, &previous_actions[sig], nullptr);
    for (int sig : crash_signals) sigaction(sig, &previous_actions[sig], nullptr);
}

// A terminfo string without its padding marks ("$<5>"), or "" when absent.
std::string capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                p = close;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

void prepare_emergency_reset() {
    std::string reset = capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
    if (display.synchronized) reset = end_synchronized + reset;
    emergency_reset_length = std::min(reset.size(), sizeof emergency_reset);
    std::memcpy(emergency_reset, reset.data(), emergency_reset_length);
}

void prepare_glyphs() {
    const bool unicode = terminal_shows_unicode();
    for (int page = 0; page < code_page_count; ++page)
        for (int b = 0; b < 256; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            auto wc = static_cast<wchar_t>(code_page_char(page, byte));
            // Without Unicode, or for a glyph the locale would draw other than one column wide.
            if (!unicode || wcwidth(wc) != 1) wc = static_cast<wchar_t>(code_page_ascii(page, byte));
            display.glyphs[static_cast<std::size_t>(page)][b] = wc;
        }
}

wchar_t glyph_of(Cell cell) {
    int page = cell.page < code_page_count ? cell.page : cp437_page;
    return display.glyphs[static_cast<std::size_t>(page)][cell.ch];
}

short curses_colour(int pc_colour) {
    static constexpr short order[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(order[pc_colour & 7] + ((pc_colour & 8) ? 8 : 0));
}

// Colour pairs are made as attributes first appear: an 8-colour terminal has
// room for only 64 of them.
short pair_for(int fg, int bg) {
    if (fg == 7 && bg == 0 && display.default_pair_is_grey_on_black) return 0;
    short& pair = display.pairs[fg][bg];
    if (pair != 0) return pair;
    if (display.next_pair >= COLOR_PAIRS) return 0;
    pair = static_cast<short>(display.next_pair++);
    init_pair(pair, curses_colour(fg), curses_colour(bg));
    return pair;
}

// A monochrome terminal shows what a monochrome PC display shows: white on
// black, black on white (reverse), underlined (foreground 1), or nothing
// (black on black), each possibly bright and blinking.
Look monochrome_look(std::uint8_t attr) {
    Look look;
    int fg = attr & 7, bg = (attr >> 4) & 7;
    if (bg == 7)
        look.attrs |= A_REVERSE;
    else if (fg == 0)
        look.hidden = true;
    else if (fg == 1)
        look.attrs |= A_UNDERLINE;
    if (attr & 0x08) look.attrs |= A_BOLD;
    if (attr & 0x80) look.attrs |= A_BLINK;
    return look;
}

Look colour_look(std::uint8_t attr) {
    Look look;
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    if (display.bright_colours) {
        look.pair = pair_for(fg, bg);
    } else {
        look.pair = pair_for(fg & 7, bg);
        if (fg & 8) look.attrs |= A_BOLD;  // bold is how 8-colour terminals brighten text
    }
    if (attr & 0x80) look.attrs |= A_BLINK;
    return look;
}

const Look& look_of(std::uint8_t attr) {
    std::optional<Look>& look = display.looks[attr];
    if (!look) look = display.colour ? colour_look(attr) : monochrome_look(attr);
    return *look;
}

void draw_cell(int row, int col, Cell cell) {
    const Look& look = look_of(cell.attr);
    wchar_t text[2] = {look.hidden ? L' ' : glyph_of(cell), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, look.attrs, look.pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

// The very-visible form of screen and tmux ("cvvis") does not show a hidden
// cursor, so the cursor is first shown the normal way and then made very
// visible where the terminal has a form of its own for that.
void set_cursor_visibility(int visibility) {
    if (visibility == display.cursor_visibility) return;
    curs_set(visibility == 0 ? 0 : 1);
    if (visibility == 2 && display.very_visible_cursor) curs_set(2);
    display.cursor_visibility = visibility;
}

// Sends one frame: curses works out the bytes, the brackets keep it whole.
void send_frame(int cursor_visibility) {
    if (display.synchronized) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, begin_synchronized, std::strlen(begin_synchronized));
    }
    set_cursor_visibility(cursor_visibility);
    wnoutrefresh(stdscr);
    doupdate();
    if (display.synchronized) write_all(STDOUT_FILENO, end_synchronized, std::strlen(end_synchronized));
}

void show_size_message() {
    if (display.size_message_shown) return;
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    const std::vector<std::string> note = size_note_lines(COLS, LINES);
    for (int row = 0; row < LINES && row < static_cast<int>(note.size()); ++row) {
        // The words are in the page of the players' language, shown as the screen's cells are.
        std::wstring text;
        for (char b : note[static_cast<std::size_t>(row)])
            text += glyph_of({static_cast<std::uint8_t>(b), 7, static_cast<std::uint8_t>(texts_page())});
        mvwaddnwstr(stdscr, row, 0, text.c_str(), static_cast<int>(text.size()));
    }
    leaveok(stdscr, TRUE);
    send_frame(0);
    display.size_message_shown = true;
}

void note_size() {
    display.too_small = LINES < screen_rows || COLS < screen_cols;
    display.size_message_shown = false;
    display.shown_valid = false;  // whatever the terminal kept of the old frame is repainted
    werase(stdscr);
    clearok(curscr, TRUE);
}

// Keys that terminal descriptions often lack or spell differently.
void teach_fallback_keys() {
    for (const KeySequence& s : fallback_key_sequences()) {
        int bound = key_defined(s.bytes);
        if (bound > 0 && decode_key_code(bound)) continue;  // the terminal description knows it already
        if (bound < 0) continue;                              // a prefix of longer known sequences
        if (bound > 0) define_key(s.bytes, 0);                // bound to a key the game cannot use
        define_key(s.bytes, s.key_code);
    }
}

// The player's wish for no colour (NO_COLOR set and not empty, see no-color.org).
bool colour_refused() {
    const char* no_colour = std::getenv("NO_COLOR");
    return no_colour != nullptr && no_colour[0] != '\0';
}

void setup_colours() {
    display.colour = has_colors() && !colour_refused();
    if (!display.colour) return;
    start_color();
    // Pair 0 is grey on black like the PC's attribute 7, rather than whatever
    // the terminal's own default colours are.
    display.default_pair_is_grey_on_black = assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK;
    display.bright_colours = COLORS >= 16 && COLOR_PAIRS > 128;
}

std::string unknown_terminal_message() {
    const char* type = std::getenv("TERM");
    return std::string("quizwheel: cannot use the terminal type \"") + (type ? type : "") +
           "\"; set TERM to the type of this terminal.";
}

// Why the terminal named by TERM cannot show the game, or "" when it can. Asks
// the terminal description only, before anything is sent: a terminal that
// cannot place the cursor (TERM=dumb, a printing terminal) would show a row of
// the screen and nothing else.
std::string terminal_type_problem() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return unknown_terminal_message();
    bool addressable = !capability("cup").empty();
    del_curterm(cur_term);
    if (addressable) return {};
    const char* type = std::getenv("TERM");
    return std::string("quizwheel: TERM \"") + (type ? type : "") +
           "\" cannot place the cursor; the game needs a terminal that can.";
}

// Ctrl+S and Ctrl+Q are keys for the game, not flow control that freezes it.
void disable_flow_control() {
    termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

}  // namespace

void terminal_set_options(bool synchronized_output, bool plain_renderer) {
    display.synchronized = synchronized_output;
    display.plain = plain_renderer;
    display.shown_valid = false;
    if (display.started && !display.stopped) prepare_emergency_reset();
}

bool terminal_shows_colours() {
    if (display.started) return display.colour;
    if (colour_refused()) return false;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return true;  // unknown terminal: leave the default
    int colours = tigetnum("colors");
    int pairs = tigetnum("pairs");
    bool ansi = !capability("setaf").empty() && !capability("setab").empty();
    bool older = !capability("setf").empty() && !capability("setb").empty();
    del_curterm(cur_term);
    return colours > 0 && pairs > 0 && (ansi || older);
}

bool terminal_shows_unicode() {
    locale_t players = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (players == static_cast<locale_t>(nullptr)) return false;
    const char* codeset = nl_langinfo_l(CODESET, players);
    bool unicode = codeset && std::strcmp(codeset, "UTF-8") == 0;
    freelocale(players);
    return unicode;
}

std::string terminal_start() {
    if (display.started) return {};
    if (!isatty(STDIN_FILENO))
        return "quizwheel: standard input is not a terminal; the game reads its keys from a terminal.";
    if (std::string problem = terminal_type_problem(); !problem.empty()) return problem;

    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");  // numbers in the tables are written with a decimal point
    display.input_as_bytes = std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0;
    prepare_glyphs();
    have_shell_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    // Before curses starts, so that curses leaves these signals to us.
    install_signal_handlers();

    if (newterm(nullptr, stdout, stdin) == nullptr) {
        restore_signal_handlers();
        return unknown_terminal_message();
    }
    display.started = true;
    terminal_active = 1;

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    disable_flow_control();
    def_prog_mode();
    typeahead(-1);  // a frame is always drawn whole, even with keys waiting
    set_escdelay(esc_delay_ms);
    display.input = newpad(1, 1);
    keypad(display.input, TRUE);
    nodelay(display.input, TRUE);
    keypad(stdscr, TRUE);  // keypad transmit mode on, for terminals whose keys need it
    teach_fallback_keys();
    setup_colours();
    if (!display.colour) screen().monochrome = true;
    display.has_alternate_screen = !capability("smcup").empty();
    display.very_visible_cursor = !capability("cvvis").empty() && capability("cvvis") != capability("cnorm");
    prepare_emergency_reset();
    note_size();
    std::atexit(terminal_stop);
    return {};
}

bool terminal_show(const Screen& s) {
    if (!display.started || display.stopped) return true;
    if (display.too_small) {
        show_size_message();
        return false;
    }
    if (display.shown_valid && s.generation == display.shown_generation) return true;

    bool everything = !display.shown_valid;
    for (int r = 0; r < screen_rows; ++r) {
        bool row_changed = false;
        for (int c = 0; c < screen_cols; ++c) {
            if (!everything && s.cells[r][c] == display.shown[r][c]) continue;
            row_changed = true;
            display.shown[r][c] = s.cells[r][c];
            if (!display.plain) draw_cell(r, c, s.cells[r][c]);
        }
        if (display.plain && row_changed) {
            for (int c = 0; c < screen_cols; ++c) draw_cell(r, c, s.cells[r][c]);
            wredrawln(stdscr, r, 1);
        }
    }

    int visibility = 0;
    if (s.cursor_shown && s.cursor_row < screen_rows && s.cursor_col < screen_cols) {
        // A PC cursor of four or more scan lines is a block; a thinner one an underline.
        visibility = s.cursor_bottom - s.cursor_top >= 3 ? 2 : 1;
        wmove(stdscr, s.cursor_row, s.cursor_col);
    }
    leaveok(stdscr, visibility == 0 ? TRUE : FALSE);
    send_frame(visibility);
    display.shown_generation = s.generation;
    display.shown_valid = true;
    return true;
}

std::vector<Keystroke> terminal_read_keys(int page) {
    if (!display.started || display.stopped) return {};
    std::vector<TerminalInput> batch;
    for (;;) {
        wint_t ch;
        int kind;
        if (display.input_as_bytes) {
            const int c = wgetch(display.input);
            kind = c == ERR ? ERR : c >= KEY_MIN ? KEY_CODE_YES : OK;
            ch = static_cast<wint_t>(c);
        } else {
            kind = wget_wch(display.input, &ch);
        }
        if (kind == ERR) break;
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            note_size();
            continue;
        }
        batch.push_back({kind == KEY_CODE_YES, static_cast<int>(ch)});
    }
    if (display.input_as_bytes) batch = join_utf8_bytes(batch, display.pending_utf8);
    return decode_terminal_input(batch, page);
}

void terminal_wait_input(int timeout_ms) {
    if (!display.started || display.stopped) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int count = wake_pipe[0] >= 0 ? 2 : 1;
    if (poll(fds, static_cast<nfds_t>(count), timeout_ms) <= 0) return;
    // The terminal has gone: nobody is left to play, and waiting again would
    // only spin on a descriptor that is always ready.
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && quit_signal == 0) quit_signal = SIGHUP;
    if (count == 2 && (fds[1].revents & POLLIN)) {
        char drain[16];
        while (read(wake_pipe[0], drain, sizeof drain) > 0) {}
    }
}

void terminal_wake() {
    if (wake_pipe[1] >= 0) write_all(wake_pipe[1], "!", 1);
}

int terminal_quit_signal() { return quit_signal; }

void terminal_beep() {
    if (display.started && !display.stopped) beep();
}

void terminal_stop() {
    if (!display.started || display.stopped) return;
    display.stopped = true;
    if (!display.has_alternate_screen) {
        // Without an alternate screen the game's last frame would stay behind.
        werase(stdscr);
        send_frame(1);
    }
    curs_set(1);
    if (display.synchronized) write_all(STDOUT_FILENO, end_synchronized, std::strlen(end_synchronized));
    endwin();
    terminal_active = 0;
    restore_signal_handlers();
}

std::vector<std::string> size_note_lines(int cols, int rows) {
    char bytes[512];
    std::snprintf(bytes, sizeof bytes,
                  // TRANSLATORS: shown alone on a terminal too small for the game, word-wrapped to its width.
                  tr("Please make the terminal at least %d columns by %d rows (it is %d by %d now). "
                     "The game goes on when it is large enough."),
                  screen_cols, screen_rows, cols, rows);
    std::vector<std::string> note;  // not "lines": term.h makes that a macro
    for (std::string_view rest = bytes; !rest.empty();)
        note.emplace_back(next_wrapped_line(rest, static_cast<std::size_t>(std::max(cols, 1))));
    return note;
}
