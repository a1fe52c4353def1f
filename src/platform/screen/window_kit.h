// The text-window kit: bordered windows over the screen grid that save and
// restore what lies beneath them, kept as a stack with the newest on top.
#pragma once

#include <cstdint>

// A window is named by a small positive handle; 0 is "no window".
using WindowHandle = int;

// Opens a window with a double-line border; row/col is the box's top-left
// corner, width/height the interior's size. Returns 0 when it cannot be made.
WindowHandle window_open(int page, int row, int col, int width, int height, int attr, int border_attr);
int wn_title(WindowHandle wn, const char* text);  // 1, or 0 when too long to draw
void wn_close(WindowHandle wn);
void wn_clr(WindowHandle wn);
int wn_puts(WindowHandle wn, int row, int col, const char* text);
int wn_putsa(WindowHandle wn, int row, int col, const char* text, int attr);
void wn_locate(WindowHandle wn, int row, int col);
void wn_printf(WindowHandle wn, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The border attribute of a window (the game brightens it while drawing a title).
int wn_border_attr(WindowHandle wn);
void wn_set_border_attr(WindowHandle wn, int attr);
// The interior attribute and the text position, for the data-entry fields.
int wn_attr(WindowHandle wn);
bool wn_is_open(WindowHandle wn);
// Brings the window to the top of the stack, redrawing it over later windows
// that overlap it. Reports a bad handle like every kit operation.
void wn_bring_to_top(WindowHandle wn, const char* operation);
// Screen position of a window's interior cell (row, col).
int wn_screen_row(WindowHandle wn, int row);
int wn_screen_col(WindowHandle wn, int col);

// Saves the whole screen and the cursor; restores them at the end.
void kit_screen_setup();
void kit_screen_restore();
// Closes every window without drawing and forgets the saved screen (tests).
void kit_reset();

// Attribute as the kit draws it: unchanged on colour displays, mapped on a monochrome one.
std::uint8_t kit_attr(int attr);
