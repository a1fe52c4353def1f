// A table opened through the table kit for as long as the object lives.
#pragma once

#include <string>

#include "platform/tables/table_kit.h"

// A table opened through the kit for the life of the object and closed after.
// Valid only when handle() is not negative. for_writing: as open_table_for_writing.
class OpenedTable {
public:
    explicit OpenedTable(const std::string& path, bool for_writing = false);
    ~OpenedTable();
    OpenedTable(const OpenedTable&) = delete;
    OpenedTable& operator=(const OpenedTable&) = delete;
    TableHandle handle() const { return handle_; }
    bool ok() const { return handle_ >= 0; }
    int close();  // the result of close_table; closing twice does nothing

private:
    TableHandle handle_;
};
