/*
 * Reads Moodle's XML question export into SourceQuestion records. read_xml_text feeds MoodleReader
 * start, end and text events, and the reader keeps the names of the open elements in path_. The
 * depth of path_ says where it is: a question at depth 2, its answers at 3, their <text> at 4. A
 * question's start tag resets the per-question state, and its text is gathered into the buffer
 * that collecting picks. Its end tag runs finish_question, which records a category for the
 * questions that follow, keeps a valid multiple-choice question, or notes why one is skipped.
 */
#include "formats/moodle_xml.h"

#include <cstdlib>

#include "base/text.h"
#include "formats/html_entities.h"
#include "formats/multiple_choice.h"
#include "formats/sheet_rows.h"
#include "formats/xml_stream.h"

namespace {
// A text as Moodle keeps it: HTML unless its format says plain text or Markdown.
struct FormattedText {
    std::string text;
    bool html = true;
    // HTML goes through html_to_plain; plain text and Markdown are only trimmed.
    std::string plain() const { return html ? html_to_plain(text) : trim(text); }
};

struct MoodleAnswer {
    // The fraction attribute as a percentage: 100 is fully right, and anything above 0 earns part
    // of the marks.
    double fraction = 0;
    FormattedText text;
};

// The kinds Moodle names by a word, as a teacher knows them.
std::string type_name(const std::string& type) {
    // A type not in the table is named by its own word; cloze and multianswer share one name.
    static const char* const names[][2] = {{"truefalse", "true/false"}, {"shortanswer", "short answer"}, {"numerical", "numerical"},
                                           {"essay", "essay"},          {"matching", "matching"},         {"description", "description"},
                                           {"cloze", "embedded answers (cloze)"}, {"multianswer", "embedded answers (cloze)"}};
    for (const auto& n : names) {
        if (type == n[0]) return n[1];
    }
    return type.empty() ? "a question without a type" : type;
}

// A missing format attribute, passed as null, counts as HTML.
bool plain_format(const char* format) {
    std::string_view f = format ? format : "";
    return f == "plain_text" || f == "markdown";
}

class MoodleReader : public XmlHandler {
public:
    MoodleReader(const std::string& file, std::vector<SourceQuestion>& out, std::vector<Problem>& notes)
        : file_(file), out_(out), notes_(notes) {}

    bool start(std::string_view name, const char** attributes) override {
        path_.emplace_back(name);
        // Only a <question> directly under the root element starts a question.
        if (name == "question" && path_.size() == 2) {
            const char* type = xml_attribute(attributes, "type");
            type_ = type ? type : "";
            // The line of the start tag, used in every note about this question.
            question_line_ = line;
            question_ = FormattedText{};
            // category_ is left as it is, so the last category question keeps applying until
            // another one ends.
            category_path_.clear();
            answers_.clear();
        } else if (name == "questiontext" && in_question()) {
            question_.html = !plain_format(xml_attribute(attributes, "format"));
        } else if (name == "answer" && in_question() && path_.size() == 3) {
            const char* fraction = xml_attribute(attributes, "fraction");
            // A missing or non-numeric fraction reads as 0, a wrong answer. The answer's text
            // starts empty and fills from text events.
            answers_.push_back({fraction ? std::atof(fraction) : 0, {{}, !plain_format(xml_attribute(attributes, "format"))}});
        }
        return true;
    }

    bool end(std::string_view name) override {
        // Runs before the pop, while path_ still holds the question at depth 2.
        if (name == "question" && path_.size() == 2) finish_question();
        path_.pop_back();
        return true;
    }

    bool text(std::string_view text) override {
        std::string* into = collecting();
        if (!into) return true;
        // One element's text may arrive in several events, so the bound is on the gathered size.
        // It returns false with a reason at the first text that would pass it.
        if (into->size() + text.size() > max_cell_bytes) {
            // The bound shifted right by 10 gives whole KiB; for example, a bound of 32768 bytes
            // reads as 32.
            reason = "a text longer than " + std::to_string(max_cell_bytes >> 10) + " KiB";
            return false;
        }
        into->append(text);
        return true;
    }

private:
    bool in_question() const { return path_.size() >= 2 && path_[1] == "question"; }

    // The text being read: the question's, an answer's (not its feedback), or a category's path.
    std::string* collecting() {
        // Only a <text> directly inside questiontext, answer or category is gathered, so an
        // answer's <feedback><text> at depth 5 is left out.
        if (!in_question() || path_.size() != 4 || path_[3] != "text") return nullptr;
        if (path_[2] == "questiontext") return &question_.text;
        if (path_[2] == "answer" && !answers_.empty()) return &answers_.back().text.text;
        if (path_[2] == "category") return &category_path_;
        return nullptr;
    }

    void finish_question() {
        if (type_ == "category") {
            // "$course$/top/Science" names the category Science.
            std::string path = trim(category_path_);
            // Without a slash, the whole trimmed path is the name.
            category_ = trim(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
            return;
        }
        // Every type but category and multichoice is noted and dropped.
        if (type_ != "multichoice") return skip(type_name(type_));
        int right = 0, partial = 0;
        for (const MoodleAnswer& a : answers_) {
            // Answers at 0 or below count as wrong.
            if (a.fraction >= 100) ++right;
            else if (a.fraction > 0) ++partial;
        }
        // Past this check there is exactly one answer at 100 or above and three at 0 or below.
        std::string fault = multiple_choice_fault(right, partial, answers_.size());
        if (!fault.empty()) return skip(fault);
        SourceQuestion q{file_, question_line_, category_, {}, true};
        q.text.question = question_.plain();
        int next_wrong = 1;
        // The right answer takes slot 0 and the wrong ones take 1 to 3 in the file's order; the
        // check above keeps the index within 0 to 3.
        for (const MoodleAnswer& a : answers_) q.text.answers[a.fraction >= 100 ? 0 : next_wrong++] = a.text.plain();
        q.text.correct = std::string(1, 'A');  // the right answer is answers[0]
        out_.push_back(std::move(q));
    }

    void skip(const std::string& kind) { notes_.push_back({file_, question_line_, "question skipped: " + kind}); }

    // A reference: the caller's file name must outlive the reader.
    const std::string& file_;
    std::vector<SourceQuestion>& out_;
    std::vector<Problem>& notes_;
    std::vector<std::string> path_;  // the local names of the open elements, <quiz> first
    std::string type_, category_, category_path_;
    int question_line_ = 0;
    FormattedText question_;
    std::vector<MoodleAnswer> answers_;
};
}  // namespace

// Skips comments and processing instructions; a DOCTYPE or any other first markup makes it false.
// "<quiz>" and "<quiz " pass, "<quizzes>" does not.
bool is_moodle_xml(std::string_view bytes) {
    // The first element, after a byte order mark, the declaration and comments.
    std::size_t pos = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (pos < bytes.size()) {
        pos = bytes.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string_view::npos || bytes[pos] != '<') return false;
        std::string_view tag = bytes.substr(pos);
        std::string_view close = tag.substr(0, 4) == "<!--" ? "-->" : tag.substr(0, 2) == "<?" ? "?>" : "";
        if (close.empty()) return tag.substr(0, 5) == "<quiz" && (tag.size() == 5 || std::string_view(" \t\r\n>/").find(tag[5]) != std::string_view::npos);
        std::size_t end = bytes.find(close, pos);
        // An unclosed comment or declaration is not Moodle XML.
        if (end == std::string_view::npos) return false;
        pos = end + close.size();
    }
    return false;
}

void read_moodle_xml(const std::string& file, std::string_view bytes, std::vector<SourceQuestion>& out,
                     std::vector<Problem>& problems, std::vector<Problem>& notes) {
    // Questions and notes gather in local vectors and are appended only when the whole document
    // reads. A failure therefore adds just one problem and no half-read questions.
    std::vector<SourceQuestion> read;
    std::vector<Problem> noted;
    MoodleReader reader(file, read, noted);
    std::string reason;
    if (!read_xml_text(bytes, reader, reason)) {
        problems.push_back({file, 0, "Moodle XML that cannot be read: " + reason});
        return;
    }
    out.insert(out.end(), read.begin(), read.end());
    notes.insert(notes.end(), noted.begin(), noted.end());
}
