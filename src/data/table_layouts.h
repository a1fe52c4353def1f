// The field layouts of a game's tables: the configuration table, a question
// table and the hall of fame with its two index keys. The game itself never
// creates a table; the authoring tool and the tests make them from these.
#pragma once

#include <vector>

#include "platform/tables/table_kit.h"

std::vector<FieldSpec> configuration_layout();  // all 72 fields
std::vector<FieldSpec> question_layout();       // QUEST_NO, LINE_1..3, ANSWER_A..D, CORRECT
std::vector<FieldSpec> hall_of_fame_layout();   // NAME, POINTS, CORRECT, WRONG
constexpr const char* points_index_key = "POINTS";
// QUEST1PTR..QUEST6PTR: 5 digits without decimals, any record number up to 99999.
constexpr int question_pointer_width = 5;
constexpr double largest_question_pointer = 99999;
constexpr const char* name_index_key = "NAME";
