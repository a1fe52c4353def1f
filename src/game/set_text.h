// A game set's own text (its questions, answers, category labels, name and
// title, and the players' names) is in the set's code page; the program's own
// drawing around it stays code page 437, and its words are in the page of the
// players' language (platform/texts.h).
#pragma once

#include "platform/screen/entry_fields.h"
#include "platform/screen/window_kit.h"

// Writes a set's text at the window's text position, which moves on past it.
void wn_print_set_text(WindowHandle wn, const char* text);
// Writes a set's text at a window's interior cell in the attribute.
void wn_put_set_text(WindowHandle wn, int row, int col, const char* text, int attr);

// What a name field takes and shows: the set's letters too, when its tables name their page.
TextFieldPage name_field_page();
// A name's character as names are stored: a letter's capital in the set's page.
char name_capital(char c);

// Writes the program's own text (looked up already) at the window's text
// position, in its language's page; a format's values as printf takes them.
void wn_print_own_text(WindowHandle wn, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for a text that holds one set's text (a name, an answer) at its "%s".
void wn_print_around_set_text(WindowHandle wn, const char* text, const char* set_text);
