// The game's four keyboard operations over the machine's keystroke queue, plus a
// blocking wait for the places where the game waits for any key.
#pragma once

#include "platform/machine.h"

// Nonzero when a keystroke (or the second byte of an extended key) waits. Never blocks.
int key_pressed();
// Drops every waiting keystroke. The scan code of an extended key whose first
// byte read_key_byte already gave stays to be read.
void flush_keyboard();
// Waits for a key: 1..127 for a character (line feeds skipped), 128 + scan code for an extended key.
int read_key();
// Waits for a key and gives one byte: a character, or 0 and then the scan code on the next call.
int read_key_byte();
// The same byte with where its key came from (the keyboard, or a seat's phone).
struct KeyByte {
    int byte;
    KeySource source;
};
KeyByte read_key_byte_and_source();
// Blocks until key_pressed() would be nonzero; takes nothing.
void wait_key_pressed();
