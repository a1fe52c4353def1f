/*
 * Puts a table kit failure on the error page; out-of-memory and allocation errors then end the
 * program with status 1.
 */
#include "startup/table_error_page.h"

#include "platform/machine.h"
#include "platform/screen/error_page.h"
#include "platform/tables/table_errors.h"

void table_error_page(const TableError& error) {
    error_page(error.number, error.text, error.details, kit_lines::all);
    if (error.number == table_error::out_of_memory || error.number == table_error::allocation_error)
        program_exit(1);
}
