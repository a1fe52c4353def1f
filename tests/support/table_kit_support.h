// A fixture for the table kit's tests: the program's state as at its start, a
// scratch directory, a scripted machine (its calendar a fixed date), failures
// collected instead of shown, and every table closed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tables/dbf_table.h"
#include "platform/tables/table_kit.h"
#include "platform/store/store.h"
#include "program_state.h"
#include "scripted.h"
#include "table_files.h"

inline std::vector<TableError>& reported_errors() {
    static std::vector<TableError> errors;
    return errors;
}

inline void collect_error(const TableError& error) { reported_errors().push_back(error); }

// The store holds and uses the set's files through the machine in use, as the game has it.
inline void hold_files_through_machine() {
    set_table_file_hold({[](const std::string& lock_path, const std::function<void()>& waiting) {
                             machine().hold_files(lock_path, waiting);
                         },
                         [] { machine().let_go_of_files(); },
                         [](const std::string& lock_path, const std::function<void()>& waiting) {
                             machine().use_files(lock_path, waiting);
                         }});
}

class TableKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        reported_errors().clear();
        set_table_error_handler(collect_error);
    }
    void TearDown() override {
        close_all_tables();
        set_table_error_handler(nullptr);
        set_table_file_hold({});
    }

    // The numbers of the failures reported so far, and forgets them.
    std::vector<int> take_errors() {
        std::vector<int> numbers;
        for (const TableError& e : reported_errors()) numbers.push_back(e.number);
        reported_errors().clear();
        return numbers;
    }

    // PEOPLE: NAME C6, POINTS N5, one record per name with the points given.
    TableHandle make_people(const std::vector<std::pair<std::string, double>>& people,
                            const std::string& name = "PEOPLE") {
        TableHandle t = create_table(dir.file(name).c_str(), {{"NAME", 'C', 6}, {"POINTS", 'N', 5}});
        for (const auto& [who, points] : people) {
            go_record(0);
            replace_field(field_ref("NAME"), who.c_str());
            replace_field(field_ref("POINTS"), points);
            write_record(0);
        }
        return t;
    }

    // The NAME of the record buffer, trailing blanks cut ("" for a blank buffer).
    static std::string name_now() {
        std::string text = text_value(field_ref("NAME"));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // Where a skip starts: 0 a table just opened, -1 run off the end, k at record k.
    struct SkipCase {
        std::int32_t start;
        std::int32_t n;
        int result;
        const char* name;     // NAME in the record buffer afterwards ("" blank)
        std::int32_t number;  // record_number() afterwards
    };

    // Runs each case on freshly opened files (reopen opens them).
    template <typename Reopen>
    void expect_skips(const std::vector<SkipCase>& cases, Reopen reopen) {
        for (const SkipCase& c : cases) {
            close_all_tables();
            reopen();
            if (c.start > 0) go_record(c.start);
            if (c.start < 0) skip_records(1000);
            std::string what = "from " + std::to_string(c.start) + " by " + std::to_string(c.n);
            EXPECT_EQ(skip_records(c.n), c.result) << what;
            EXPECT_EQ(name_now(), c.name) << what;
            EXPECT_EQ(record_number(), c.number) << what;
        }
        EXPECT_TRUE(take_errors().empty());
    }

    ScratchDir dir;
    ScriptedMachine machine;
};
