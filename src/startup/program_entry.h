// The program from its command line to its exit.
#pragma once

#include <string>
#include <vector>

// Where a game is looked for besides the current folder.
struct ProgramPlaces {
    std::string program_path;  // as started: its name is the default game, its folder the second place
    std::string demo_copy;     // the player's own copy of the demo, the third place; empty for none
    std::vector<std::string> installed_demos;  // where the installed demo may lie, tried in order
};

int program_entry(int argc, char** argv);
// The same with the places given (tests use made-up ones); the string form has no demo.
int program_entry_from(int argc, char** argv, const ProgramPlaces& places);
int program_entry_from(int argc, char** argv, const std::string& program_path);

// The places of this process: the program as started, the demo copy under the
// user's data folder and the installed demo beside the program or under the
// install prefix.
ProgramPlaces own_program_places(const char* argv0);
