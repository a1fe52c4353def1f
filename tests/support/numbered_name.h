// Names such as "P12" for the many entries a test makes.
#pragma once

#include <string>

// prefix followed by n, padded with blanks to width. Built by appending:
// GCC 12 at -O3 warns falsely (-Wrestrict, GCC bug 105651) about the insert
// at the front that "P" + std::to_string(n) compiles to.
inline std::string numbered_name(const char* prefix, unsigned long n, std::size_t width = 0) {
    std::string name = prefix;
    name += std::to_string(n);
    if (name.size() < width) name.resize(width, ' ');
    return name;
}
