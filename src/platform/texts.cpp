#include "platform/texts.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/code_pages.h"
#include "platform/utf8.h"

namespace {

// Looked up by the English alone, without making a key: the error page that
// says memory ran out looks its words up too.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Texts = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

struct Language {
    std::string code;  // empty: English
    int page = cp437_page;
    Texts texts;  // keyed as the catalog keys them, in the page's bytes
    Catalog catalog;  // for its plural forms
    bool recording = false;
    std::vector<std::string> looked_up;
};

Language& language() {
    static Language the_language;
    return the_language;
}

const char* looked_up(const char* text) {
    Language& lang = language();
    if (lang.recording) lang.looked_up.emplace_back(text);
    return text;
}

// UTF-8 as the page's bytes; false at the first character the page lacks.
bool to_page(std::string_view text, int page, std::string& out, std::string* missing) {
    std::size_t pos = 0;
    char32_t ch = 0;
    while (pos < text.size()) {
        if (text[pos] == '\0') {  // between plural forms
            out += text[pos++];
            continue;
        }
        std::size_t start = pos;
        utf8::next(text, pos, ch);  // the catalog has checked its UTF-8
        const auto byte = ch < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(ch)) : code_page_byte(page, ch);
        if (!byte) {
            if (missing) *missing = std::string(text.substr(start, pos - start));
            return false;
        }
        out += static_cast<char>(*byte);
    }
    return true;
}

// The form-th of a plural's forms (each ends in a NUL), nullptr when it has fewer or that one is empty.
const char* nth_form(const std::string& forms, std::size_t form) {
    std::size_t start = 0;
    for (; form > 0; --form) {
        start = forms.find('\0', start);
        if (start == std::string::npos) return nullptr;
        ++start;
    }
    return start < forms.size() && forms[start] != '\0' ? forms.c_str() + start : nullptr;
}

// The conversions of a printf format in order ("%6d of %s" -> "ds").
std::string conversions(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        ++i;
        while (i < text.size() && std::string_view("-+ #0123456789.lhzjt").find(text[i]) != std::string_view::npos) ++i;
        if (i < text.size() && text[i] != '%') out += text[i] == 'i' ? 'd' : text[i];
    }
    return out;
}

// A translation whose forms each take the English's values in the same order:
// a text drawn through printf takes what the English would have.
bool same_values(std::string_view key, std::string_view translation) {
    const std::size_t context_end = key.find('\x04');
    const std::string english = conversions(context_end == std::string_view::npos ? key : key.substr(context_end + 1));
    for (std::size_t start = 0; start <= translation.size();) {
        const std::size_t end = std::min(translation.find('\0', start), translation.size());
        if (conversions(translation.substr(start, end - start)) != english) return false;
        start = end + 1;
    }
    return true;
}

// The translation kept under the key, else the English.
const char* translated(std::string_view key, const char* english) {
    const Language& lang = language();
    if (!lang.code.empty()) {
        auto it = lang.texts.find(key);
        if (it != lang.texts.end() && !it->second.empty()) return looked_up(it->second.c_str());
    }
    return looked_up(english);
}

}  // namespace

const char* tr(const char* english) { return translated(english, english); }

const char* trc(const char* context, const char* english) { return translated(catalog_key(context, english), english); }

const char* trn(const char* english, const char* english_plural, unsigned long n) {
    const Language& lang = language();
    if (!lang.code.empty()) {
        auto it = lang.texts.find(std::string_view(english));
        if (it != lang.texts.end())
            if (const char* form = nth_form(it->second, lang.catalog.plural_form(n))) return looked_up(form);
    }
    return looked_up(n == 1 ? english : english_plural);  // English's own rule, as gettext falls back
}

bool use_catalog(const Catalog& catalog, const std::string& code, int page, std::string* missing) {
    Texts texts;
    for (const auto& [key, translation] : catalog.entries()) {
        if (!same_values(key, translation)) continue;  // English for it: msgfmt --check would have refused it
        std::string bytes;
        if (!to_page(translation, page, bytes, missing)) return false;
        texts.emplace(key, std::move(bytes));
    }
    Language& lang = language();
    lang.code = code;
    lang.page = page;
    lang.texts = std::move(texts);
    lang.catalog = catalog;
    return true;
}

void use_english() {
    Language& lang = language();
    lang.code.clear();
    lang.page = cp437_page;
    lang.texts.clear();
    lang.catalog = Catalog();
}

const std::string& texts_language() { return language().code; }
int texts_page() { return language().page; }

void record_texts_looked_up(bool on) {
    language().recording = on;
    language().looked_up.clear();
}

std::vector<std::string> take_texts_looked_up() { return std::exchange(language().looked_up, {}); }
