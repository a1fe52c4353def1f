// Draws a known screen through the real machine, then writes the code of every
// key it reads onto the screen, so that a script driving it in tmux can check
// the renderer and the key decoder end to end.
//
//   terminal_probe [--sync] [--plain] [--early-exit] [--pid-file FILE] [--page NUMBER]
//
// --page: the code page (437, 866, ...) that characters typed outside ASCII
// are read in, as for a game set written in it.
//
// Keys: q ends with status 0, x with status 3 and a message; t plays a short
// tone; b shows BUSY and then computes for 10 s without asking the machine for
// anything, as a program stuck in a loop would; every key's code is shown as
// four hex digits (scan code, character).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/delay.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/terminal/terminal.h"

namespace {

void put_text(int row, int col, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
        screen_put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
}

void draw_known_screen() {
    // A double-line box in bright yellow on blue round the top rows.
    screen_put(0, 0, 0xC9, 0x1E);
    screen_put(0, 79, 0xBB, 0x1E);
    screen_put(3, 0, 0xC8, 0x1E);
    screen_put(3, 79, 0xBC, 0x1E);
    for (int c = 1; c < 79; ++c) {
        screen_put(0, c, 0xCD, 0x1E);
        screen_put(3, c, 0xCD, 0x1E);
    }
    for (int r = 1; r < 3; ++r) {
        screen_put(r, 0, 0xBA, 0x1E);
        screen_put(r, 79, 0xBA, 0x1E);
    }
    put_text(1, 2, "PROBE READY", 0x4F);  // bright white on red
    put_text(1, 20, screen().monochrome ? "MONO" : "COLOUR", 0x07);
    // Shades, blocks and a few letters of code page 437's upper half.
    const std::uint8_t glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xFE, 0x82, 0xE1, 0xE3, 0xEC, 0x0F};
    for (std::size_t i = 0; i < sizeof glyphs; ++i) screen_put(2, 2 + static_cast<int>(i), glyphs[i], 0x02);
    put_text(2, 20, "REVERSE", 0x70);
    // A set's letters in their own code pages beside 437's: ł Ł and Ň in 852,
    // я Я in 866, then 437's ╒ from the same byte as Ň.
    {
        TextPage central(code_page_of_number(852).value_or(cp437_page));
        put_text(2, 30, "\x88\x9D\xD5", 0x07);
    }
    {
        TextPage cyrillic(code_page_of_number(866).value_or(cp437_page));
        put_text(2, 33, "\xEF\x9F", 0x07);
    }
    screen_put(2, 35, 0xD5, 0x07);
    put_text(5, 2, "KEYS 0", 0x07);
    screen_put(24, 79, 'Z', 0x07);  // the last cell, which terminals make awkward
    bios_set_cursor(0, 10, 20);
    bios_set_cursor_shape(0, 7, true);
}

// Rows 6 onwards hold the codes, ten to a row.
void show_key(int count, Keystroke k) {
    char code[8];
    std::snprintf(code, sizeof code, "%04X", k);
    put_text(6 + (count - 1) / 10, ((count - 1) % 10) * 5, code, 0x07);
    put_text(5, 2, "KEYS " + std::to_string(count), 0x07);
}

}  // namespace

int main(int argc, char** argv) {
    bool sync = false, plain = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sync") == 0) sync = true;
        if (std::strcmp(argv[i], "--plain") == 0) plain = true;
        if (std::strcmp(argv[i], "--early-exit") == 0) program_exit(0, "probe: ended before the terminal was used");
        if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
            machine().set_code_page(code_page_of_number(std::atoi(argv[++i])).value_or(cp437_page));
        if (std::strcmp(argv[i], "--pid-file") == 0 && i + 1 < argc) {
            if (FILE* f = std::fopen(argv[++i], "w")) {
                std::fprintf(f, "%d\n", static_cast<int>(getpid()));
                std::fclose(f);
            }
        }
    }
    terminal_set_options(sync, plain);
    calibrate_delay();
    sound_on = 1;
    draw_known_screen();
    for (int count = 1;; ++count) {
        Keystroke k = machine().take_key().key;
        if ((k & 0xFF) == 'q') program_exit(0);
        if ((k & 0xFF) == 'x') program_exit(3, "probe: ended with status 3");
        if ((k & 0xFF) == 't') play_tone(440, 5);
        if ((k & 0xFF) == 'b') {
            put_text(5, 20, "BUSY", 0x07);
            machine().show_screen();
            for (std::int64_t end = machine().now_us() + 10'000'000; machine().now_us() < end;) {}
        }
        show_key(count, k);
    }
}
