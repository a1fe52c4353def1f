#include "services/keyboard.h"

#include "platform/machine.h"

#include "services/services_state.h"

namespace {
int& held_scan = services_state.held_scan;
}  // namespace

int key_pressed() { return (held_scan >= 0 || machine().key_available()) ? 1 : 0; }

void flush_keyboard() { machine().drop_keys(); }

int read_key_byte() {
    if (held_scan >= 0) {
        int scan = held_scan;
        held_scan = -1;
        return scan;
    }
    Keystroke k = machine().take_key();
    int ch = k & 0xFF;
    if (ch == 0) held_scan = k >> 8;
    return ch;
}

int read_key() {
    for (;;) {
        int b = read_key_byte() & 0x7F;
        if (b == 10) continue;  // Ctrl+Enter and Ctrl+J are never returned
        if (b == 0) return 128 | (read_key_byte() & 0x7F);
        return b;
    }
}

void wait_key_pressed() {
    if (held_scan < 0) machine().wait_for_key();
}
