/*
 * Prints the settings record as the FIELD=VALUE lines that set --file reads back. It opens the
 * configuration table and goes to record 1, then writes a comment header naming the text's code
 * page. It then walks shown_fields in order, turning text fields from the table's page into UTF-8
 * and numbers into text through number_text. The question pointers are never listed, and a field
 * the table lacks stops the output with status 1.
 */
#include "commands/show.h"

#include <cmath>
#include <cstdio>

#include "base/messages.h"
#include "commands/command_line.h"
#include "data/set_code_page.h"
#include "formats/page_text.h"
#include "platform/tables/table_kit.h"
#include "set/opened_table.h"

namespace {
// A stored number as set reads it back: colours in hexadecimal, other whole
// numbers in decimal, anything else as it is (set will refuse it and say why).
std::string number_text(double v, bool colour) {
    // A whole value from 0 to 255 in a colour field prints as hexadecimal, so 30 gives "0x1E".
    // Anything else uses %.15g: 523 gives "523" and 2.5 gives "2.5".
    char text[64];
    if (colour && v >= 0 && v <= 255 && v == std::floor(v)) std::snprintf(text, sizeof text, "0x%02X", static_cast<int>(v));
    else std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// A comment marks the first field of each group in the output.
struct Line {
    const char* comment;  // printed before the field when not null
    std::string field;
};

// The order of this list is the order of the output lines; only the first field of each group
// carries a comment.
std::vector<Line> shown_fields() {
    std::vector<Line> lines;
    for (int n = 1; n <= 6; ++n) {
        lines.push_back({n == 1 ? "Category labels, at most 15 characters" : nullptr, "CAT" + std::to_string(n)});
    }
    lines.push_back({"The name on the title screen (at most 11) and the title line (47)", "NAME"});
    lines.push_back({nullptr, "TITLE"});
    lines.push_back({"Colours: PC text attributes, background * 16 + foreground (0x1E is yellow on blue)", "ATRBORDER"});
    for (const char* f : {"ATRWINDOW", "ATRBDROP", "ATRNAME"}) lines.push_back({nullptr, f});
    const char* melodies[3] = {"The correct-answer melody", "The wrong-answer melody", "The victory melody"};
    const char* stems[3] = {"C", "W", "V"};
    for (int m = 0; m < 3; ++m) {
        for (int n = 1; n <= 6; ++n) {
            std::string digit = std::to_string(n);
            lines.push_back({n == 1 ? melodies[m] : nullptr, stems[m] + std::string("SOUND") + digit});
            lines.push_back({nullptr, stems[m] + std::string("LEN") + digit});
            lines.push_back({nullptr, stems[m] + std::string("DELAY") + digit});
        }
    }
    return lines;
}
}  // namespace

int show_settings(const FileSet& set, std::ostream& out) {
    OpenedTable cfg(set.cfg_file_name);
    if (!cfg.ok()) return 1;
    const int page = table_code_page(table_language_driver());
    // Record 1 is the settings record that set writes.
    go_record(1);
    out << "# The settings of " << set.base_name << ". quizmake set --file takes them back;\n"
        << "# melody notes: frequency in hertz (0 is silent), length and pause after\n"
        << "# it in hundredths of a second.\n"
        << "# The text is in code page " << code_page_text(table_language_driver()) << "; quizmake convert changes it.\n";
    for (const Line& line : shown_fields()) {
        FieldRef ref = field_ref(line.field.c_str());
        const char* stored = ref >= 0 ? text_value(ref) : nullptr;
        if (!stored) {
            tell(set.cfg_file_name + ": has no field " + line.field);
            return 1;
        }
        if (line.comment) out << "\n# " << line.comment << "\n";
        // Text fields are recognised by name in the same way set's rules recognise them, by the
        // CAT prefix, NAME and TITLE.
        bool text = line.field.rfind("CAT", 0) == 0 || line.field == "NAME" || line.field == "TITLE";
        std::string padded = stored;  // blank-padded to the field's width
        // Trailing blanks are cut before conversion, as set cuts them, so a value shown and given
        // back stays the same.
        std::string value = text ? page_to_utf8(page, padded.substr(0, padded.find_last_not_of(' ') + 1))
                                 : number_text(numeric_value(ref), line.field.rfind("ATR", 0) == 0);
        out << line.field << "=" << value << "\n";
    }
    out.flush();
    // A failed output stream or a failed close gives status 1.
    return out && cfg.close() == 0 ? 0 : 1;
}

namespace {
// show takes the set and nothing else.
int run_show(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {}, {}, p) || !no_more(p)) return p.status;
    return show_settings(p.set, out);
}
}  // namespace

Command show_command() {
    return {"usage: quizmake show PATH/BASE\n"
            "\n"
            "Prints the labels, the name, the title, the colours and the melodies\n"
            "as the FIELD=VALUE lines that set --file reads, with comments (the code\n"
            "page of the set's text among them): save it, edit it and give it back\n"
            "to set --file. The question pointers are left out, since every game\n"
            "moves them (list shows where they stand).\n",
            run_show};
}
