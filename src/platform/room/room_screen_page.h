// The big screen's page, compiled in from page/screen.html with its font:
// nothing it needs comes from elsewhere.
#pragma once

#include <string_view>

namespace room {
std::string_view screen_page();
}
