/*
 * Reads keystrokes from the machine's queue one byte at a time, splitting an extended key into a 0
 * byte and then its scan code. The scan code waits in services_state.held_scan (-1 when nothing is
 * held), so key_pressed and wait_key_pressed count it as a waiting key and flush_keyboard, which
 * drops only the queue, leaves it.
 */
#include "services/keyboard.h"

#include "platform/keys/pc_keys.h"
#include "platform/machine.h"

#include "services/services_state.h"

namespace {
int& held_scan = services_state.held_scan;
}  // namespace

int key_pressed() { return (held_scan >= 0 || machine().key_available()) ? 1 : 0; }

void flush_keyboard() { machine().drop_keys(); }

KeyByte read_key_byte_and_source() {
    if (held_scan >= 0) {
        const int scan = held_scan;
        held_scan = -1;
        return {scan, services_state.held_source};
    }
    const QueuedKey k = machine().take_key();
    const int ch = k.key & 0xFF;
    // A low byte of 0 marks an extended key, and its high byte is the scan code given on the next
    // call.
    if (ch == 0) {
        held_scan = k.key >> 8;
        services_state.held_source = k.source;
    }
    return {ch, k.source};
}

int read_key_byte() { return read_key_byte_and_source().byte; }

int read_key() {
    for (;;) {
        int b = read_key_byte() & 0x7F;
        if (b == pc_key::ch::line_feed) continue;  // Ctrl+Enter and Ctrl+J are never returned
        // This second read returns the held scan code at once, without waiting on the queue.
        if (b == 0) return pc_key::read_code(static_cast<std::uint8_t>(read_key_byte()));
        return b;
    }
}

void wait_key_pressed() {
    if (held_scan < 0) machine().wait_for_key();
}
