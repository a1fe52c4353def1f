#include "data/required_field.h"

#include "platform/machine.h"

FieldRef required_field(const std::string& table_name, const char* field) {
    FieldRef ref = field_ref(field);
    if (ref >= 0) return ref;
    report_table_error({missing_field_error, "Field is Missing from Table", {table_name, std::string("Field: ") + field}});
    program_exit(1);
}
