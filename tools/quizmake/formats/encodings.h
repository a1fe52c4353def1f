// Source files saved in the encodings spreadsheets and older programs use
// (Windows-1252, Windows-1250, ISO-8859-2 ...), read as UTF-8 through iconv.
#pragma once

#include <string>
#include <string_view>

// Whether iconv reads text in the named encoding.
bool known_encoding(const std::string& name);

// The text, in the named encoding, as UTF-8. False with the reason and the
// line (from 1) of the first byte that is no character of that encoding.
bool decode_to_utf8(const std::string& encoding, std::string_view text, std::string& out, std::string& error, int& line);

// The Windows encoding of the letters of a DOS code page (850 -> WINDOWS-1252,
// 852 -> WINDOWS-1250, ...): what a spreadsheet saves text in where that page's
// languages are written.
const char* windows_encoding(int code_page_number);
