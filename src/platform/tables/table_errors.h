// The table kit's error numbers. The first group is the classic set the error
// page names; the second group are failures this build adds.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/texts.h"

namespace table_error {
constexpr int opening_file = 120;
constexpr int reading_file = 140;
constexpr int writing_file = 160;
constexpr int not_a_database = 200;
constexpr int record_too_large = 260;
constexpr int not_an_index = 320;
constexpr int missing_key = 330;
constexpr int no_such_record = 335;
constexpr int key_not_unique = 340;
constexpr int logical_key = 350;
constexpr int key_changed = 360;
constexpr int seek_without_index = 380;
constexpr int out_of_memory = 900;
constexpr int allocation_error = 920;

constexpr int ambiguous_name = 150;     // a name that matches several files differing only in case
constexpr int unusable_journal = 170;   // what lies at a set's journal name cannot be used as its journal
constexpr int bad_field_spec = 210;     // create_table: a field that no table can hold
constexpr int uncounted_records = 230;  // writing to a table whose file holds records its header does not count
constexpr int field_overflow = 270;     // replace_field: the number is too wide for its field
constexpr int no_table_selected = 400;  // an operation on the selected table with none selected
constexpr int bad_handle = 410;         // a table, index or field handle that names nothing open
}  // namespace table_error

// The kit's lines with values inside them, as formats whose %s take the
// values in turn: the kit writes them filled in (kit_line), and the error page
// finds a line's format among them to draw it in the players' language with
// the same values.
namespace kit_lines {
// TRANSLATORS: a line under an error page's title, at most 70 columns with the number (10 digits).
inline constexpr const char* larger_than = N_("Larger than %s bytes");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the number (up to 3 digits).
inline constexpr const char* deeper_than = N_("Lies deeper than %s blocks");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the two numbers (5 digits each).
inline constexpr const char* too_many_entries = N_("Holds %s entries, room for %s");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the number (up to 3 digits).
inline constexpr const char* no_width = N_("Field %s has width 0");
// TRANSLATORS: a line under an error page's title, at most 70 columns; %s is a letter.
inline constexpr const char* field_type = N_("Field type %s is not supported");

// The store's lines. A name is a file of the set's, 12 characters (43 at most
// when it is none); a size or place in bytes runs to 10 digits in a set's
// files (to 20 in a damaged log or journal); a line past the page's width
// wraps onto the next row.
// TRANSLATORS: a line under an error page's title; %s is the log's path, which may take further rows.
inline constexpr const char* not_beside_log = N_("Not beside the log %s");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the two numbers (10 digits each).
inline constexpr const char* names_files = N_("Names %s files; the set has %s");
// TRANSLATORS: a line under an error page's title, at most 70 columns with a 10-character name.
inline constexpr const char* names_stranger = N_("Names %s, which is not a file of the set");
// TRANSLATORS: a line under an error page's title, at most 70 columns with a 10-character name.
inline constexpr const char* names_twice = N_("Names %s twice");
// TRANSLATORS: a line under an error page's title, at most 70 columns with a 10-character name.
inline constexpr const char* impossible_size = N_("Gives %s a size no table or index can have");
// TRANSLATORS: a line under an error page's title, two rows of 70 columns with the name and numbers (10 characters each).
inline constexpr const char* size_past = N_("Gives %s a size of %s bytes; a table or index holds at most %s");
// TRANSLATORS: a line under an error page's title, two rows of 70 columns with the name and numbers (10 characters each).
inline constexpr const char* region_of_new_file = N_("Gives %s %s bytes at %s: a file the change made");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the name and numbers (10 characters each).
inline constexpr const char* empty_region = N_("Gives %s %s bytes at %s: an empty region");
// TRANSLATORS: a line under an error page's title, two rows of 70 columns with the name and numbers (10 characters each).
inline constexpr const char* region_before = N_("Gives %s %s bytes at %s: a region before the end of the one before");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the name and numbers (10 characters each).
inline constexpr const char* region_past_size = N_("Gives %s %s bytes at %s: past the file's size");
// TRANSLATORS: a line under an error page's title, two rows of 70 columns with the name and numbers (10 characters each).
inline constexpr const char* region_outside = N_("Gives %s %s bytes at %s, which lie outside what it holds after the change");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the two numbers (10 digits each).
inline constexpr const char* intent_past = N_("Its intent is %s bytes; a change carries at most %s");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the two numbers (10 digits each).
inline constexpr const char* journal_past = N_("Is %s bytes; a journal of this set holds at most %s");
// TRANSLATORS: a line under an error page's title, two rows of 70 columns with the two numbers (10 digits each).
inline constexpr const char* log_hole = N_("Is %s bytes with nothing stored from byte %s; a log is written whole");
// TRANSLATORS: a line under an error page's title, two rows of 70 columns with the two numbers (10 digits each).
inline constexpr const char* journal_hole = N_("Is %s bytes with nothing stored from byte %s; a journal is written whole");
// TRANSLATORS: a line under an error page's title, at most 70 columns with the number (10 digits).
inline constexpr const char* hard_links = N_("Has %s names (hard links): it is never written through");

inline constexpr const char* all[] = {larger_than,     deeper_than,        too_many_entries, no_width,
                                      field_type,      not_beside_log,     names_files,      names_stranger,
                                      names_twice,     impossible_size,    size_past,        region_of_new_file,
                                      empty_region,    region_before,      region_past_size, region_outside,
                                      intent_past,     journal_past,       log_hole,         journal_hole,
                                      hard_links};
}  // namespace kit_lines

// A line of kit_lines with each %s filled in turn by values.
std::string kit_line(const char* format, std::initializer_list<std::string> values);

// The text the error page shows for an error number ("Opening File" for 120),
// the index key expression's numbers among them; a general text for a number
// the kit does not know.
const char* table_error_text(int number);
