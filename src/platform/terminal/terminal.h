// The player's terminal, through ncursesw: draws the screen grid, reads and
// decodes the keys, and gives the terminal back as it was. The only part of
// the program that speaks to the terminal.
#pragma once

#include <vector>
#include <string>

#include "platform/machine.h"
#include "platform/screen/screen.h"

// The note a terminal of cols x rows, too small for the game, shows alone:
// its lines wrapped between words to cols, in the players' language (bytes
// of texts_page()). Pure, for the tests.
std::vector<std::string> size_note_lines(int cols, int rows);

// The command line's two display switches.
// synchronized_output: each frame is sent between the terminal's "begin/end
// synchronised update" brackets (DEC private mode 2026), so a terminal that
// knows them never shows half a frame; others ignore them.
// plain_renderer: a row with any change is repainted whole, from its first to
// its last column, instead of only the cells that changed; for terminals that
// garble partial updates. Costs more bytes, looks the same.
void terminal_set_options(bool synchronized_output, bool plain_renderer);

// Whether the terminal named by TERM shows colours and the player has not
// asked for none (NO_COLOR set and not empty). Asks the terminal description
// only; the terminal itself is not touched.
bool terminal_shows_colours();

// Whether the player's locale (LANG, LC_ALL, LC_CTYPE) is UTF-8, so that the
// terminal is given every letter, not its ASCII stand-in. Asks the
// environment only; the program's own locale is not changed.
bool terminal_shows_unicode();

// Takes the terminal over: alternate screen, keys unbuffered and unechoed,
// colours, handlers that give the terminal back on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT. Returns a message for the player when that is impossible (standard
// input is not a terminal, TERM is unknown or names a terminal that cannot
// place the cursor); the terminal is then left untouched.
// Does nothing when already done.
std::string terminal_start();

// Brings the terminal up to date with the screen, sending only what changed.
// Returns false, showing a request for a larger terminal instead, while the
// terminal is smaller than the screen.
bool terminal_show(const Screen& s);

// Reads what the terminal has sent, without waiting, as keystrokes,
// characters outside ASCII as bytes of the code page given. A change of the
// terminal's size is noted here too.
std::vector<Keystroke> terminal_read_keys(int page);

// Sleeps in the kernel until the terminal sends something, a signal arrives or
// timeout_ms passes (-1: no limit).
void terminal_wait_input(int timeout_ms);

// Wakes terminal_wait_input from another thread (a key from a player's phone).
void terminal_wake();

// The signal that asked the program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT; SIGHUP
// also when the terminal has gone away), or 0.
int terminal_quit_signal();

void terminal_beep();

// Gives the terminal back as it was before terminal_start. Idempotent, and
// harmless when the terminal was never taken over. Also runs at exit.
void terminal_stop();
