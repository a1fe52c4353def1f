#include "commands/export.h"

#include <fstream>

#include "base/messages.h"
#include "commands/command_line.h"
#include "formats/csv.h"
#include "questions/question_tables.h"

int export_questions(const FileSet& set, std::ostream& out) {
    std::vector<Question> questions;
    int page = cp437_page;
    if (!read_set_page(set, page) || !read_questions(set, questions)) return 1;
    out << csv_line({"category", "question", "a", "b", "c", "d", "correct"});
    for (const Question& q : questions) {
        std::vector<std::string> row{std::to_string(q.category)};
        for (std::string& field : question_csv_fields(q, page)) row.push_back(std::move(field));
        out << csv_line(row);
    }
    out.flush();
    return out ? 0 : 1;
}

namespace {
int run_export(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {"-o", "--output"}, {}, p) || !no_more(p)) return p.status;
    std::string file = p.options.count("-o") ? p.options["-o"] : p.options.count("--output") ? p.options["--output"] : "";
    if (file.empty()) return export_questions(p.set, out);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) {
        tell(file + ": cannot be written");
        return 1;
    }
    int status = export_questions(p.set, f);
    f.close();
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
            "Importing the result into an empty set gives the same tables.\n"
            "\n"
            "  -o FILE, --output FILE   write to FILE instead of standard output\n",
            run_export};
}
