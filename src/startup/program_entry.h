// The program from its command line to its exit.
#pragma once

int program_entry(int argc, char** argv);
