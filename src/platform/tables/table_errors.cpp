#include "platform/tables/table_errors.h"

#include "platform/tables/key_expression.h"

namespace {

struct ErrorText {
    int number;
    const char* text;
};

constexpr ErrorText error_texts[] = {
    {table_error::opening_file, "Opening File"},
    {table_error::reading_file, "Reading from File"},
    {table_error::writing_file, "Writing to File"},
    {table_error::not_a_database, "File is not a Database:"},
    {table_error::record_too_large, "Record Length is Too Large"},
    {table_error::not_an_index, "File is not an Index File"},
    {table_error::missing_key, "Index File is Missing a Key"},
    {table_error::no_such_record, "Index File Record does not Exist"},
    {table_error::key_not_unique, "Key is not Unique"},
    {table_error::logical_key, "Key Evaluates to Logical Result"},
    {table_error::key_changed, "Key Length or Type has Changed"},
    {table_error::seek_without_index, "Seek on Database with no Index File"},
    {table_error::out_of_memory, "Out of Memory"},
    {table_error::allocation_error, "Memory Allocation Error"},
    {table_error::ambiguous_name, "File Name Matches Several Files"},
    {table_error::unusable_journal, "Journal File cannot be Used"},
    {table_error::bad_field_spec, "Field Description is not Valid"},
    {table_error::uncounted_records, "File Holds Records beyond its Count"},
    {table_error::field_overflow, "Value does not Fit the Field"},
    {table_error::no_table_selected, "No Database is Selected"},
    {table_error::bad_handle, "Handle does not Name an Open File"},
};
}  // namespace

const char* table_error_text(int number) {
    if (const char* text = key_expression_error_text(number)) return text;
    for (const ErrorText& e : error_texts)
        if (e.number == number) return e.text;
    return "Table Kit Error";
}
