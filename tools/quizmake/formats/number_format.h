// A number cell's text as a spreadsheet shows it by the cell's number format:
// a date or a time by its day, month and year codes, a percentage with its
// sign, a decimal to the places the format gives and with the workbook's
// decimal separator.
#pragma once

#include <string>
#include <string_view>

// Excel's built-in format code for a format number (0 General, 9 "0%", 14 a
// date ...); empty for numbers that have none.
std::string builtin_number_format(long id);

// The value as the format code shows it, with decimal as the decimal
// separator ('.' or ','); empty when value is no number, so the caller keeps
// the stored text. Parts of a code this does not draw (fractions, exponents)
// fall back to the general form.
std::string formatted_number(std::string_view value, std::string_view code, char decimal);
