// The phone page, compiled into the program from page/phone.html: nothing it
// needs comes from elsewhere.
#pragma once

#include <string_view>

namespace room {
std::string_view phone_page();
}
