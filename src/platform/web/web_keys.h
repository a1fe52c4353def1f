// Browser key events turned into PC keystrokes, the same ones the terminal's
// key decoder gives. Pure: no browser here, so the whole mapping is tested
// from a table in the normal test build.
#pragma once

#include <optional>
#include <string_view>

#include "platform/machine.h"

// What the page passes from a keydown event.
struct BrowserKey {
    std::string_view key;   // KeyboardEvent.key: "a", "A", "é", "Enter", "F1", "ArrowUp"
    std::string_view code;  // KeyboardEvent.code, the physical key: "KeyA", "Digit1"
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

// The keystroke a key makes, or nothing when the game has no use for it: the
// browser then keeps it (Ctrl or Meta with a character key for copying,
// zooming and reloading; F11 and F12; lone modifiers). Everything mapped is
// the game's while it has focus, so the browser's own F1, F3, F5 and Ctrl+F4
// do not fire. A character outside ASCII is its byte in the code page (an
// index of platform/code_pages.h) of the set in play, and no key where the
// page has no byte for it.
std::optional<Keystroke> keystroke_from_browser(const BrowserKey& k, int page);
