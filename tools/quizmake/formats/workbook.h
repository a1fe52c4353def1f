// Workbooks as spreadsheet programs save them: .xlsx and .ods read into the
// rows the CSV reader gives, and the kinds quizmake cannot read (.xls, a
// workbook locked by a password, a Numbers document, a zip of something else)
// told apart by their content and named with what to do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/csv.h"
#include "formats/sheet_rows.h"

// Whether the bytes are a file a program saved rather than text: a zip
// archive, an OLE2 compound file (.xls, .doc), markup (a web page or XML
// saved under a spreadsheet's name), a PDF, Rich Text or gzip file. Those
// that are no workbook are named, with what to save them as.
bool is_workbook_file(std::string_view bytes);

// The rows of one sheet of the workbook: the first, or the one named sheet,
// read as reading (when given) asks and told there (see SheetRows). False with the reason: a workbook of another kind, named
// with what to do, a damaged one, or one that claims more than quizmake reads.
bool read_workbook_rows(std::string_view bytes, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason,
                        SheetReading* reading = nullptr);

// The same texts, at least one row, as an .xlsx or .ods workbook whose one sheet has that name.
bool xlsx_workbook(const std::vector<std::vector<std::string>>& rows, const std::string& sheet, std::string& bytes, std::string& reason);
bool ods_workbook(const std::vector<std::vector<std::string>>& rows, const std::string& sheet, std::string& bytes, std::string& reason);
