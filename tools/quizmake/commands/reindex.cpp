#include "commands/reindex.h"

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "data/table_layouts.h"
#include "platform/tables/table_kit.h"
#include "set/opened_table.h"
#include "set/set_change.h"

// The hall of fame's two indexes, made on the selected hall-of-fame table. Not
// unique: equal totals are normal, and a name index that refused a second
// record of a name would stop the game writing it.
bool make_hall_of_fame_indexes(const FileSet& set) {
    return create_index(set.hpx_file_name.c_str(), points_index_key, false) >= 0 &&
           create_index(set.hnx_file_name.c_str(), name_index_key, false) >= 0;
}

int rebuild_hall_of_fame_indexes(const FileSet& set) {
    OpenedTable hof(set.hof_file_name);
    if (!hof.ok() || !make_hall_of_fame_indexes(set)) return -1;
    int records = record_count();
    return hof.close() == 0 ? records : -1;
}

void tell_hall_of_fame_indexed(const FileSet& set, int records) {
    tell(set.hof_file_name + ": " + count_of(records, "record") + " indexed into " + set.hpx_file_name + " and " + set.hnx_file_name);
}

int reindex_hall_of_fame(const FileSet& set) {
    LockedSet locked(set);
    if (!locked.ok()) return 1;
    int records = -1;
    if (!write_in_one_change([&] { return (records = rebuild_hall_of_fame_indexes(set)) >= 0; }, "the indexes are as they were"))
        return 1;
    tell_hall_of_fame_indexed(set, records);
    return 0;
}

namespace {
int run_reindex(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    if (!parse(args, {}, {"--wait"}, p) || !no_more(p)) return p.status;
    return reindex_hall_of_fame(p.set);
}
}  // namespace

Command reindex_command() {
    return {"usage: quizmake reindex [--wait] PATH/BASE\n"
            "\n"
            "Rebuilds the hall of fame's points index (BASE.HPX, key POINTS) and\n"
            "name index (BASE.HNX, key NAME) from BASE.HOF.\n"
            "\n" +
                wait_option(11),
            run_reindex};
}
