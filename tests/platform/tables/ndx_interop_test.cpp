// Indexes that the table kit wrote and kept up to date, read back by another
// program's reader (Perl's XBase::ndx, through tests/interop/ndx_walk.pl):
// the same entries in the same order, each naming the record its key comes from.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "platform/tables/dbf_table.h"
#include "platform/tables/key_expression.h"
#include "platform/tables/ndx_index.h"
#include "platform/tables/table_kit.h"
#include "numbered_name.h"
#include "table_files.h"

namespace {

std::vector<std::string>& kit_errors() {
    static std::vector<std::string> errors;
    return errors;
}
void keep_error(const TableError& e) { kit_errors().push_back(std::to_string(e.number) + " " + e.text); }

std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    status = ::pclose(pipe);
    return out;
}

std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string field_text(const std::vector<std::uint8_t>& record, const DbfField& f) {
    std::string t(reinterpret_cast<const char*>(record.data()) + f.offset, static_cast<std::size_t>(f.width));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// Our own walk of the index in the script's format. On the way it checks that
// every entry's key is the key of the record it names, and that every record
// has one entry.
std::string our_walk(const std::string& dbf_path, const std::string& ndx_path) {
    std::unique_ptr<DbfTable> table;
    std::unique_ptr<NdxIndex> index;
    EXPECT_TRUE(DbfTable::open(dbf_path, table));
    EXPECT_TRUE(NdxIndex::open(ndx_path, table->fields(), index));
    if (!table || !index) return {};
    const DbfField& name = table->fields()[0];
    const DbfField& points = table->fields()[1];
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table->record_length()));
    std::vector<int> seen(static_cast<std::size_t>(table->record_count()) + 1, 0);
    std::string out;
    for (bool ok = index->go_first(); ok; ok = index->next()) {
        NdxEntry e = index->current();
        EXPECT_TRUE(table->read_record(static_cast<std::int32_t>(e.record), record.data())) << e.record;
        EXPECT_EQ(index->key_of(record.data()), e.key) << "record " << e.record;
        if (e.record < seen.size()) ++seen[e.record];
        std::string key = index->character_key() ? e.key : number(key_double(e.key));
        out += std::to_string(e.record) + "\t[" + key + "]\t" + field_text(record, name) + "\t" +
               number(dbase_number(reinterpret_cast<const char*>(record.data()) + points.offset,
                                   static_cast<std::size_t>(points.width))) +
               "\n";
    }
    EXPECT_TRUE(index->last_error());
    for (std::size_t r = 1; r < seen.size(); ++r) EXPECT_EQ(seen[r], 1) << "record " << r;
    return out;
}

TEST(NdxInterop, XBaseWalksOurIndexesInOurOrder) {
    ScratchDir dir;
    kit_errors().clear();
    set_table_error_handler(keep_error);
    const std::string dbf = dir.file("HOF.DBF");
    // Three indexes: the game's two, and one of 96-byte keys that holds four
    // entries a block, so that a few hundred records make a tree six levels deep.
    const std::string ndx[] = {dir.file("HOF.HPX"), dir.file("HOF.HNX"), dir.file("HOF.LNX")};
    ASSERT_GE(create_table(dbf.c_str(), {{"NAME", 'C', 6}, {"POINTS", 'N', 8}, {"CORRECT", 'N', 5}}), 0);
    ASSERT_GE(create_index(ndx[0].c_str(), "POINTS", false), 0);
    IndexHandle names = create_index(ndx[1].c_str(), "NAME", true);
    ASSERT_GE(names, 0);
    std::string long_key = "UPPER(NAME)";
    for (int i = 0; i < 15; ++i) long_key += "+NAME";
    ASSERT_GE(create_index(ndx[2].c_str(), long_key.c_str(), false), 0);
    select_index(names);
    FieldRef name_field = field_ref("NAME");
    FieldRef points_field = field_ref("POINTS");

    // Games as the hall of fame sees them: a known name gets more points (its
    // points entry moves behind its new equals), a new one is appended.
    std::mt19937 rng(2024);
    for (int game = 0; game < 1500; ++game) {
        std::string name = numbered_name("P", rng() % 400, 6);
        double points = rng() % 3 == 0 ? 0 : static_cast<double>(rng() % 60);
        if (d4seek(name.c_str()) == 0) {
            double total = numeric_value(points_field) + points;
            replace_field(points_field, total);
            write_record(record_number());
        } else {
            go_record(0);
            replace_field(name_field, name.c_str());
            replace_field(points_field, points);
            write_record(0);
        }
    }
    ASSERT_GT(record_count(), 300);
    ASSERT_EQ(close_all_tables(), 0);
    set_table_error_handler(nullptr);
    EXPECT_TRUE(kit_errors().empty()) << kit_errors().front();

    for (const std::string& index : ndx) {
        SCOPED_TRACE(index);
        int status = 0;
        std::string theirs = run("perl " QUIZ_SOURCE_DIR "/tests/interop/ndx_walk.pl '" + dbf + "' '" + index +
                                     "' 2>&1",
                                 status);
        ASSERT_EQ(status, 0) << theirs;
        EXPECT_EQ(theirs, our_walk(dbf, index));
    }
}

}  // namespace
