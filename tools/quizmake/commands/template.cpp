/*
 * Writes a starter question file for quizmake import, its format chosen by the ending of its name.
 * template_rows gives the same header and one example for each category to every format. A CSV is
 * built line by line here, while xlsx and ods go to the workbook writers under the sheet name
 * "Questions". write_template refuses an unknown ending as a usage error and writes the bytes
 * through write_new_file.
 */
#include "commands/template.h"

#include "base/messages.h"
#include "commands/command_line.h"
#include "formats/csv.h"
#include "formats/files.h"
#include "formats/workbook.h"

namespace {
enum class TemplateKind { none, csv, xlsx, ods };

// The ending after the last dot is compared in lower case: "Q.XLSX" is xlsx, while "notes" or
// "a.tar" is none.
TemplateKind kind_of(const std::string& file) {
    std::size_t dot = file.rfind('.');
    std::string ending = dot == std::string::npos ? "" : file.substr(dot + 1);
    for (char& c : ending) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return ending == "csv" ? TemplateKind::csv : ending == "xlsx" ? TemplateKind::xlsx : ending == "ods" ? TemplateKind::ods : TemplateKind::none;
}

bool template_bytes(TemplateKind kind, std::string& bytes, std::string& reason) {
    const std::vector<std::vector<std::string>> rows = template_rows();
    if (kind == TemplateKind::xlsx) return xlsx_workbook(rows, "Questions", bytes, reason);
    if (kind == TemplateKind::ods) return ods_workbook(rows, "Questions", bytes, reason);
    bytes.clear();
    for (const std::vector<std::string>& row : rows) bytes += csv_line(row);
    return true;
}

// An argument of more than one character that starts with '-' is refused as an option, so a lone
// "-" passes as a file name. With more than one argument, the second is named.
int run_template(const std::vector<std::string>& args, std::ostream&) {
    for (const std::string& a : args) {
        if (a.size() > 1 && a[0] == '-') {
            tell("unknown option " + a + " (see --help)");
            return usage_error;
        }
    }
    if (args.size() != 1) {
        tell(args.empty() ? "FILE is missing (see --help)" : "unexpected argument " + args[1] + " (see --help)");
        return usage_error;
    }
    return write_template(args[0]);
}
}  // namespace

// The columns follow the header: the category from 1 to 6, the question, four answers and the
// letter of the correct one.
std::vector<std::vector<std::string>> template_rows() {
    return {
        {"category", "question", "a", "b", "c", "d", "correct"},
        {"1", "Which planet is known as the Red Planet?", "Mars", "Venus", "Jupiter", "Saturn", "A"},
        {"2", "How many sides does a hexagon have?", "5", "6", "7", "8", "B"},
        {"3", "Who wrote the play Romeo and Juliet?", "Charles Dickens", "Jane Austen", "William Shakespeare", "Mark Twain", "C"},
        {"4", "What is the largest ocean on Earth?", "Atlantic", "Indian", "Arctic", "Pacific", "D"},
        {"5", "Which of these words is a verb?", "Table", "Run", "Blue", "Soft", "B"},
        {"6", "Which gas do plants take in from the air to make their food?", "Oxygen", "Carbon dioxide", "Nitrogen", "Helium", "B"},
    };
}

int write_template(const std::string& file) {
    TemplateKind kind = kind_of(file);
    if (kind == TemplateKind::none) {
        tell(file + ": the name must end in .csv, .xlsx or .ods, which says what to write");
        return usage_error;
    }
    std::string bytes, reason;
    if (!template_bytes(kind, bytes, reason) || !write_new_file(file, bytes, reason)) {
        tell(file + ": " + reason);
        return 1;
    }
    tell(file + ": the header row and an example question for each category 1 to 6 written; put your questions in their place");
    return 0;
}

Command template_command() {
    return {"usage: quizmake template FILE\n"
            "\n"
            "Writes FILE for you to fill in with questions and bring in with\n"
            "quizmake import: the header row (category, question, a, b, c, d,\n"
            "correct) and one example question for each category 1 to 6. The end\n"
            "of its name says what it is: FILE.xlsx a workbook for Excel and the\n"
            "like, FILE.ods one for LibreOffice, FILE.csv CSV (UTF-8). FILE is\n"
            "made new: a file already there is never replaced.\n",
            run_template};
}
