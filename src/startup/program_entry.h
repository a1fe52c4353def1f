// The program from its command line to its exit.
#pragma once

#include <string>

int program_entry(int argc, char** argv);
// The same, with the program's own file path given (tests use a made-up one).
int program_entry_from(int argc, char** argv, const std::string& program_path);
