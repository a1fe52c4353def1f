// Where the program was started from: the name and folder it was run under,
// so that a link or a renamed copy of the program plays the game it is named
// after, in the folder it lies in.
#pragma once

#include <functional>
#include <string>

// The path the program was started under, from what the shell passed: argv[0]
// when it holds a slash; else the first executable of that name along the
// PATH variable (an empty entry is the current folder). When the folder cannot
// be had that way, the folder of `resolved` (the executable itself) with
// argv[0]'s name; `resolved` alone when argv[0] is empty. Nothing is resolved
// or made absolute here.
std::string program_path_from(const std::string& argv0, const std::string& path_variable,
                              const std::function<bool(const std::string&)>& is_executable,
                              const std::string& resolved);

// The same for this process, made absolute against the current folder.
std::string own_program_path(const char* argv0);

// The executable file itself, all links resolved; empty when the system cannot say.
std::string resolved_program_path();
