// The words of the phone page and the big screen in the host's language. The
// pages hold them in English; the host sends each socket, as it opens, the
// translations of the language in use, and a page looks its words up there.
#pragma once

#include <map>
#include <string>

// Each of the pages' texts the language in use translates: English ->
// translation in UTF-8. Empty in English.
std::map<std::string, std::string> room_page_texts();
