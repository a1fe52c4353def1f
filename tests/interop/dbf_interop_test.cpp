// The table kit against xBase software this project did not write: tables that
// python3-dbf writes read the same through the kit, and tables the kit writes
// read the same through dbfread. The Python side is tests/interop/dbf_interop.py,
// run with the system's /usr/bin/python3 where the Debian packages live.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tables/dbf_table.h"
#include "platform/scripted_machine.h"
#include "platform/tables/table_kit.h"
#include "outside_readers.h"
#include "program_state.h"
#include "table_files.h"

namespace {

constexpr const char* python = "/usr/bin/python3";

// One field of a plan. to_json sends all four members to the script, while expect_kit_reads and
// put_row use only name and type, and width for padding. decimals defaults to 0, so a whole-number
// column needs three initialisers.
struct Column {
    std::string name;
    char type;
    int width;
    int decimals = 0;
};

// A cell as text: C the text, N the number ("" blank), D "YYYYMMDD" ("" blank), L "T" or "F".
struct Row {
    // Sent to the script as "deleted"; the kit side never sets or reads it, so a row keeps the
    // flag its table already had.
    bool deleted;
    // Indexed by column position in to_json, expect_kit_reads and put_row, so a row must hold
    // exactly one cell per column.
    std::vector<std::string> cells;
};

// The table's content as both sides see it: to_json serialises it for the script, and
// expect_kit_reads and put_row apply it to the kit's selected table.
struct TablePlan {
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::string date;  // "YYYY-MM-DD" when the check should compare it
};

std::string json_string(const std::string& text) {
    std::string out = "\"";
    // Taking bytes as unsigned keeps those from 0x80 up out of the c < 0x20 test, where a signed
    // char would compare negative and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// N goes out bare, so "-3.25" becomes the JSON number -3.25 and the cell text must already be
// valid number text. D stays a string such as "19991231", and a blank N or D becomes null. L is
// true only for exactly "T", so a blank L cell is false.
std::string json_cell(const Column& column, const std::string& cell) {
    switch (column.type) {
        case 'N':
        case 'D':
            if (cell.empty()) return "null";
            return column.type == 'N' ? cell : json_string(cell);
        case 'L':
            return cell == "T" ? "true" : "false";
        default:
            return json_string(cell);
    }
}

// For one column {"OK", 'L', 1} and one live row {"T"}, the result is {"fields": [{"name": "OK",
// "type": "L", "width": 1, "decimals": 0}], "records": [{"deleted": false, "values": [true]}]}.
std::string to_json(const TablePlan& plan) {
    std::string out = "{\"fields\": [";
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const Column& c = plan.columns[i];
        out += (i ? ", " : "") + std::string("{\"name\": ") + json_string(c.name) + ", \"type\": \"" +
               std::string(1, c.type) + "\", \"width\": " + std::to_string(c.width) +
               ", \"decimals\": " + std::to_string(c.decimals) + "}";
    }
    out += "], \"records\": [";
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        out += (r ? ", " : "") + std::string("{\"deleted\": ") + (plan.rows[r].deleted ? "true" : "false") +
               ", \"values\": [";
        for (std::size_t i = 0; i < plan.columns.size(); ++i)
            out += (i ? ", " : "") + json_cell(plan.columns[i], plan.rows[r].cells[i]);
        out += "]}";
    }
    out += "]";
    // Without a date the key is left out, and the script's check then does not compare the header
    // date.
    if (!plan.date.empty()) out += ", \"date\": \"" + plan.date + "\"";
    return out + "}";
}

struct ScriptRun {
    int status;
    std::string output;
};

// Each argument is wrapped in single quotes, so the shell passes a path as one word. status is the
// script's exit code, or -1 when popen fails or the script ends without exiting normally.
ScriptRun run_script(const std::vector<std::string>& args) {
    std::string command = std::string(python) + " '" + INTEROP_SCRIPT + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    // Merging stderr into the pipe puts Python's error text into output, which the assertions
    // print on failure.
    command += " 2>&1";
    ScriptRun run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[512];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Function-local static, so the handler lambda that SetUp installs can reach it without capturing
// anything.
std::vector<TableError>& errors() {
    static std::vector<TableError> list;
    return list;
}

// One error per line: the number, the text, then each detail after " | ", for assertion messages.
std::string describe(const std::vector<TableError>& list) {
    std::string out;
    for (const TableError& e : list) {
        out += std::to_string(e.number) + " " + e.text;
        for (const std::string& d : e.details) out += " | " + d;
        out += "\n";
    }
    return out;
}

// Gives what text_value should return for a cell: cut to the column's width, padded with spaces to
// it, then capped at 256 bytes. "ANN" in a width-6 column gives "ANN   ", and a width of 300 gives
// 256 bytes.
std::string padded(const std::string& text, int width) {
    std::string out = text.substr(0, static_cast<std::size_t>(width));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out.substr(0, 256);
}

class Interop : public ::testing::Test {
protected:
    // Exit status 3 from "modules" means python3-dbf or dbfread is missing; the reason is kept,
    // and each test decides whether to skip. Any other nonzero status fails setup. The errors list
    // is cleared before the handler is installed, so each test sees only its own errors.
    void SetUp() override {
        ScriptRun modules = run_script({"modules"});
        if (modules.status == 3) {
            python_missing = std::string(python) + " lacks python3-dbf or dbfread (" + modules.output + ")";
            // Where CI is set nothing may be missing: a skip would hide it.
            if (std::getenv("CI")) FAIL() << python_missing << "; CI is set, so the test may not skip";
        } else
            ASSERT_EQ(modules.status, 0) << modules.output;
        reset_program_state();
        errors().clear();
        set_table_error_handler([](const TableError& e) { errors().push_back(e); });
    }
    void TearDown() override {
        // Closing here also covers tables left open by a test that stopped at a failed assertion.
        close_all_tables();
        set_table_error_handler(nullptr);
    }

    // Empty when the Python side can run. A test whose table python3-dbf
    // writes then skips: nothing of the kit's was checked.
    std::string python_missing;

    std::string write_plan(const TablePlan& plan) {
        // Every call writes the same plan.json, so a plan must be written just before the script
        // run that reads it.
        std::string path = dir.file("plan.json");
        std::string json = to_json(plan);
        write_bytes(path, Bytes(json.begin(), json.end()));
        return path;
    }

    // What the kit reads from the selected table must be what the plan holds.
    static void expect_kit_reads(const TablePlan& plan) {
        // Records are numbered from 1 in the kit, hence go_record(r + 1).
        ASSERT_EQ(record_count(), static_cast<std::int32_t>(plan.rows.size()));
        for (std::size_t r = 0; r < plan.rows.size(); ++r) {
            ASSERT_EQ(go_record(static_cast<std::int32_t>(r + 1)), 0);
            for (std::size_t i = 0; i < plan.columns.size(); ++i) {
                const Column& c = plan.columns[i];
                const std::string& cell = plan.rows[r].cells[i];
                SCOPED_TRACE("record " + std::to_string(r + 1) + " " + c.name);
                FieldRef f = field_ref(c.name.c_str());
                // A negative reference means the kit has no field of that name.
                ASSERT_GE(f, 0);
                // A blank N cell is expected to read as 0.0. Every other type is compared as
                // padded text, so an L cell reads "T" or "F" and a D cell reads its YYYYMMDD text.
                if (c.type == 'N')
                    EXPECT_DOUBLE_EQ(numeric_value(f), cell.empty() ? 0.0 : std::stod(cell));
                else
                    EXPECT_EQ(std::string(text_value(f)), padded(cell, c.width));
            }
        }
    }

    // Appends or rewrites record n (0 appends) of the selected table from a row.
    static void put_row(const TablePlan& plan, const Row& row, std::int32_t n) {
        go_record(n);
        for (std::size_t i = 0; i < plan.columns.size(); ++i) {
            FieldRef f = field_ref(plan.columns[i].name.c_str());
            // A blank N cell is stored through the text overload with "", so the field stays blank
            // rather than becoming 0.
            if (plan.columns[i].type == 'N' && !row.cells[i].empty())
                replace_field(f, std::stod(row.cells[i]));
            else
                replace_field(f, row.cells[i].c_str());
        }
        // ASSERT in a void helper leaves only put_row; the calling test goes on unless it checks
        // for a fatal failure.
        ASSERT_EQ(write_record(n), 0);
    }

    ScratchDir dir;
    ScriptedMachine machine;
};

// The rows cover a NOTE filled to its full 254 characters, a deleted record with blank N and D,
// inner double blanks, and a record whose QUEST_NO and text fields are all blank.
TablePlan question_spec() {
    TablePlan s;
    s.columns = {{"QUEST_NO", 'N', 5}, {"LINE_1", 'C', 40},  {"RATE", 'N', 7, 2},
                 {"BORN", 'D', 8},     {"OK", 'L', 1},       {"NOTE", 'C', 254}};
    s.rows = {
        {false, {"1", "What is the capital of France?", "-3.25", "19991231", "T", std::string(254, 'x')}},
        {true, {"2", "A deleted question", "", "", "F", ""}},
        {false, {"3", "Inner  blanks  stay", "0.5", "20260102", "F", "note"}},
        {false, {"", "", "1234.56", "", "T", ""}},
    };
    return s;
}

TEST_F(Interop, TablesWrittenByPythonDbfReadTheSameThroughTheKit) {
    if (!python_missing.empty()) GTEST_SKIP() << python_missing;
    TablePlan plan = question_spec();
    // python3-dbf names the file in lower case; the kit asks for upper case.
    ScriptRun wrote = run_script({"write", write_plan(plan), dir.file("pyquest.dbf")});
    ASSERT_EQ(wrote.status, 0) << wrote.output;
    // A negative result means the kit could not open the table.
    ASSERT_GE(open_table(dir.file("PYQUEST").c_str()), 0) << describe(errors());
    expect_kit_reads(plan);
    // expect_kit_reads left the kit on the last record, 4, so one step back must succeed and land
    // on 3.
    EXPECT_EQ(skip_records(-1), 0);
    EXPECT_EQ(record_number(), 3);
    EXPECT_TRUE(errors().empty()) << describe(errors());
}

TEST_F(Interop, PythonDbfTableChangedByTheKitReadsBackThroughDbfread) {
    if (!python_missing.empty()) GTEST_SKIP() << python_missing;
    TablePlan plan = question_spec();
    ScriptRun wrote = run_script({"write", write_plan(plan), dir.file("pyquest.dbf")});
    ASSERT_EQ(wrote.status, 0) << wrote.output;
    // The date python3-dbf stored stays when it is later than the kit's today.
    Bytes header = read_bytes(dir.file("pyquest.dbf"));
    ASSERT_GE(header.size(), 4u);
    // The expected date is the later of the two: if python3-dbf stored 2026-03-20 and the calendar
    // says 2026-03-14, the check expects 2026-03-20.
    DbfDate date = std::max(dbf_date_from_bytes(header[1], header[2], header[3]), DbfDate{machine.calendar.year, machine.calendar.month, machine.calendar.day});
    char date_text[40];
    std::snprintf(date_text, sizeof date_text, "%04d-%02d-%02d", date.year, date.month, date.day);

    ASSERT_GE(open_table(dir.file("pyquest").c_str()), 0) << describe(errors());
    // Record 2 keeps deleted = true in the plan, so the check expects the rewritten record still
    // to be marked deleted.
    plan.rows[1].cells = {"22", "Rewritten while deleted", "-0.05", "20000229", "T", "kept deleted"};
    put_row(plan, plan.rows[1], 2);
    plan.rows.push_back({false, {"5", "Appended by the kit", "99.99", "20260314", "F", "new"}});
    // n = 0 appends, so this becomes record 5.
    put_row(plan, plan.rows.back(), 0);
    ASSERT_EQ(close_all_tables(), 0);
    EXPECT_TRUE(errors().empty()) << describe(errors());

    // The date is set only now, so the earlier "write" plan carried none.
    plan.date = date_text;
    ScriptRun checked = run_script({"check", write_plan(plan), dir.file("pyquest.dbf")});
    EXPECT_EQ(checked.status, 0) << checked.output;
}

// The kit writes this table without Python, so that half runs even where the outside readers are
// missing.
TEST_F(Interop, TablesWrittenByTheKitReadTheSameThroughDbfread) {
    TablePlan plan;
    plan.columns = {{"NAME", 'C', 6}, {"POINTS", 'N', 10}, {"RATE", 'N', 8, 3}, {"LINE", 'C', 300},
                    {"WHEN", 'D', 8}, {"OK", 'L', 1}};
    plan.rows = {
        {false, {"ANN", "1234", "-1.5", std::string(300, 'q'), "20261231", "T"}},
        {false, {"BOB", "0", "0.125", "short", "", "F"}},
        {false, {"CID", "", "", "", "19990101", "T"}},
    };
    std::vector<FieldSpec> fields;
    // FieldSpec takes name, type, width and decimals in the order Column holds them.
    for (const Column& c : plan.columns) fields.push_back({c.name, c.type, c.width, c.decimals});
    ASSERT_GE(create_table(dir.file("kitmade").c_str(), fields), 0) << describe(errors());
    for (const Row& row : plan.rows) put_row(plan, row, 0);
    // The plan is changed too, so the check expects the rewritten value in record 2.
    plan.rows[1].cells[1] = "-987654321";  // and one record rewritten in place
    put_row(plan, plan.rows[1], 2);
    ASSERT_EQ(close_all_tables(), 0);
    EXPECT_TRUE(errors().empty()) << describe(errors());

    // Only the outside read is skipped; note_not_read_outside records that this table was not read
    // outside.
    if (!python_missing.empty()) {
        note_not_read_outside("the kit's table", python_missing);
        return;
    }
    plan.date = "2026-03-14";
    // The kit was given "kitmade" and the check opens KITMADE.DBF, the name it expects the kit to
    // have created.
    ScriptRun checked = run_script({"check", write_plan(plan), dir.file("KITMADE.DBF")});
    EXPECT_EQ(checked.status, 0) << checked.output;
}

}  // namespace
