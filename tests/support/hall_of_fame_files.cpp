/*
 * Reads back the hall of fame, its indexes and the configuration through the table kit, and checks
 * the same files again from their raw bytes through DbfTable and NdxIndex. Lookups go through the
 * global game.file_set, so a file set must have been formed first. Faults are reported as gtest
 * failures, mostly non-fatal, so a single run lists every fault it finds; each reader that opens a
 * table through the kit closes it again before returning.
 */
#include "hall_of_fame_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "globals.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_names.h"
#include "platform/tables/ndx_index.h"
#include "platform/tables/table_kit.h"

// Prints a record as {"NAME", points, correct, wrong}, so gtest can show both sides of a failed
// comparison.
std::ostream& operator<<(std::ostream& os, const HallOfFameRecord& r) {
    return os << "{\"" << r.name << "\", " << r.points << ", " << r.correct << ", " << r.wrong << "}";
}

namespace {
struct Fields {
    FieldRef name, points, correct, wrong;
};

// A failed open only adds a failure; the field refs are looked up in whatever table is current
// afterwards.
Fields open_hall_of_fame() {
    EXPECT_GE(open_table(game.file_set.hof_file_name.c_str()), 0) << game.file_set.hof_file_name;
    return {field_ref("NAME"), field_ref("POINTS"), field_ref("CORRECT"), field_ref("WRONG")};
}
}  // namespace

std::vector<HallOfFameRecord> hall_of_fame_records() {
    Fields f = open_hall_of_fame();
    std::vector<HallOfFameRecord> out;
    // Records are numbered from 1, and a null text value is read as an empty name.
    for (std::int32_t n = 1; n <= record_count(); ++n) {
        go_record(n);
        const char* name = text_value(f.name);
        out.push_back({name ? name : "", numeric_value(f.points), numeric_value(f.correct), numeric_value(f.wrong)});
    }
    close_table();
    return out;
}

std::vector<std::string> hall_of_fame_names_by_points() {
    Fields f = open_hall_of_fame();
    IndexHandle points = open_index(game.file_set.hpx_file_name.c_str());
    IndexHandle names = open_index(game.file_set.hnx_file_name.c_str());
    const std::int32_t count = record_count();

    // Every record must be found by the name index through its own name, with d4seek returning 0.
    select_index(names);
    for (std::int32_t n = 1; n <= count; ++n) {
        go_record(n);
        std::string name = text_value(f.name);
        EXPECT_EQ(d4seek(name.c_str()), 0) << "the name index does not find " << name;
    }

    select_index(points);
    std::vector<std::string> out;
    std::set<std::int32_t> seen;
    double previous = 0;
    // Walks up from the bottom of the points index so that the highest points come first. The
    // bound on out.size() ends a looping index after count + 1 entries, e.g. 4 entries for 3
    // records, and the size check below then reports it.
    for (int r = go_bottom(); r == 0 && static_cast<std::int32_t>(out.size()) <= count; r = skip_records(-1)) {
        double p = numeric_value(f.points);
        if (!out.empty()) {
            EXPECT_LE(p, previous) << "the points index is out of order";
        }
        previous = p;
        // Distinct record numbers are gathered so that an index naming one record twice fails even
        // when its entry count is right.
        seen.insert(record_number());
        out.push_back(text_value(f.name));
    }
    EXPECT_EQ(static_cast<std::int32_t>(out.size()), count) << "points index entries";
    EXPECT_EQ(static_cast<std::int32_t>(seen.size()), count) << "records reached through the points index";
    close_table();
    return out;
}

namespace {
// Resolves a file set name plus extension to the path where the file is actually found.
std::string found(const std::string& name, const char* extension) {
    return find_table_file(table_file_name(name, extension)).path;
}

// The table's records as its file holds them, or false after a failure.
bool read_table(const std::string& path, std::unique_ptr<DbfTable>& table,
                std::vector<std::vector<std::uint8_t>>& records) {
    DbfResult r = DbfTable::open(path, table);
    EXPECT_TRUE(r) << path << ": error " << r.error << " " << r.detail;
    if (!r) return false;
    // Reads every record's raw bytes, numbered from 1 up to the count in the header.
    for (std::int32_t n = 1; n <= table->record_count(); ++n) {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(table->record_length()));
        EXPECT_TRUE(table->read_record(n, record.data())) << path << " record " << n;
        records.push_back(std::move(record));
    }
    return true;
}
}  // namespace

void expect_table_file_sound(const std::string& name) {
    std::string path = found(name, ".DBF");
    std::unique_ptr<DbfTable> table;
    std::vector<std::vector<std::uint8_t>> records;
    if (!read_table(path, table, records)) return;
    EXPECT_EQ(table->uncounted_records(), 0) << path;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 12u) << path;
    // The header length is the little-endian 16-bit value at bytes 8 and 9; the ASSERT above
    // guarantees that both bytes exist. A header of 97 bytes with 2 records of 20 bytes each must
    // make a file of 97 + 40 + 1 = 138 bytes, the last byte being 0x1A.
    std::size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    EXPECT_EQ(bytes.size(), header + records.size() * static_cast<std::size_t>(table->record_length()) + 1) << path;
    EXPECT_EQ(bytes.back(), '\x1A') << path << ": the end byte";
}

void expect_index_file_sound(const std::string& index_name, const std::string& table_name) {
    std::string table_path = found(table_name, ".DBF"), path = found(index_name, ".NDX");
    std::unique_ptr<DbfTable> table;
    std::vector<std::vector<std::uint8_t>> records;
    if (!read_table(table_path, table, records)) return;
    std::unique_ptr<NdxIndex> index;
    NdxResult r = NdxIndex::open(path, table->fields(), index);
    ASSERT_TRUE(r) << path << ": error " << r.error << " " << r.detail;
    // Indexed by record number, with slot 0 unused, so each record's count of entries can be
    // checked to be 1.
    std::vector<int> seen(records.size() + 1, 0);
    std::string previous;
    std::size_t entries = 0;
    // Stops after one entry more than there are records, so an index that loops cannot run
    // forever.
    for (bool more = index->go_first(); more && entries <= records.size(); more = index->next(), ++entries) {
        NdxEntry e = index->current();
        ASSERT_TRUE(e.record >= 1 && e.record <= records.size()) << path << ": entry names record " << e.record;
        ++seen[e.record];
        // The stored key must equal the key the index computes from that record's bytes in the
        // table file.
        EXPECT_EQ(e.key, index->key_of(records[e.record - 1].data())) << path << ": the key of record " << e.record;
        if (entries > 0) {
            EXPECT_LE(index->compare_key(previous, e.key), 0) << path << ": out of order at " << e.record;
        }
        previous = e.key;
    }
    // Finishing the walk must leave no error behind, so an early end caused by a read failure is
    // told apart from the true end.
    EXPECT_TRUE(index->last_error()) << path << ": error " << index->last_error().error << " "
                                     << index->last_error().detail;
    for (std::size_t n = 1; n < seen.size(); ++n) EXPECT_EQ(seen[n], 1) << path << ": entries of record " << n;
    EXPECT_EQ(entries, records.size()) << path;
    // A reader that seeks down the branches without stepping on to the next
    // leaf finds every key only when each branch key is its subtree's last.
    NdxBranchKeyFault fault;
    EXPECT_TRUE(index->check_branch_keys(fault)) << path;
    EXPECT_EQ(fault.block, 0u) << path << ": block " << fault.block << " holds the branch key " << fault.key
                               << " over a subtree that ends with " << fault.last;
}

// Checks the configuration and hall of fame tables, then both hall of fame indexes against the
// hall of fame table.
void expect_game_files_sound() {
    expect_table_file_sound(game.file_set.cfg_file_name);
    expect_table_file_sound(game.file_set.hof_file_name);
    expect_index_file_sound(game.file_set.hpx_file_name, game.file_set.hof_file_name);
    expect_index_file_sound(game.file_set.hnx_file_name, game.file_set.hof_file_name);
}

// Reads record 1 of the configuration table; values stay 0 when the table cannot be opened.
std::array<double, 6> saved_question_pointers() {
    std::array<double, 6> out{};
    EXPECT_GE(open_table(game.file_set.cfg_file_name.c_str()), 0) << game.file_set.cfg_file_name;
    FieldRef refs[6];
    for (int n = 1; n <= 6; ++n) refs[n - 1] = field_ref(("QUEST" + std::to_string(n) + "PTR").c_str());
    go_record(1);
    for (int n = 0; n < 6; ++n) out[n] = numeric_value(refs[n]);
    close_table();
    return out;
}
