// The table kit's full-screen error page: shown, one key read, the screen put back.
#pragma once

#include "platform/table_kit.h"

void table_error_page(const TableError& error);
