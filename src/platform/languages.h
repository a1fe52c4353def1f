// Which language the player's locale asks for, and where its catalog is, for
// the machines to answer the game's questions with. Pure but for the reading
// of a catalog's file.
#pragma once

#include <string>
#include <vector>

// The languages, most wanted first, that the locale's variables ask for (each
// as the environment has it, nullptr when unset): LANGUAGE's list, else the
// first set of LC_ALL, LC_MESSAGES and LANG. A locale "pl_PL.UTF-8" asks for
// "pl_PL" then "pl"; "C" and "POSIX" for none. LANGUAGE counts under the C
// locale too: the game draws its own letters and needs no locale's charset.
std::vector<std::string> locale_languages(const char* language, const char* lc_all, const char* lc_messages,
                                          const char* lang);

// Whether a language's code can name a catalog's folder: letters, digits, '_'
// and '@' alone, so that no locale names a path of its own.
bool plain_language_code(const std::string& code);

// The bytes of quizwheel.mo for a language in the first of the folders (each
// laid out as /usr/share/locale is) that has it; empty when none does.
std::string read_message_catalog(const std::vector<std::string>& folders, const std::string& language);

// What a program's machine answers from the environment it runs in: the
// languages its locale's variables ask for, and the bytes of its catalog for a
// language, installed as the package places them (the program one folder under
// the prefix, as games/ and bin/ are), in the build tree's locale/ (build_tree:
// that folder relative to the program's), or where the prefix put them.
std::vector<std::string> environment_languages();
std::string program_message_catalog(const std::string& language, const std::string& build_tree);
