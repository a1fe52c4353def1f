// One field of a dBASE table as the table kit holds it.
#pragma once

#include <string>

struct DbfField {
    std::string name;  // upper case, at most 10 characters
    char type = 'C';   // C, N, F, D, L
    int width = 0;
    int decimals = 0;
    int offset = 0;    // where the field's text starts in the record buffer (byte 0 is the deletion flag)
};
