// The readers of the two kinds of workbook quizmake reads, each the rows of
// one sheet of an opened archive: the first when sheet is empty, else the one
// of that name. False with the reason.
#pragma once

#include <string>
#include <vector>

#include "formats/csv.h"
#include "formats/sheet_rows.h"
#include "formats/zip_archive.h"

// Office Open XML (.xlsx, as Excel saves it).
bool read_xlsx_sheet(const ZipReader& archive, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading);
// OpenDocument (.ods, as LibreOffice saves it).
bool read_ods_sheet(const ZipReader& archive, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading);

// Whether a sheet of that name is the one wanted: the first when wanted is
// empty (first tells), else the one named so, ASCII letters in any case (as
// both programs tell sheet names apart).
bool wanted_sheet(const std::string& name, const std::string& wanted, bool first);
// The reason when no sheet is the wanted one, naming those there are.
std::string no_such_sheet(const std::vector<std::string>& names, const std::string& wanted);
