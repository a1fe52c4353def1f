/*
 * Routes the table kit's failures either to standard error or to a vector installed by the
 * innermost live CollectTableErrors; these guards nest, each restoring on destruction the
 * collector it replaced.
 */
#include "base/messages.h"

#include <cstdio>

#include "base/text.h"

namespace {
std::vector<TableError>* collector = nullptr;
}  // namespace

void tool_table_error(const TableError& error) {
    if (collector) collector->push_back(error);
    else tell(describe(error));
}

CollectTableErrors::CollectTableErrors(std::vector<TableError>& sink) : previous_(collector) { collector = &sink; }
CollectTableErrors::~CollectTableErrors() { collector = previous_; }

std::string describe(const TableError& error) {
    // With details {"A.DBF", "x", "y"} and text "bad", the result is "A.DBF: bad (x, y)"; with no
    // details it is the bare text.
    std::string out = error.details.empty() ? error.text : error.details[0] + ": " + error.text;
    for (std::size_t i = 1; i < error.details.size(); ++i) out += (i == 1 ? " (" : ", ") + error.details[i];
    if (error.details.size() > 1) out += ")";
    return out;
}

void tell(const std::string& text) { std::fprintf(stderr, "quizmake: %s\n", printable(text).c_str()); }
