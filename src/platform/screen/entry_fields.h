// Data-entry fields of the window kit: an integer, a text and a yes/no answer,
// edited in place in a window with the keys of a PC field editor.
#pragma once

#include <cstdint>

#include "platform/code_pages.h"
#include "platform/screen/window_kit.h"

// The code page a text field shows its characters in, and whether it takes
// that page's letters beside the printable ASCII characters (32 to 126).
struct TextFieldPage {
    int page = cp437_page;
    bool letters = false;
};

// Key codes the field editor works with: the character code, or scan code * 256
// for a key without a character (Tab is 0x0F09, Shift+Tab 0x0F00).
int wn_gint(int mode, int form, int index, WindowHandle wn, int row, int col, const char* prompt,
            int field_attr, char fill, std::int16_t* value, int width, int minimum, int maximum,
            char* buffer, const char* help, const char* error);
int wn_gtext(int mode, int form, int index, WindowHandle wn, int row, int col, const char* prompt,
             int field_attr, char fill, int length, char* buffer, const char* help, const char* unused,
             TextFieldPage page = {});
int wn_gbool(int mode, int form, int index, WindowHandle wn, int row, int col, const char* prompt,
             int field_attr, char fill, std::int16_t* value, char* buffer, const char* help,
             const char* error);
