#include "data/hall_of_fame.h"

#include <cstring>

#include "data/required_field.h"
#include "data/set_code_page.h"
#include "data/table_numbers.h"
#include "platform/code_pages.h"
#include "platform/machine.h"

namespace {

// Whether a stored name is a name of today spelt with older capitals.
bool older_spelling(const char* stored, const char* name, int page) {
    if (std::strlen(stored) != std::strlen(name) || std::strcmp(stored, name) == 0) return false;
    for (; *name; ++stored, ++name)
        if (!code_page_older_capital(page, static_cast<std::uint8_t>(*stored), static_cast<std::uint8_t>(*name)))
            return false;
    return true;
}

// Finds the record of a name stored before its page wrote its capitals the
// way its language does (Turkish "ILKNUR" for "İLKNUR", Greek "ΣΟΦΊΑ" for
// "ΣΟΦΙΑ"). The name index orders bytes, so the old spelling may sit anywhere:
// the records are read one by one. The record found takes today's spelling,
// so the next game finds it through the index.
bool seek_older_spelling(const char* name, FieldRef name_field) {
    const int page = table_code_page(table_language_driver());
    // Only a name with a capital its page once wrote otherwise can have an
    // older spelling: the other names (every name in most pages) read nothing.
    bool changed = false;
    for (const char* c = name; *c && !changed; ++c)
        changed = code_page_capital_changed(page, static_cast<std::uint8_t>(*c));
    if (!changed) return false;
    for (std::int32_t r = 1; r <= record_count(); ++r) {
        if (go_record(r) != 0) return false;
        const char* stored = text_value(name_field);
        if (stored && older_spelling(stored, name, page)) {
            replace_field(name_field, name);
            return true;
        }
    }
    return false;
}

}  // namespace

void add_to_hall_of_fame(Player& player, const HallOfFameFields& f) {
    char* name = player.name;
    std::size_t length = std::strlen(name);
    while (length < 6) name[length++] = ' ';
    name[6] = '\0';
    if (d4seek(name) != 0 && !seek_older_spelling(name, f.name)) {
        go_record(0);
        replace_field(f.name, name);
        replace_field(f.points, static_cast<double>(player.points));
        replace_field(f.correct, static_cast<double>(player.correct));
        replace_field(f.wrong, static_cast<double>(player.wrong));
        write_record(0);
    } else {
        replace_field(f.points, numeric_value(f.points) + player.points);
        replace_field(f.correct, numeric_value(f.correct) + player.correct);
        replace_field(f.wrong, numeric_value(f.wrong) + player.wrong);
        write_record(record_number());
    }
}

namespace {
// The hall of fame and its indexes opened (status 1 when one cannot be), for
// writing or not; its fields.
TableHandle open_hall_of_fame(const FileSet& files, bool writing, HallOfFameFields& fields,
                              IndexHandle& points_index, IndexHandle& name_index) {
    const auto open_one_table = writing ? open_table_for_writing : open_table;
    const auto open_one_index = writing ? open_index_for_writing : open_index;
    const TableHandle hof = open_one_table(files.hof_file_name.c_str());
    if (hof < 0) program_exit(1);
    // A table without one of these would be written and listed through a
    // reference to nothing, so it stops the program like a table that cannot be opened.
    fields.name = required_field(files.hof_file_name, "NAME");
    fields.points = required_field(files.hof_file_name, "POINTS");
    fields.correct = required_field(files.hof_file_name, "CORRECT");
    fields.wrong = required_field(files.hof_file_name, "WRONG");
    points_index = open_one_index(files.hpx_file_name.c_str());
    if (points_index < 0) program_exit(1);
    name_index = open_one_index(files.hnx_file_name.c_str());
    if (name_index < 0) program_exit(1);
    return hof;
}
}  // namespace

void open_hall_of_fame_to_list(const FileSet& files) {
    HallOfFameFields fields;
    IndexHandle points_index = -1, name_index = -1;
    open_hall_of_fame(files, false, fields, points_index, name_index);
    select_index(points_index);
}

TableHandle store_in_hall_of_fame(const FileSet& files, Player* players, int count,
                                  IndexHandle& points_index) {
    HallOfFameFields fields;
    IndexHandle name_index = -1;
    const TableHandle hof = open_hall_of_fame(files, true, fields, points_index, name_index);
    select_index(name_index);
    // Each player is stored before the next is looked up, so two players of
    // one name add up in one record.
    for (int p = 0; p < count; ++p) add_to_hall_of_fame(players[p], fields);
    return hof;
}

HallOfFameFields hall_of_fame_fields() {
    return {field_ref("NAME"), field_ref("POINTS"), field_ref("CORRECT"), field_ref("WRONG")};
}

HallOfFameRow hall_of_fame_row(const HallOfFameFields& f) {
    HallOfFameRow row;
    const char* name = text_value(f.name);
    row.name = name ? name : "";
    row.points = table_int32(numeric_value(f.points));
    row.correct = table_int32(numeric_value(f.correct));
    row.answered = row.correct + table_int32(numeric_value(f.wrong));
    row.percent = row.answered == 0 ? 0 : row.correct * 100 / row.answered;
    return row;
}
