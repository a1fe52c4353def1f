// HTML character references as trivia downloads encode their texts with them.
#pragma once

#include <string>
#include <string_view>

// Decodes &name; &#NNN; and &#xHH; to UTF-8. A reference it does not know is
// left as it stands, so the text shows what the source really said.
std::string decode_html_entities(std::string_view text);
