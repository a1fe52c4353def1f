// Where a test sends the table kit's failures: collected, or shown on the
// screen kit's error page, as a program that shows them would.
#pragma once

#include <vector>

#include "platform/tables/table_kit.h"

// While it lives, the table kit's failures are collected here instead of going
// to a handler that shows them (which would wait for a key).
class TableErrorLog {
public:
    TableErrorLog();   // listens
    ~TableErrorLog();  // then nobody hears of failures
    // Installs the log as the kit's handler again: a fixture's reset_program_state()
    // takes away the handler of a log made with the fixture.
    void listen();
    TableErrorLog(const TableErrorLog&) = delete;
    TableErrorLog& operator=(const TableErrorLog&) = delete;
    std::vector<TableError> errors;
};

// A handler for the kit's tests: the failure on the error page, one key read.
// (The game's own handler lives in start-up; the kit ends the program after
// a failure of memory whatever the handler does.)
void show_table_error_on_page(const TableError& error);
