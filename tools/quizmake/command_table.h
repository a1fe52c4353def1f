// The command line of quizmake: one subcommand, its options and PATH/BASE.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs quizmake with its arguments (without the program name). Output that is
// the command's result goes to out; errors and notes to standard error.
// Returns the exit status: 0, 1 when the work failed, 2 for a bad command line.
int quizmake_main(const std::vector<std::string>& args, std::ostream& out);
