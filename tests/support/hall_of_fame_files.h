// Reading back what a game left in its tables: the hall of fame, walked in
// record order and through both of its indexes, and the question pointers.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

struct HallOfFameRecord {
    std::string name;
    double points = 0, correct = 0, wrong = 0;
    bool operator==(const HallOfFameRecord&) const = default;
};
std::ostream& operator<<(std::ostream& os, const HallOfFameRecord& r);

// The records of hof_file_name in record order.
std::vector<HallOfFameRecord> hall_of_fame_records();

// The names from the highest entry of the points index (hpx_file_name) down.
// Adds a test failure when the name index (hnx_file_name) does not find a
// record by its name, or when either index does not hold every record once.
std::vector<std::string> hall_of_fame_names_by_points();

// The files as any xBase program must find them, checked from their bytes:
// each table's file holds exactly the records its header counts and ends with
// 0x1A; every index entry, walked in order, has its record's key, in
// ascending order, and names each record of the table exactly once, and each
// branch key is the last key of the subtree it leads to. Adds a
// test failure for each fault, naming the file.
void expect_table_file_sound(const std::string& table);
void expect_index_file_sound(const std::string& index, const std::string& table);
// The three files of the hall of fame, and the configuration table.
void expect_game_files_sound();

// QUEST1PTR to QUEST6PTR of cfg_file_name's record 1.
std::array<double, 6> saved_question_pointers();
