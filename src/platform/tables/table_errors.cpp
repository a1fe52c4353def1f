/*
 * Gives the error page its text for each table kit error number and fills the kit's line formats
 * with values. table_error_text looks first among the key expression's numbers, then in the local
 * table, and falls back to a general title. kit_line is the filler for the kit_lines formats.
 */
#include "platform/tables/table_errors.h"

#include "platform/tables/key_expression.h"
#include "platform/texts.h"

namespace {

// One number with its page title. The lookup is a linear scan, so the first entry with a matching
// number wins.
struct ErrorText {
    int number;
    const char* text;
};

// TRANSLATORS: an error page's title under its number, at most 70 columns.
constexpr ErrorText error_texts[] = {
    {table_error::opening_file, N_("Opening File")},
    {table_error::reading_file, N_("Reading from File")},
    {table_error::writing_file, N_("Writing to File")},
    {table_error::not_a_database, N_("File is not a Database:")},
    {table_error::record_too_large, N_("Record Length is Too Large")},
    {table_error::not_an_index, N_("File is not an Index File")},
    {table_error::missing_key, N_("Index File is Missing a Key")},
    {table_error::no_such_record, N_("Index File Record does not Exist")},
    {table_error::key_not_unique, N_("Key is not Unique")},
    {table_error::logical_key, N_("Key Evaluates to Logical Result")},
    {table_error::key_changed, N_("Key Length or Type has Changed")},
    {table_error::seek_without_index, N_("Seek on Database with no Index File")},
    {table_error::out_of_memory, N_("Out of Memory")},
    {table_error::allocation_error, N_("Memory Allocation Error")},
    {table_error::ambiguous_name, N_("File Name Matches Several Files")},
    {table_error::unusable_journal, N_("Journal File cannot be Used")},
    {table_error::bad_field_spec, N_("Field Description is not Valid")},
    {table_error::uncounted_records, N_("File Holds Records beyond its Count")},
    {table_error::field_overflow, N_("Value does not Fit the Field")},
    {table_error::no_table_selected, N_("No Database is Selected")},
    {table_error::bad_handle, N_("Handle does not Name an Open File")},
};
}  // namespace

// Each "%s" takes the next value in turn. For example, ("Holds %s entries, room for %s", {"7",
// "5"}) gives "Holds 7 entries, room for 5". Once the values run out, any further "%s" is copied
// as it stands, and extra values are dropped.
std::string kit_line(const char* format, std::initializer_list<std::string> values) {
    std::string line;
    const std::string* value = values.begin();
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == 's' && value != values.end()) {
            line += *value++;
            // Steps over the 's' as well, so that the loop's own increment moves past the whole
            // "%s".
            ++c;
        } else {
            line += *c;
        }
    }
    return line;
}

const char* table_error_text(int number) {
    // Checked first, so a key expression text for a number wins over an entry of the same number
    // below.
    if (const char* text = key_expression_error_text(number)) return text;
    for (const ErrorText& e : error_texts)
        if (e.number == number) return e.text;
    // Returned for any number that neither list knows.
    return "Table Kit Error";
}
