// Open Trivia DB downloads: its "results" array, each text encoded as the
// download asked (HTML entities by default, base64, or URL encoding), the
// encoding told from the file itself.
#include <cmath>
#include <cstdint>

#include "formats/html_entities.h"
#include "formats/json.h"
#include "formats/page_text.h"
#include "formats/sources.h"

namespace {
constexpr int max_response_code = 999;

enum class TriviaEncoding { entities, base64, url };

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// False when the text is not base64 in whole groups of four.
bool from_base64(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            if (i + 2 < text.size() || (i + 1 == text.size() - 1 && text[i + 1] != '=')) return false;
            break;
        }
        int d = base64_digit(text[i]);
        if (d < 0) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(d);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// %XX as its byte; '+' a blank, as the legacy URL encoding writes one.
std::string from_url(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// A URL-encoded text holds nothing but the characters that encoding leaves as they are.
bool url_encoded(std::string_view text) {
    for (char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!plain && c != '-' && c != '_' && c != '.' && c != '~' && c != '%' && c != '+') return false;
    }
    return true;
}

// How the download's texts are encoded: base64 when a result's type is
// "multiple" or "boolean" in base64; URL encoding when every question is
// written in the characters it keeps and one holds a %XX; else entities.
TriviaEncoding encoding_of(const JsonValue& results) {
    bool every_url = true, any_escape = false;
    for (const JsonValue& item : results.items) {
        const JsonValue* type = item.find("type");
        std::string decoded;
        if (type && type->kind == JsonValue::string && from_base64(type->text, decoded) && (decoded == "multiple" || decoded == "boolean")) {
            return TriviaEncoding::base64;
        }
        const JsonValue* question = item.find("question");
        if (!question || question->kind != JsonValue::string) continue;
        every_url = every_url && url_encoded(question->text);
        any_escape = any_escape || question->text.find('%') != std::string::npos;
    }
    return every_url && any_escape ? TriviaEncoding::url : TriviaEncoding::entities;
}

// One result's reading, with its number in the download for every problem and note.
struct TriviaItem {
    const std::string& file;
    int number;
    TriviaEncoding encoding;
    std::vector<Problem>& problems;

    // The text of a string value, decoded; false after a problem when it is no text.
    bool text(const JsonValue* v, const char* what, std::string& out) const {
        if (!v || v->kind != JsonValue::string) return fail(std::string("its ") + what + " is not a text");
        out = v->text;
        if (encoding == TriviaEncoding::entities) out = decode_html_entities(out);
        else if (encoding == TriviaEncoding::url) out = from_url(out);
        else if (!from_base64(v->text, out)) return fail(std::string("its ") + what + " is not base64 as the rest of the download");
        if (utf8_length(out) != out.size()) return fail(std::string("its ") + what + " is not UTF-8 once decoded");
        return true;
    }

    bool fail(std::string why) const {
        problems.push_back({file, number, std::move(why), "question"});
        return false;
    }
};

void read_trivia_item(const TriviaItem& at, const JsonValue& item, std::vector<SourceQuestion>& out, std::vector<Problem>& notes) {
    if (item.kind != JsonValue::object) return static_cast<void>(at.fail("a result that is not an object"));
    std::string type;
    const JsonValue* type_value = item.find("type");
    if (type_value && !at.text(type_value, "type", type)) return;
    if (type != "multiple") {
        std::string kind = type == "boolean" ? "true/false" : "not multiple-choice";
        return notes.push_back({at.file, at.number, "question skipped: " + kind, "question"});
    }
    const JsonValue* wrong = item.find("incorrect_answers");
    if (!wrong || wrong->kind != JsonValue::array || wrong->items.size() != 3) {
        return static_cast<void>(at.fail("a multiple-choice result needs question, correct_answer and three incorrect_answers"));
    }
    SourceQuestion q{at.file, at.number, {}, {}, true, "question"};
    const JsonValue* category = item.find("category");
    if (category && !at.text(category, "category", q.category)) return;
    if (!at.text(item.find("question"), "question", q.text.question) || !at.text(item.find("correct_answer"), "correct_answer", q.text.answers[0])) return;
    for (int i = 0; i < 3; ++i) {
        if (!at.text(&wrong->items[i], "incorrect answer", q.text.answers[i + 1])) return;
    }
    q.text.correct = std::string(1, 'A');  // the right answer is answers[0]
    out.push_back(std::move(q));
}

// False after a problem when the download says it failed.
bool download_succeeded(const std::string& file, const JsonValue& root, std::vector<Problem>& problems) {
    const JsonValue* code = root.find("response_code");
    if (!code || code->kind != JsonValue::number) return true;
    // Open Trivia DB answers 0 for success and small numbers for its failures.
    if (!(code->value >= 0 && code->value <= max_response_code && code->value == std::floor(code->value))) {
        problems.push_back({file, code->line, "response_code " + code->text + " is not a whole number from 0 to " + std::to_string(max_response_code)});
        return false;
    }
    if (code->value != 0) {
        problems.push_back({file, code->line, "the download failed (response_code " + code->text + ")"});
        return false;
    }
    return true;
}
}  // namespace

void read_trivia_json(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                      std::vector<Problem>& problems, std::vector<Problem>& notes) {
    JsonValue root;
    JsonError error;
    if (!parse_json(content, root, error)) {
        problems.push_back({file, error.line, "bad JSON: " + error.text});
        return;
    }
    if (!download_succeeded(file, root, problems)) return;
    const JsonValue* results = root.kind == JsonValue::array ? &root : root.find("results");
    if (!results || results->kind != JsonValue::array) {
        problems.push_back({file, root.line, "no \"results\" array: not an Open Trivia DB download"});
        return;
    }
    TriviaEncoding encoding = encoding_of(*results);
    for (std::size_t i = 0; i < results->items.size(); ++i) {
        read_trivia_item({file, static_cast<int>(i + 1), encoding, problems}, results->items[i], out, notes);
    }
}
