// HTML character references as trivia downloads encode their texts with them,
// and the HTML of a quiz tool's question made plain text.
#pragma once

#include <string>
#include <string_view>

// Decodes &name; &#NNN; and &#xHH; to UTF-8. A reference it does not know is
// left as it stands, so the text shows what the source really said.
std::string decode_html_entities(std::string_view text);

// HTML as a quiz tool keeps a question: tags left out, a <br> or the end of a
// paragraph, list item or heading a line break, other runs of blanks (the
// source's own line ends among them) one blank, references decoded last.
std::string html_to_plain(std::string_view html);
