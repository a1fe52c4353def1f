// The program's own texts in the players' language. A text is marked where it
// is written by one of the calls below, its English the key (xgettext finds
// them: po/). Without a language, or for a text the language's catalog does
// not translate, the English comes back as it is.
//
// A translation is used only in a set whose code page holds every letter of
// it: the catalog's UTF-8 is turned into that page's bytes once, when the
// language is chosen, and translated texts are drawn in that page
// (texts_page()); English is ASCII, the same in every page, and drawn in
// page 0 as it always was.
#pragma once

#include <string>
#include <vector>

#include "platform/catalog.h"

// The text in the language in use.
const char* tr(const char* english);
// The same for a text whose English serves more than one place.
const char* trc(const char* context, const char* english);
// A text with a count in it: the form the language's catalog gives the count.
const char* trn(const char* english, const char* english_plural, unsigned long n);
// Marks a text for the catalog where it is looked up later, through tr().
#define N_(english) english

// Uses a catalog for a set's code page. False, English kept, when a
// translation holds a letter the page lacks; missing names the first.
bool use_catalog(const Catalog& catalog, const std::string& language, int page, std::string* missing = nullptr);
void use_english();
// The language in use ("pl"), empty for English.
const std::string& texts_language();
// The page translated texts are drawn in; 0 (code page 437) for English.
int texts_page();

// For the tests that check every text fits: the texts looked up since the
// last call, as drawn, in the order asked.
void record_texts_looked_up(bool on);
std::vector<std::string> take_texts_looked_up();
