#include "data/required_field.h"

#include "platform/tables/file_names.h"
#include "platform/machine.h"

FieldRef required_field(const std::string& table_name, const char* field) {
    FieldRef ref = field_ref(field);
    if (ref >= 0) return ref;
    // The table is named as the kit names it on its own pages.
    report_table_error({missing_field_error, "Field is Missing from Table",
                        {table_file_name(table_name, ".DBF"), std::string("Field: ") + field}});
    program_exit(1);
}
