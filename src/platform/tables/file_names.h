// The table kit's file names: the DOS-style form the program passes (any case,
// trailing blanks, extension optional) turned into a file that exists on a
// case-sensitive file system.
#pragma once

#include <string>
#include <string_view>

// A name with every letter upper-cased: ASCII's and, in UTF-8, those of every
// code page a set may be written in ("géo" -> "GÉO"); bytes that are not
// UTF-8 stay as they are.
std::string upper_file_name(std::string_view name);

// Trailing blanks cut, the last path component upper-cased (upper_file_name), and the extension
// (".DBF", ".NDX") added when that component has none. Directory parts stay as given.
std::string table_file_name(const std::string& name, const char* extension);

struct FoundFile {
    enum Outcome { found, missing, ambiguous } outcome = missing;
    std::string path;       // the file to open (found); the name looked for otherwise
    std::string matches;    // ambiguous: the candidates, newline-separated
};

// Finds the file that a name from table_file_name stands for: the exact name
// (or a file the held change makes) first, else the one file of its
// directory whose name differs only in case (upper_file_name).
FoundFile find_table_file(const std::string& path);

// 1 when the named table file can be opened for reading, else 0. Nothing is read.
int file_exists(const std::string& name);
