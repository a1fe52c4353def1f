// quizmake template: a file for an author to fill in with questions, as CSV
// or a workbook, which quizmake import reads back.
#pragma once

#include <string>
#include <vector>

// The header row and one example question for each category, as rows of texts.
std::vector<std::vector<std::string>> template_rows();
// Writes them to file, whose name's ending (.csv, .xlsx, .ods) says how. Returns the exit status.
int write_template(const std::string& file);
