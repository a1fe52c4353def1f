// How the game shows the table kit's failures: on the error page, and a
// failure of memory then ends the program.
#pragma once

#include "platform/tables/table_kit.h"

void table_error_page(const TableError& error);
