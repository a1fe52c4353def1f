#include "startup/program_entry.h"

#include <cstdio>

int program_entry(int, char**) {
    std::puts("quiz: not yet playable");
    return 1;
}
