// Fields the game cannot do without.
#pragma once

#include <string>

#include "platform/tables/table_kit.h"

// The error number of a table that lacks a field the game reads.
constexpr int missing_field_error = 1010;

// Looks the field up in the selected table. A table without it would leave the
// game reading through a reference of -1, so the lack is shown on the error
// page, naming the table and the field, and the program ends with status 1.
FieldRef required_field(const std::string& table_name, const char* field);
