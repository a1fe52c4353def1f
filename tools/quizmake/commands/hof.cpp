/*
 * Prints a set's hall of fame with each entry's points, answers, correct answers and percentage.
 * It opens the hall-of-fame table, checks that the needed fields exist, opens the points index,
 * and then walks it from go_bottom upward with skip_records(-1), reading each row through
 * hall_of_fame_row.
 */
#include "commands/hof.h"

#include <cstdio>

#include "base/messages.h"
#include "commands/command_line.h"
#include "data/hall_of_fame.h"
#include "formats/page_text.h"
#include "platform/tables/table_kit.h"
#include "questions/question_tables.h"
#include "set/opened_table.h"

int list_hall_of_fame(const FileSet& set, std::ostream& out) {
    int page = cp437_page;
    if (!read_set_page(set, page)) return 1;
    OpenedTable hof(set.hof_file_name);
    if (!hof.ok()) return 1;
    const HallOfFameFields fields = hall_of_fame_fields();
    // A negative field position means the table lacks that column.
    if (fields.name < 0 || fields.points < 0 || fields.correct < 0 || fields.wrong < 0) {
        tell(set.hof_file_name + ": not a hall of fame (it lacks NAME, POINTS, CORRECT or WRONG)");
        return 1;
    }
    if (open_index(set.hpx_file_name.c_str()) < 0) return 1;
    int r = go_bottom();
    if (r < 0) return 1;
    // A result of 3 from go_bottom is taken as an empty table.
    if (r == 3) {
        out << "The hall of fame is empty.\n";
        return 0;
    }
    out << "Place  Name      Points  Answered  Correct  Percent\n";
    for (int place = 1;; ++place) {
        const HallOfFameRow row = hall_of_fame_row(fields);
        char line[128];
        // The widths line up with the header's columns; the name is printed separately because it
        // is converted from the set's page to UTF-8 first.
        std::snprintf(line, sizeof line, " %9lld %9lld %8lld %8lld\n", row.points, row.answered, row.correct, row.percent);
        char head[16];
        std::snprintf(head, sizeof head, "%4d.  ", place);
        out << head << page_to_utf8(page, row.name) << line;
        // A result of 1 ends the list after its last entry; any other nonzero result is treated as
        // an index out of step.
        r = skip_records(-1);
        if (r == 1) break;
        if (r != 0) {
            tell(set.hpx_file_name + ": the points index is out of step with the table; run quizmake reindex");
            return 1;
        }
    }
    return 0;
}

namespace {
int run_hof(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {}, {}, p) || !no_more(p)) return p.status;
    return list_hall_of_fame(p.set, out);
}
}  // namespace

Command hof_command() {
    return {"usage: quizmake hof PATH/BASE\n"
            "\n"
            "Lists the hall of fame through its points index, best first, as the\n"
            "game ranks its champions.\n",
            run_hof};
}
