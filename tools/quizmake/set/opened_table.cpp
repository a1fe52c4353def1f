/*
 * Holds a kit table open for the object's life; close selects it before closing, and further
 * closes return 0.
 */
#include "set/opened_table.h"

#include "platform/tables/table_kit.h"

OpenedTable::OpenedTable(const std::string& path, bool for_writing)
    : handle_(for_writing ? open_table_for_writing(path.c_str()) : open_table(path.c_str())) {}
OpenedTable::~OpenedTable() { close(); }

int OpenedTable::close() {
    if (handle_ < 0) return 0;
    select_table(handle_);
    handle_ = -1;
    return close_table();
}
