/*
 * Writes all of a set's questions as CSV: a header row, then one row per question, whose first
 * column is category_with_label and whose other columns come from question_csv_fields in the set's
 * code page. run_export sends this to standard output, or to the file that -o or --output names.
 */
#include "commands/export.h"

#include <fstream>

#include "base/messages.h"
#include "commands/command_line.h"
#include "base/text.h"
#include "formats/csv.h"
#include "questions/import_plan.h"
#include "questions/question_tables.h"

namespace {
// "5: Words": the category with its label, so that an import into a new set
// names its labels again; the number alone while the label is a new set's.
std::string category_with_label(int category, const SetLabels& labels) {
    std::string number = std::to_string(category);
    // A label still unset gives the number alone; otherwise the label, trimmed and turned into
    // UTF-8, follows the number, as in "5: Words".
    return label_unset(labels, category) ? number : number + ": " + page_to_utf8(labels.page, trim(labels.text[category - 1]));
}
}  // namespace

int export_questions(const FileSet& set, std::ostream& out) {
    std::vector<Question> questions;
    SetLabels labels;
    if (!read_labels(set, labels) || !read_questions(set, questions)) return 1;
    const int page = labels.page;
    out << csv_line({"category", "question", "a", "b", "c", "d", "correct"});
    for (const Question& q : questions) {
        std::vector<std::string> row{category_with_label(q.category, labels)};
        for (std::string& field : question_csv_fields(q, page)) row.push_back(std::move(field));
        out << csv_line(row);
    }
    // The stream's state after the flush decides the status, so a failed write anywhere gives 1.
    out.flush();
    return out ? 0 : 1;
}

namespace {
int run_export(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {"-o", "--output"}, {}, p) || !no_more(p)) return p.status;
    // When both are given, -o wins over --output.
    std::string file = p.options.count("-o") ? p.options["-o"] : p.options.count("--output") ? p.options["--output"] : "";
    if (file.empty()) return export_questions(p.set, out);
    // Binary mode keeps csv_line's line endings as written; trunc empties an existing file.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) {
        tell(file + ": cannot be written");
        return 1;
    }
    int status = export_questions(p.set, f);
    f.close();
    // close flushes what was buffered, so a write failure can show only here, after export
    // reported success.
    if (status == 0 && !f) {
        tell(file + ": cannot be written");
        return 1;
    }
    return status;
}
}  // namespace

Command export_command() {
    return {"usage: quizmake export [-o FILE] PATH/BASE\n"
            "\n"
            "Writes every question as CSV (UTF-8) with the header row\n"
            "category,question,a,b,c,d,correct, category 1 first, in record order.\n"
            "A category is written with its label (\"5: Words\") unless the label\n"
            "is still a new set's. Importing the result into a new set gives the\n"
            "same tables and labels.\n"
            "\n"
            "  -o FILE, --output FILE   write to FILE instead of standard output\n",
            run_export};
}
