#include "commands/hof.h"

#include <cstdio>

#include "commands/command_line.h"
#include "data/table_numbers.h"
#include "formats/cp437.h"
#include "messages.h"
#include "platform/tables/table_kit.h"
#include "set/opened_table.h"

int list_hall_of_fame(const GameSet& set, std::ostream& out) {
    OpenedTable hof(set.hof);
    if (!hof.ok()) return 1;
    FieldRef name = field_ref("NAME"), points = field_ref("POINTS"), correct = field_ref("CORRECT"), wrong = field_ref("WRONG");
    if (name < 0 || points < 0 || correct < 0 || wrong < 0) {
        tell(set.hof + ": not a hall of fame (it lacks NAME, POINTS, CORRECT or WRONG)");
        return 1;
    }
    if (open_index(set.hpx.c_str()) < 0) return 1;
    int r = go_bottom();
    if (r < 0) return 1;
    if (r == 3) {
        out << "The hall of fame is empty.\n";
        return 0;
    }
    out << "Place  Name      Points  Answered  Correct  Percent\n";
    for (int place = 1;; ++place) {
        // Totals as the champions list holds them: a hand-edited 9e99 is pinned, not undefined.
        long p = table_int32(numeric_value(points));
        long c = table_int32(numeric_value(correct));
        long answered = static_cast<long>(table_int32(numeric_value(wrong))) + c;
        char line[128];
        std::snprintf(line, sizeof line, " %9ld %9ld %8ld %8ld\n", p, answered, c, answered ? c * 100 / answered : 0L);
        char head[16];
        std::snprintf(head, sizeof head, "%4d.  ", place);
        out << head << cp437_to_utf8(text_value(name)) << line;
        r = skip_records(-1);
        if (r == 1) break;
        if (r != 0) {
            tell(set.hpx + ": the points index is out of step with the table; run quizmake reindex");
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
