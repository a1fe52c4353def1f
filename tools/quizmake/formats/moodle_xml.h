// Moodle's XML export: <quiz> holding <question> elements, a question of
// type "category" naming the category of those after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/sources.h"

// Whether the bytes are Moodle's XML: markup whose first element is <quiz>.
bool is_moodle_xml(std::string_view bytes);

// Each multiple-choice question with one right answer (fraction 100) and
// three wrong ones becomes a question, its text's HTML made plain; every other
// type is skipped with a note naming its line and type. Read through expat
// with the workbooks' bounds: nesting, no DOCTYPE, and no text past a cell's size.
void read_moodle_xml(const std::string& file, std::string_view bytes, std::vector<SourceQuestion>& out,
                     std::vector<Problem>& problems, std::vector<Problem>& notes);
