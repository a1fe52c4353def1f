/*
 * Rewrites whole question tables and moves each category's pointer in the settings table to match.
 * rewrite_categories locks the set and reads the pointers. It reads each old table both as
 * questions and as raw records, and drops rewrites that would change nothing. It then writes every
 * changed table and the new pointers inside one write_in_one_change call. write_table builds each
 * record from the old record's bytes when it continues one, writes question fields only when they
 * changed, and renumbers the records.
 */
#include "questions/question_rewrite.h"

#include <map>
#include <memory>

#include "base/messages.h"
#include "data/table_numbers.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_kit.h"
#include "questions/question_tables.h"
#include "set/opened_table.h"
#include "set/set_change.h"

namespace {
// Names the settings table field that holds a category's pointer, e.g. 3 gives "QUEST3PTR".
std::string pointer_field(int category) { return "QUEST" + std::to_string(category) + "PTR"; }

bool same_question(const Question& a, const Question& b) {
    for (int i = 0; i < 3; ++i) {
        if (a.lines[i] != b.lines[i]) return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (a.answers[i] != b.answers[i]) return false;
    }
    return a.correct == b.correct;
}

// A question table as it stands before the change: its fields, its code
// page's byte, every record's bytes, and the questions as the tool reads them.
struct OldTable {
    std::vector<FieldSpec> layout;
    std::uint8_t language_driver = 0;
    std::vector<DbfField> fields;
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<Question> questions;
};

bool read_old_table(const FileSet& set, int category, OldTable& old) {
    const std::string& path = set.question_file_names[category - 1];
    // Questions are read first, and their count decides how many raw records are copied.
    if (!read_category(set, category, old.questions)) return false;
    std::unique_ptr<DbfTable> dbf;
    FoundFile found = find_table_file(table_file_name(path, ".DBF"));
    // A missing file gives a failing result, so the copy loop is skipped and the failure reported.
    DbfResult r = found.outcome == FoundFile::found ? DbfTable::open(found.path, dbf) : DbfResult{1, ""};
    old.records.resize(old.questions.size());
    for (std::size_t i = 0; r && i < old.records.size(); ++i) {
        old.records[i].resize(static_cast<std::size_t>(dbf->record_length()));
        r = dbf->read_record(static_cast<std::int32_t>(i + 1), old.records[i].data());
    }
    if (!r) {
        tell(path + ": cannot be read again");
        return false;
    }
    old.fields = dbf->fields();
    old.language_driver = dbf->language_driver();
    // layout repeats each old field so the new table is created with the same structure.
    for (const DbfField& f : old.fields) old.layout.push_back({f.name, f.type, f.width, f.decimals});
    return true;
}

// Writes the new table over the old one, with the old one's fields and code page.
bool write_table(const std::string& path, const OldTable& old, const std::vector<NewRecord>& records) {
    TableHandle t = create_table(path.c_str(), old.layout, old.language_driver);
    if (t < 0) return false;
    std::vector<FieldRef> refs;
    for (const DbfField& f : old.fields) refs.push_back(field_ref(f.name.c_str()));
    QuestionRefs question;
    bool ok = find_question_fields(path, question);
    for (std::size_t n = 0; ok && n < records.size(); ++n) {
        const NewRecord& r = records[n];
        go_record(0);  // a blank buffer
        // A from outside 1 to the old count, including 0 for a new question, starts from a blank
        // record.
        bool continued = r.from >= 1 && r.from <= static_cast<std::int32_t>(old.records.size());
        if (continued) {
            const std::vector<std::uint8_t>& bytes = old.records[static_cast<std::size_t>(r.from - 1)];
            for (std::size_t f = 0; f < refs.size(); ++f) {
                // Each field's raw bytes at its offset and width are copied, which keeps fields
                // the tool does not read.
                std::string text(reinterpret_cast<const char*>(bytes.data()) + old.fields[f].offset,
                                 static_cast<std::size_t>(old.fields[f].width));
                replace_field(refs[f], text.c_str());
            }
        }
        // The short-circuit keeps old.questions from being indexed for new records; question
        // fields are written only when new or changed.
        if (!continued || !same_question(r.question, old.questions[static_cast<std::size_t>(r.from - 1)])) {
            put_question(question, r.question);
        }
        // The number field, when the table has one, is set to the new position n + 1.
        if (question.number >= 0) replace_field(question.number, static_cast<double>(n + 1));
        ok = write_record(0) == 0;
    }
    select_table(t);
    return close_table() == 0 && ok;
}

// The new table holds the old one's records in their order, the questions as they were.
bool unchanged(const CategoryRewrite& rewrite, const OldTable& old, std::int32_t new_pointer, std::int32_t old_pointer) {
    // A changed pointer on its own also counts as a change.
    if (rewrite.records.size() != old.questions.size() || new_pointer != old_pointer) return false;
    for (std::size_t i = 0; i < rewrite.records.size(); ++i) {
        const NewRecord& r = rewrite.records[i];
        if (r.from != static_cast<std::int32_t>(i + 1) || !same_question(r.question, old.questions[i])) return false;
    }
    return true;
}

bool write_pointers(const FileSet& set, const std::map<int, std::int32_t>& pointers) {
    TableHandle cfg = open_table_for_writing(set.cfg_file_name.c_str());
    if (cfg < 0) return false;
    // The settings are in record 1; only the listed categories' pointers are replaced.
    go_record(1);
    for (const auto& [category, pointer] : pointers) {
        if (replace_field(field_ref(pointer_field(category).c_str()), static_cast<double>(pointer)) != 0) return false;
    }
    bool written = write_record(1) == 0;
    select_table(cfg);
    return close_table() == 0 && written;
}
}  // namespace

bool read_pointers(const FileSet& set, std::int32_t (&pointers)[6]) {
    OpenedTable cfg(set.cfg_file_name);
    if (!cfg.ok()) return false;
    go_record(1);
    for (int c = 1; c <= 6; ++c) {
        FieldRef ref = field_ref(pointer_field(c).c_str());
        if (ref < 0) {
            tell(set.cfg_file_name + ": has no field " + pointer_field(c));
            return false;
        }
        pointers[c - 1] = table_int32(numeric_value(ref));
    }
    return cfg.close() == 0;
}

std::int32_t follow_pointer(std::int32_t pointer, std::int32_t old_count, const std::vector<NewRecord>& records) {
    // A pointer outside the old table goes to record 1.
    if (pointer < 1 || pointer > old_count) return 1;
    std::map<std::int32_t, std::int32_t> place;  // old record -> its first place in the new table
    // Walking backwards lets earlier places overwrite later ones, so an old record copied twice
    // maps to its first place.
    for (std::size_t i = records.size(); i-- > 0;) place[records[i].from] = static_cast<std::int32_t>(i + 1);
    for (std::int32_t k = 0; k < old_count; ++k) {
        // With an old count of 5 and pointer 4, old records 4, 5, 1, 2 and 3 are tried in turn. If
        // 4 was deleted and 5 now sits at place 4, the result is 4.
        auto it = place.find((pointer - 1 + k) % old_count + 1);
        if (it != place.end()) return it->second;
    }
    return 1;
}

int rewrite_categories(const FileSet& set, const std::vector<CategoryRewrite>& rewrites) {
    LockedSet locked(set);
    std::int32_t pointers[6];
    if (!locked.ok() || !read_pointers(set, pointers)) return 1;
    struct Change {
        const CategoryRewrite* rewrite;
        OldTable old;
    };
    std::vector<Change> changes;
    std::map<int, std::int32_t> new_pointers;
    for (const CategoryRewrite& r : rewrites) {
        Change change{&r, {}};
        if (!read_old_table(set, r.category, change.old)) return 1;
        auto old_count = static_cast<std::int32_t>(change.old.records.size());
        // An explicit next is used as given; otherwise the pointer follows its question.
        std::int32_t pointer = r.next > 0 ? r.next : follow_pointer(pointers[r.category - 1], old_count, r.records);
        // Categories that would stay the same are skipped, so their files are not rewritten.
        if (unchanged(r, change.old, pointer, pointers[r.category - 1])) continue;
        new_pointers[r.category] = pointer;
        changes.push_back(std::move(change));
    }
    // Having nothing to write still counts as success.
    if (changes.empty()) {
        tell(set.base_name + ": no changes");
        return 0;
    }
    // Tables are written before the pointers, and the lambda stops at the first failure and
    // returns false.
    bool written = write_in_one_change([&] {
        for (const Change& c : changes) {
            if (!write_table(set.question_file_names[c.rewrite->category - 1], c.old, c.rewrite->records)) return false;
        }
        return write_pointers(set, new_pointers);
    }, "nothing changed");
    if (!written) return 1;
    // Each report gives the new and old record counts and the record the pointer now names.
    for (const Change& c : changes) {
        int category = c.rewrite->category;
        tell(set.question_file_names[category - 1] + ": " + std::to_string(c.rewrite->records.size()) + " questions (were " +
             std::to_string(c.old.records.size()) + "); the next is record " + std::to_string(new_pointers[category]));
    }
    return 0;
}
