/*
 * Maps a kit error number to the title its error page shows, and shows that page. The page clears
 * a saved screen, then writes the number, title and detail lines at column 10. It waits for one
 * key and puts the saved screen back. Key-expression numbers are looked up before the kit's own
 * table. Out-of-memory and allocation errors end the program once the page has been answered.
 */
#include "platform/tables/error_page.h"

#include <cstdio>

#include "platform/tables/key_expression.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/tables/table_errors.h"

namespace {

// Pairs a kit error number with its page title; table_error_text searches these pairs in order.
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

constexpr int page_col = 10;
constexpr std::uint8_t page_attr = 7;

// Writes without allocating: the page also reports that memory ran out.
void put_text(int row, int col, const char* text) {
    for (; *text; ++text) screen_put(row, col++, static_cast<unsigned char>(*text), page_attr);
}

void clear_screen() {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) screen_put(r, c, ' ', page_attr);
}

}  // namespace

// key_expression_error_text gives null for numbers it does not know, so those fall through to the
// kit's table and then to the general text.
const char* table_error_text(int number) {
    if (const char* text = key_expression_error_text(number)) return text;
    for (const ErrorText& e : error_texts)
        if (e.number == number) return e.text;
    return "Table Kit Error";
}

void table_error_page(const TableError& error) {
    // Copied before the page is drawn, so it can be put back once the key is read.
    const Screen saved = screen();
    clear_screen();
    char number[32];
    // %7d pads to seven columns, e.g. 120 gives "Error Number:    120".
    std::snprintf(number, sizeof number, "Error Number:%7d", error.number);
    put_text(1, page_col, number);
    put_text(3, page_col, error.text.c_str());
    // Detail lines start right under the title on row 3, and the prompt leaves one blank row after
    // them: two details fill rows 4 and 5, row ends at 6, and the prompt lands on row 7.
    int row = 4;
    for (const std::string& line : error.details) put_text(row++, page_col, line.c_str());
    put_text(row + 1, page_col, "Press a key ...");
    // Keys typed before the page appeared (the key that cut the victory melody
    // short, say) are no answer to it: the page waits until it has been seen.
    machine().drop_keys();
    machine().show_screen();
    machine().take_key();
    // The generation keeps counting up, so a renderer that skips unchanged
    // frames still draws the screen that comes back.
    std::uint64_t generation = screen().generation;
    screen() = saved;
    screen().generation = generation;
    screen_touch();
    machine().show_screen();
    if (error.number == table_error::out_of_memory || error.number == table_error::allocation_error)
        program_exit(1);
}
