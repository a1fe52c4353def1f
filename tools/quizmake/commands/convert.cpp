#include "commands/convert.h"

#include <cstdio>
#include <map>
#include <memory>

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "data/set_code_page.h"
#include "data/table_layouts.h"
#include "platform/code_pages.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_kit.h"
#include "set/opened_table.h"
#include "set/set_change.h"

namespace {

// A record whose text changes, as it becomes.
struct NewRecord {
    std::int32_t number;
    std::vector<std::uint8_t> bytes;
};

// One table of the set: its page, and the records the conversion rewrites.
struct TableText {
    std::string name;
    std::uint8_t driver = 0;
    std::vector<DbfField> fields;
    std::vector<NewRecord> changed;
};

// A character the target page lacks: where it is first, and how often more.
struct Lack {
    char32_t ch;
    std::string glyph;  // UTF-8
    std::string first;
    int more = 0;
};

class Lacks {
public:
    void add(char32_t ch, const char* glyph, const std::string& where) {
        auto [seen, fresh] = index_.try_emplace(ch, lacks_.size());
        if (fresh) lacks_.push_back({ch, glyph, where});
        else ++lacks_[seen->second].more;
    }
    const std::vector<Lack>& all() const { return lacks_; }

private:
    std::map<char32_t, std::size_t> index_;
    std::vector<Lack> lacks_;  // in the order first met
};

// The text bytes of one field from page from into page to. ASCII and the
// control bytes are alike in every page; every other byte must have its
// character in the target page.
void convert_field(std::uint8_t* text, int width, int from, int to, Lacks& lacks, const std::string& where) {
    for (int i = 0; i < width; ++i) {
        if (text[i] < 0x80) continue;
        const char32_t ch = code_page_char(from, text[i]);
        if (std::optional<std::uint8_t> b = code_page_byte(to, ch)) text[i] = *b;
        else lacks.add(ch, code_page_utf8(from, text[i]), where);
    }
}

// Reads a table of the set and works out its records in page to; false after telling why it cannot be read.
bool plan_table(const std::string& name, int to, TableText& table, Lacks& lacks) {
    table.name = name;
    FoundFile found = find_table_file(table_file_name(name, ".DBF"));
    std::unique_ptr<DbfTable> dbf;
    DbfResult r = found.outcome == FoundFile::found ? DbfTable::open(found.path, dbf) : DbfResult{1, ""};
    if (!r) {
        tell(name + ": cannot be read as a table; nothing was changed");
        return false;
    }
    table.driver = dbf->language_driver();
    table.fields = dbf->fields();
    const int from = table_code_page(table.driver);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(dbf->record_length()));
    for (std::int32_t n = 1; n <= dbf->record_count(); ++n) {
        if (!dbf->read_record(n, record.data())) {
            tell(name + ": record " + std::to_string(n) + " cannot be read; nothing was changed");
            return false;
        }
        const std::vector<std::uint8_t> old = record;
        for (const DbfField& f : table.fields)
            if (f.type == 'C')
                convert_field(record.data() + f.offset, f.width, from, to, lacks,
                              name + " record " + std::to_string(n) + ", " + f.name);
        if (record != old) table.changed.push_back({n, record});
    }
    return true;
}

std::string described(const Lack& lack) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lack.ch));
    return "'" + lack.glyph + "' (" + code + ")";
}

void tell_lacks(const FileSet& set, int to, const std::vector<Lack>& lacks) {
    const std::size_t n = lacks.size();
    tell(set.base_name + ": code page " + code_page_text(code_page(to).driver) + " lacks " + count_of(static_cast<std::int64_t>(n), "character") + " of the set's text; nothing was changed:");
    for (const Lack& l : lacks) {
        std::string more = l.more == 0 ? "" : " and " + count_of(l.more, "more place");
        tell("  " + described(l) + " in " + l.first + more);
    }
}

// The records of one table rewritten and its header naming page to.
bool write_table(const TableText& table, std::uint8_t driver) {
    OpenedTable opened(table.name, true);
    if (!opened.ok()) return false;
    for (const NewRecord& r : table.changed) {
        if (go_record(r.number) != 0) return false;
        for (const DbfField& f : table.fields) {
            std::string_view text(reinterpret_cast<const char*>(r.bytes.data()) + f.offset, static_cast<std::size_t>(f.width));
            if (f.type == 'C' && replace_field_bytes(field_ref(f.name.c_str()), text) != 0) return false;
        }
        if (write_record(r.number) != 0) return false;
    }
    return set_table_language_driver(driver) == 0 && opened.close() == 0;
}

// The name index's keys are the names' bytes, so where a name changed it is
// built anew. The points index's keys are numbers, the same in every page.
bool rebuild_name_index(const FileSet& set) {
    OpenedTable hof(set.hof_file_name, true);
    return hof.ok() && create_index(set.hnx_file_name.c_str(), name_index_key, false) >= 0 && hof.close() == 0;
}

bool write_conversion(const FileSet& set, const std::vector<TableText>& tables, std::uint8_t driver) {
    for (const TableText& t : tables)
        if (!write_table(t, driver)) return false;
    return tables.back().changed.empty() || rebuild_name_index(set);
}

std::size_t records_changed(const std::vector<TableText>& tables) {
    std::size_t n = 0;
    for (const TableText& t : tables) n += t.changed.size();
    return n;
}

bool already_there(const std::vector<TableText>& tables, std::uint8_t driver) {
    for (const TableText& t : tables)
        if (t.driver != driver || !t.changed.empty()) return false;
    return true;
}
}  // namespace

int convert_set(const FileSet& set, int page) {
    LockedSet locked(set);
    if (!locked.ok()) return 1;
    // The hall of fame last: its name index is rebuilt after its records.
    std::vector<std::string> names{set.cfg_file_name};
    names.insert(names.end(), std::begin(set.question_file_names), std::end(set.question_file_names));
    names.push_back(set.hof_file_name);
    std::vector<TableText> tables(names.size());
    Lacks lacks;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!plan_table(names[i], page, tables[i], lacks)) return 1;
    if (!lacks.all().empty()) {
        tell_lacks(set, page, lacks.all());
        return 1;
    }
    const std::uint8_t driver = code_page(page).driver;
    const std::string now = "code page " + code_page_text(driver);
    if (already_there(tables, driver)) {
        tell(set.base_name + ": already in " + now + "; nothing to change");
        return 0;
    }
    if (!write_in_one_change([&] { return write_conversion(set, tables, driver); }, "nothing was changed")) return 1;
    const std::size_t n = records_changed(tables);
    tell(set.base_name + ": now in " + now + "; " + count_of(n, "record") + " re-encoded");
    return 0;
}

namespace {
int run_convert(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    int page = 0;
    if (!parse(args, {"--code-page"}, {"--wait"}, p) || !no_more(p)) return p.status;
    if (!p.options.count("--code-page")) {
        tell("convert needs --code-page N (see --help)");
        return usage_error;
    }
    if (!code_page_option(p, page)) return usage_error;
    return convert_set(p.set, page);
}
}  // namespace

Command convert_command() {
    return {"usage: quizmake convert --code-page N [--wait] PATH/BASE\n"
            "\n"
            "Re-encodes the text of every table of the set (the settings, the six\n"
            "question tables and the hall of fame's names) from the code page each\n"
            "table's header names into code page N, rebuilds the name index where a\n"
            "name changed, and names N in every table's header: in one change under\n"
            "the set's lock, so a failure or a kill leaves the set as it was or all\n"
            "converted. When N lacks a character of the set's text, every such\n"
            "character is listed once, with where it first is, and nothing changes.\n"
            "\n" +
                code_page_help(13, "the code page to put the set's text in") + wait_option(13),
            run_convert};
}
