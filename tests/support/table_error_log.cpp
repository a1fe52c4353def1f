/*
 * Points the kit's error handler at one TableErrorLog through a file-level pointer, which
 * construction or listen() sets and destruction clears along with the handler.
 */
#include "table_error_log.h"

#include "platform/screen/error_page.h"

namespace {
TableErrorLog* active_log = nullptr;
void log_table_error(const TableError& error) { active_log->errors.push_back(error); }
}  // namespace

TableErrorLog::TableErrorLog() { listen(); }

void TableErrorLog::listen() {
    active_log = this;
    set_table_error_handler(log_table_error);
}

TableErrorLog::~TableErrorLog() {
    set_table_error_handler(nullptr);
    active_log = nullptr;
}

void show_table_error_on_page(const TableError& error) { error_page(error.number, error.text, error.details); }
