// The full-screen page that shows a table failure: shown, one key read, the
// screen put back. The game installs it as the table kit's error handler.
#pragma once

#include "platform/tables/table_kit.h"

void table_error_page(const TableError& error);
