#include "data/table_layouts.h"

#include <string>

namespace {
void add_numbered(std::vector<FieldSpec>& fields, const char* stem, char type, int width) {
    for (int n = 1; n <= 6; ++n) fields.push_back({std::string(stem) + std::to_string(n), type, width});
}
}  // namespace

// Widths follow the windows: a label fills the 15-column spinner, the name
// sparkles in 12-column steps (11 characters at most), the title fits row 24
// from column 22 (47), and a pointer holds any record number up to 99999.
std::vector<FieldSpec> configuration_layout() {
    std::vector<FieldSpec> fields;
    for (int n = 1; n <= 6; ++n) fields.push_back({"QUEST" + std::to_string(n) + "PTR", 'N', question_pointer_width});
    add_numbered(fields, "CAT", 'C', 15);
    fields.push_back({"NAME", 'C', 11});
    fields.push_back({"TITLE", 'C', 47});
    for (const char* attr : {"ATRBORDER", "ATRWINDOW", "ATRBDROP", "ATRNAME"}) fields.push_back({attr, 'N', 3});
    for (const char* melody : {"C", "W", "V"}) {
        add_numbered(fields, (std::string(melody) + "SOUND").c_str(), 'N', 5);
        add_numbered(fields, (std::string(melody) + "LEN").c_str(), 'N', 4);
        add_numbered(fields, (std::string(melody) + "DELAY").c_str(), 'N', 4);
    }
    return fields;
}

// A question line fits the 40-column questions window with a margin; an answer
// fits behind its "A. " in the answers window.
std::vector<FieldSpec> question_layout() {
    std::vector<FieldSpec> fields{{"QUEST_NO", 'N', 5}};
    for (const char* line : {"LINE_1", "LINE_2", "LINE_3"}) fields.push_back({line, 'C', 39});
    for (const char* answer : {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"}) fields.push_back({answer, 'C', 36});
    fields.push_back({"CORRECT", 'C', 1});
    return fields;
}

std::vector<FieldSpec> hall_of_fame_layout() {
    return {{"NAME", 'C', 6}, {"POINTS", 'N', 8}, {"CORRECT", 'N', 6}, {"WRONG", 'N', 6}};
}
