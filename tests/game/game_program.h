// The whole program run in this process on the scripted machine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scripted_machine.h"
#include "startup/program_entry.h"

// Runs the program as if started from program_path with the game's base name
// as its argument; its exit status (the scripted machine's exit throws it).
inline int run_game_program(const std::string& base, const std::string& program_path) {
    const std::string name = std::filesystem::path(program_path).filename().string();
    std::vector<char> arg0(name.begin(), name.end()), arg1(base.begin(), base.end());
    arg0.push_back('\0');
    arg1.push_back('\0');
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    try {
        program_entry_from(2, argv, program_path);
    } catch (const ProgramExit& e) {
        return e.status;
    }
    return -1;
}
