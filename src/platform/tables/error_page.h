// The table kit's full-screen error page: shown, one key read, the screen put back.
#pragma once

#include "platform/tables/table_kit.h"

void table_error_page(const TableError& error);

// The text the page shows for an error number ("Opening File" for 120), the
// index key expression's numbers among them; a general text for a number the
// kit does not know.
const char* table_error_text(int number);
