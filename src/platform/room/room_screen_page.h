// The big screen's page, compiled in from page/screen.html where there is one;
// empty (and /screen not found) where there is not.
#pragma once

#include <string_view>

namespace room {
std::string_view screen_page();
}
