#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_pages.h"
#include "scripted.h"

namespace {

constexpr Keystroke none = 0xFFFF;  // "the browser keeps this key"

struct Mods {
    bool shift = false, ctrl = false, alt = false, meta = false;
};

Keystroke mapped(const char* key, const char* code, Mods m = {}, int page = cp437_page) {
    std::optional<Keystroke> k = keystroke_from_browser({key, code, m.shift, m.ctrl, m.alt, m.meta}, page);
    return k ? *k : none;
}

constexpr Mods shift{true, false, false, false};
constexpr Mods ctrl{false, true, false, false};
constexpr Mods alt{false, false, true, false};
constexpr Mods altgr{false, true, true, false};
constexpr Mods meta{false, false, false, true};

struct Case {
    const char* key;
    const char* code;
    Mods mods;
    Keystroke expected;
};

std::string describe(const Case& c) {
    return std::string(c.key) + " (" + c.code + ")" + (c.mods.shift ? " shift" : "") + (c.mods.ctrl ? " ctrl" : "") +
           (c.mods.alt ? " alt" : "") + (c.mods.meta ? " meta" : "");
}

void expect_all(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(mapped(c.key, c.code, c.mods), c.expected) << describe(c);
}

TEST(WebKeysTest, TypedCharactersKeepTheirKeysScanCode) {
    expect_all({
        {"a", "KeyA", {}, 0x1E61},     {"A", "KeyA", shift, 0x1E41}, {"d", "KeyD", {}, 0x2064},
        {"7", "Digit7", {}, 0x0837},   {"&", "Digit7", shift, 0x0826}, {" ", "Space", {}, 0x3920},
        {"?", "Slash", shift, 0x353F},
        {"é", "Digit2", {}, keys::ch('\x82')},  // a layout's own letter: its code page 437 byte, no scan code
        {"@", "KeyQ", altgr, 0x0340},           // AltGr (Ctrl+Alt) types the character
        {"€", "KeyE", altgr, none},             // no such character in code page 437
    });
}

// A letter outside ASCII is typed as its byte in the page of the set in play.
TEST(WebKeysTest, LettersAreTypedInTheSetsCodePage) {
    struct PageCase {
        int page_number;
        const char* key;
        const char* code;
        Mods mods;
        Keystroke expected;
    };
    const PageCase cases[] = {
        {437, "é", "Digit2", {}, keys::ch('\x82')},
        {852, "ł", "Semicolon", {}, keys::ch('\x88')}, {852, "Ł", "Semicolon", shift, keys::ch('\x9D')},
        {852, "ł", "KeyL", altgr, keys::ch('\x88')},   // typed with AltGr on a Polish programmer's layout
        {852, "é", "Digit2", {}, keys::ch('\x82')},    // a letter the pages share
        {866, "я", "KeyZ", {}, keys::ch('\xEF')},      {866, "Я", "KeyZ", shift, keys::ch('\x9F')},
        {737, "ω", "KeyV", {}, keys::ch('\xE0')},      {857, "ı", "KeyI", {}, keys::ch('\x8D')},
        {850, "õ", "KeyO", {}, keys::ch('\xE4')},      {865, "ø", "Semicolon", {}, keys::ch('\x9B')},
        {861, "ð", "BracketLeft", {}, keys::ch('\x8C')},
        {866, "a", "KeyA", {}, 0x1E61},                 // ASCII keeps its scan code in every page
        {866, "я", "KeyZ", alt, 0x2C00},                // Alt goes by the physical key
        {437, "я", "KeyZ", {}, none},                   // no such letter in the page
        {866, "é", "Digit2", {}, none},
    };
    for (const PageCase& c : cases) {
        int page = *code_page_of_number(c.page_number);
        EXPECT_EQ(mapped(c.key, c.code, c.mods, page), c.expected)
            << describe({c.key, c.code, c.mods, c.expected}) << " in code page " << c.page_number;
    }
}

TEST(WebKeysTest, NamedKeysAreThePcKeys) {
    expect_all({
        {"Enter", "Enter", {}, keys::enter},        {"Enter", "NumpadEnter", {}, keys::enter},
        {"Enter", "Enter", ctrl, keys::ctrl_j},     // Ctrl+Enter is a line feed, as on the PC
        {"Backspace", "Backspace", {}, keys::backspace}, {"Tab", "Tab", {}, keys::tab},
        {"Tab", "Tab", shift, keys::shift_tab},     {"Escape", "Escape", {}, keys::esc},
        {"ArrowUp", "ArrowUp", {}, keys::up},       {"ArrowDown", "ArrowDown", {}, keys::down},
        {"ArrowLeft", "ArrowLeft", {}, keys::left}, {"ArrowRight", "ArrowRight", {}, keys::right},
        {"Home", "Home", {}, keys::home},           {"End", "End", {}, keys::end},
        {"Insert", "Insert", {}, keys::ins},        {"Delete", "Delete", {}, keys::del},
        {"PageUp", "PageUp", {}, 0x4900},           {"PageDown", "PageDown", {}, 0x5100},
        {"Clear", "Numpad5", {}, 0x4C00},           // the keypad's middle key without Num Lock
    });
}

TEST(WebKeysTest, FunctionKeysWithShiftCtrlAndAlt) {
    expect_all({
        {"F1", "F1", {}, keys::f(1)},     {"F3", "F3", {}, keys::f(3)},   {"F5", "F5", {}, 0x3F00},
        {"F10", "F10", {}, keys::f(10)},  {"F1", "F1", shift, 0x5400},    {"F10", "F10", shift, 0x5D00},
        {"F4", "F4", ctrl, 0x6100},       // Ctrl+F4: the game's, not the browser's close-tab
        {"F10", "F10", ctrl, 0x6700},     {"F1", "F1", alt, 0x6800},      {"F10", "F10", alt, 0x7100},
    });
}

TEST(WebKeysTest, AltWithACharacterKeyIsTheKeyWithoutACharacter) {
    expect_all({
        {"a", "KeyA", alt, 0x1E00},   {"A", "KeyA", {true, false, true, false}, 0x1E00},
        {"ω", "KeyZ", alt, 0x2C00},   // the physical key counts, whatever the layout types
        {"1", "Digit1", alt, 0x7800}, {"0", "Digit0", alt, 0x8100},
        {"-", "Minus", alt, 0x8200},  {"=", "Equal", alt, 0x8300},
        {",", "Comma", alt, 0x3300},  {" ", "Space", alt, 0x3920},  // the BIOS gives Alt+Space as a blank
        {"1", "Numpad1", alt, none},
    });
}

TEST(WebKeysTest, TheBrowserKeepsItsShortcutsAndKeysTheGameDoesNotUse) {
    expect_all({
        {"c", "KeyC", ctrl, none},   {"+", "Equal", ctrl, none},   {"r", "KeyR", ctrl, none},
        {"v", "KeyV", meta, none},   {"F5", "F5", meta, none},     {"F11", "F11", {}, none},
        {"F12", "F12", {}, none},    {"F13", "F13", {}, none},     {"Shift", "ShiftLeft", shift, none},
        {"Control", "ControlLeft", ctrl, none}, {"Dead", "BracketLeft", {}, none},
        {"Unidentified", "", {}, none}, {"ab", "KeyA", {}, none}, {"", "", {}, none},
    });
}

}  // namespace
