#include <iostream>

#include "commands.h"

int main(int argc, char** argv) { return quizmake_main(std::vector<std::string>(argv + 1, argv + argc), std::cout); }
