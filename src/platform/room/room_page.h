// The room's pages, compiled into the program from page/: nothing they need
// comes from elsewhere.
#pragma once

#include <string_view>

namespace room {
std::string_view phone_page();   // a player's phone: "/"
std::string_view screen_page();  // the big screen, read-only: "/screen"
}
