// The browser's machine: the page's canvas, keyboard and WebAudio behind the
// same seam as the terminal. Built only into the browser edition, where it is
// the default machine; the page's side is web/page.js (the QuizPage object),
// and web/reader.js (QuizReader) for a screen reader.
//
// The game's waits stay blocking: Emscripten's ASYNCIFY lets a sleep return to
// the browser's event loop and resume the program where it stopped.
#include <emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/languages.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/web/web_frame.h"
#include "platform/web/web_keys.h"

namespace {

#include "terminus_font.inc"
const Font font{terminus_glyphs, terminus_pages};

// ---- The page's side. It reads these structures as 32-bit words.

static_assert(sizeof(CellRun) == 12 && offsetof(CellRun, count) == 8);
static_assert(sizeof(CursorBox) == 24 && offsetof(CursorBox, x) == 4 && offsetof(CursorBox, rgb) == 20);
static_assert(sizeof(BlinkCell) == 12 && offsetof(BlinkCell, background_rgb) == 8);

EM_JS(void, page_present,
      (const std::uint8_t* pixels, const CellRun* runs, int run_count, const CursorBox* cursor,
       const BlinkCell* blinking, int blink_count),
      { QuizPage.present(HEAPU8, pixels, runs, run_count, cursor, blinking, blink_count); });
// The text of what changed, for the page's screen-reader mirror (web/reader.js),
// with the entry field's cursor (row -1 when none shows).
EM_JS(void, page_text_changed,
      (const CellRun* runs, int run_count, const char* text, const std::uint8_t* attrs, int cursor_row,
       int cursor_col),
      { QuizReader.changed(HEAPU8, runs, run_count, UTF8ToString(text), attrs, cursor_row, cursor_col); });
EM_JS(void, page_tone_on, (int hertz), { QuizPage.sound.on(hertz); });
EM_JS(void, page_tone_off, (), { QuizPage.sound.off(); });
EM_JS(void, page_bell, (), { QuizPage.sound.bell(); });
// What the program waits for, by its name in InputKind: the page offers the
// keys that answer it to a player without a keyboard.
EM_JS(void, page_expect_input, (const char* kind), { QuizPage.expectInput(UTF8ToString(kind)); });
EM_JS(void, page_program_ended, (int status, const char* message),
      { QuizPage.programEnded(status, UTF8ToString(message)); });
// Sleeps until the page has a key event for the program: no polling while a
// player thinks.
EM_ASYNC_JS(void, page_wait_for_key_event, (), { await QuizPage.nextKeyEvent(); });
// The same, for at most ms milliseconds.
EM_ASYNC_JS(void, page_wait_for_key_event_until, (int ms), {
    await Promise.race([QuizPage.nextKeyEvent(), new Promise((woken) => setTimeout(woken, ms))]);
});
// The set's folder, shared with the page's other tabs through IndexedDB: one
// Web Lock for each set's folder (web/kept_sets.js). A tab waits for the
// others' hold to end (1 when it holds; 0 when patience_ms, unless negative,
// ran out first: the lock is still asked for), then reads what they kept; it
// lets go once it has kept its own.
EM_ASYNC_JS(int, page_hold_files, (int patience_ms), { return await QuizPage.holdFiles(patience_ms); });
EM_ASYNC_JS(void, page_let_go_of_files, (), { await QuizPage.letGoOfFiles(); });
// The program's use of the folder while its game is in play: a shared Web
// Lock, which the page lets go of when the program ends and which another
// tab's "Open a game" or "Remove" finds held on the set (it then changes nothing).
// Waited for as page_hold_files is, while another tab replaces the set.
EM_ASYNC_JS(int, page_use_files, (int patience_ms), { return await QuizPage.useFiles(patience_ms); });

// The page's language (its code, "en" for English) as the player chose it or
// the browser asks for it; its catalog is in the page's /locale (web/page.js).
EM_JS(void, page_language, (char* out, int size), { stringToUTF8(QuizPage.language(), out, size); });
const char* const page_catalogs = "/locale";

// How long another tab holds the files before the program is told it waits,
// as long as the kit waits on a locked file before it says so.
constexpr int hold_patience_ms = 1000;

class WebMachine : public Machine {
public:
    WebMachine() : frame_(font) {}

    std::int64_t now_us() override { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }
    // The browser's own date, in the player's time zone.
    CalendarTime today() override { return system_today(); }

    // The browser's timers wake a little late, never early; the game's waits
    // chain their deadlines, so the lateness does not add up.
    void sleep_until_us(std::int64_t deadline_us) override {
        show_screen();
        for (std::int64_t now = now_us(); now < deadline_us; now = now_us())
            emscripten_sleep(static_cast<unsigned>(std::ceil((deadline_us - now) / 1000.0)));
    }

    bool key_available() override { return !keys_.empty(); }

    void wait_for_key() override {
        show_screen();
        while (keys_.empty()) page_wait_for_key_event();
    }

    bool wait_for_key_until_us(std::int64_t deadline_us) override {
        show_screen();
        for (std::int64_t now = now_us(); keys_.empty() && now < deadline_us; now = now_us())
            page_wait_for_key_event_until(static_cast<int>(std::ceil((deadline_us - now) / 1000.0)));
        return !keys_.empty();
    }

    void drop_keys() override { keys_.clear(); }

    bool files_are_copies() override { return true; }

    std::vector<std::string> preferred_languages() override {
        char code[16] = {};
        page_language(code, sizeof code);
        return std::string(code) == "en" ? std::vector<std::string>{} : std::vector<std::string>{code};
    }
    std::string message_catalog(const std::string& language) override {
        return read_message_catalog({page_catalogs}, language);
    }

    void tone_on(int hertz) override { page_tone_on(hertz); }
    void tone_off() override { page_tone_off(); }
    void bell() override { page_bell(); }

    void expect_input(InputKind kind) override {
        if (kind == expected_) return;
        expected_ = kind;
        page_expect_input(input_kind_name(kind));
    }

    void hold_files(const std::string&, const std::function<void()>& waiting) override {
        if (holding_) return;
        take_page_lock(page_hold_files, waiting);
        holding_ = true;
    }

    void let_go_of_files() override {
        if (!holding_) return;
        holding_ = false;
        page_let_go_of_files();
    }

    void use_files(const std::string&, const std::function<void()>& waiting) override {
        if (using_) return;
        take_page_lock(page_use_files, waiting);
        using_ = true;
    }

    void show_screen() override {
        const Screen& s = screen();
        std::vector<CellRun> runs = frame_.update(s);
        CursorBox cursor = Frame::cursor(s);
        if (runs.empty() && cursor_same(cursor)) return;
        shown_cursor_ = cursor;
        page_present(frame_.pixels(), runs.data(), static_cast<int>(runs.size()), &shown_cursor_,
                     frame_.blinking().data(), static_cast<int>(frame_.blinking().size()));
        if (runs.empty()) return;
        RunText text = run_text(s, runs);
        page_text_changed(runs.data(), static_cast<int>(runs.size()), text.utf8.c_str(), text.attrs.data(),
                          s.cursor_shown ? s.cursor_row : -1, s.cursor_col);
    }

    [[noreturn]] void exit_program(int status, const std::string& message) override {
        page_tone_off();
        show_screen();
        page_program_ended(status, message.c_str());
        emscripten_force_exit(status);
        __builtin_unreachable();
    }

    void type(Keystroke k) { keys_.push({k, {}}); }

private:
    // Asks the page for one of its locks, telling the player after a second of waiting.
    void take_page_lock(int (*take)(int patience_ms), const std::function<void()>& waiting) {
        show_screen();
        if (!take(hold_patience_ms)) {
            waiting();
            take(-1);
        }
    }

    bool cursor_same(const CursorBox& c) const {
        const CursorBox& s = shown_cursor_;
        return c.shown == s.shown && c.x == s.x && c.y == s.y && c.height == s.height && c.rgb == s.rgb;
    }

    Frame frame_;
    CursorBox shown_cursor_;
    bool holding_ = false;
    bool using_ = false;
    InputKind expected_ = InputKind::none;
};

WebMachine& web_machine() {
    static WebMachine m;
    return m;
}

}  // namespace

Machine& default_machine() { return web_machine(); }

// Where the page writes a keydown's KeyboardEvent.key and .code (UTF-8, cut to
// fit) before it calls web_key_event.
constexpr int key_text_size = 64;
char key_texts[2][key_text_size];

extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_texts() { return &key_texts[0][0]; }

// Called by the page for each keydown while the game runs. Returns 1 when the
// key is the game's (the page then stops the browser's own use of it).
extern "C" EMSCRIPTEN_KEEPALIVE int web_key_event(int modifiers) {
    key_texts[0][key_text_size - 1] = key_texts[1][key_text_size - 1] = '\0';
    std::optional<Keystroke> k = keystroke_from_browser({key_texts[0], key_texts[1], (modifiers & 1) != 0,
                                                        (modifiers & 2) != 0, (modifiers & 4) != 0,
                                                        (modifiers & 8) != 0},
                                                       web_machine().code_page());
    if (!k) return 0;
    web_machine().type(*k);
    return 1;
}

// The screen as the player sees it, for the page's tests: 25 lines of text and
// 25 lines of attributes (two hex digits a cell). Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_screen_dump() {
    static std::string dump;
    dump = screen_text() + screen_attr_text();
    return dump.c_str();
}
