// What the tool says: "quizmake: " and a text on standard error, and the
// table kit's failures printed as "quizmake: FILE: text" (or collected),
// never the game's error page.
#pragma once

#include <string>
#include <vector>

#include "platform/tables/table_kit.h"

// Prints "quizmake: " and the text on standard error, control characters escaped.
void tell(const std::string& text);

// While one of these lives, table kit failures are collected here instead of printed.
class CollectTableErrors {
public:
    explicit CollectTableErrors(std::vector<TableError>& sink);
    ~CollectTableErrors();
    CollectTableErrors(const CollectTableErrors&) = delete;
    CollectTableErrors& operator=(const CollectTableErrors&) = delete;

private:
    std::vector<TableError>* previous_;
};
// "FILE: text (detail, detail)", the way the tool prints a kit failure.
std::string describe(const TableError& error);

// Where the tool sends the table kit's failures: printed, or collected while a
// CollectTableErrors lives.
void tool_table_error(const TableError& error);
