#include "formats/languages.h"

#include <algorithm>

#include "formats/page_text.h"
#include "platform/code_pages.h"
#include "platform/utf8.h"

namespace {
struct Language {
    const char* name;
    int page_number;      // the code page that holds its letters
    const char* letters;  // its small letters beyond ASCII; their capitals count too
};
// The languages whose letters beyond ASCII a set's page may lack, with the
// page that holds them all: for the Western languages the Western European
// page, which holds every letter code page 437 does and their capitals.
constexpr Language languages[] = {
    {"Polish", 852, "ąćęłńóśźż"},
    {"Czech", 852, "áčďéěíňóřšťúůýž"},
    {"Slovak", 852, "áäčďéíĺľňóôŕšťúýž"},
    {"Hungarian", 852, "áéíóöőúüű"},
    {"Slovenian", 852, "čšž"},
    {"Croatian", 852, "čćđšž"},
    {"Romanian", 852, "ăâîșțşţ"},
    {"Russian", 866, "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
    {"Bulgarian", 866, "абвгдежзийклмнопрстуфхцчшщъьюя"},
    {"Greek", 737, "αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋ"},
    {"Turkish", 857, "âçğıîöşûü"},
    {"Danish", 865, "æøå"},
    {"Norwegian", 865, "æøå"},
    {"Icelandic", 861, "áæéíóöúýðþ"},
    {"Portuguese", 850, "àáâãçéêíóôõú"},
    {"Spanish", 850, "áéíñóúü"},
    {"French", 850, "àâæçéèêëîïôœùûüÿ"},
    {"Italian", 850, "àèéìíîòóùú"},
    {"German", 850, "äöüß"},
    {"Swedish", 850, "åäö"},
    {"Finnish", 850, "äöå"},
};

bool speaks(const Language& language, char32_t ch) {
    std::string_view letters = language.letters;
    for (std::size_t pos = 0; pos < letters.size();) {
        char32_t letter = 0;
        if (!utf8::next(letters, pos, letter)) return false;
        if (letter == ch || upper_letter(letter) == ch) return true;
    }
    return false;
}

bool speaks_all(const Language& language, const std::vector<char32_t>& letters) {
    return std::all_of(letters.begin(), letters.end(), [&](char32_t ch) { return speaks(language, ch); });
}

bool holds_all(int page, const std::vector<char32_t>& characters) {
    return std::all_of(characters.begin(), characters.end(), [page](char32_t ch) { return page_holds(page, ch); });
}

// "852 (Central European)"
std::string page_name(int page) { return std::to_string(code_page(page).number) + " (" + code_page(page).name + ")"; }

// The languages the letters are all of, in a page that holds them and every character of their texts.
std::vector<const Language*> fitting_languages(const std::vector<char32_t>& letters, const std::vector<char32_t>& texts) {
    std::vector<const Language*> fitting;
    for (const Language& l : languages) {
        if (speaks_all(l, letters) && holds_all(code_page_of_number(l.page_number).value_or(cp437_page), texts)) fitting.push_back(&l);
    }
    return fitting;
}

// The pages of the fitting languages, or without one every page that holds the texts, in page order.
std::vector<int> pages_for(const std::vector<char32_t>& texts, const std::vector<const Language*>& fitting) {
    std::vector<int> pages;
    for (int page = 0; page < code_page_count; ++page) {
        bool named = std::any_of(fitting.begin(), fitting.end(), [page](const Language* l) { return code_page(page).number == l->page_number; });
        if (fitting.empty() ? holds_all(page, texts) : named) pages.push_back(page);
    }
    return pages;
}

std::string pages_holding(const std::vector<int>& pages) {
    if (pages.size() == 1) return "code page " + page_name(pages[0]) + " holds them";
    std::string words = "code pages ";
    for (std::size_t i = 0; i < pages.size(); ++i) words += (i == 0 ? "" : i + 1 == pages.size() ? " and " : ", ") + page_name(pages[i]);
    return words + " hold them";
}

// Advice for letters some page holds each of, in texts whose every character
// (texts, the letters among them) the page advised must hold too.
PageAdvice advise_holdable(const std::vector<char32_t>& letters, const std::vector<char32_t>& texts) {
    std::vector<const Language*> fitting = fitting_languages(letters, texts);
    PageAdvice advice{"", pages_for(texts, fitting), true};
    if (advice.pages.empty()) {
        bool alone = !pages_for(letters, fitting_languages(letters, letters)).empty();
        advice.words = alone ? "no one code page holds them and the other letters of their text" : "no one code page holds all of them";
        return advice;
    }
    const std::string number = std::to_string(code_page(advice.pages[0]).number);
    if (fitting.size() == 1) advice.words = std::string(fitting[0]->name) + " needs code page " + number;
    else if (!fitting.empty() && advice.pages.size() == 1) advice.words = std::string(code_page(advice.pages[0]).name) + " letters need code page " + number;
    else advice.words = pages_holding(advice.pages);
    return advice;
}
}  // namespace

PageAdvice advise_page(const std::vector<char32_t>& lacking, const std::vector<char32_t>& with) {
    std::vector<char32_t> holdable, nowhere;
    for (char32_t ch : lacking) (some_page_holds(ch) ? holdable : nowhere).push_back(ch);
    std::vector<char32_t> texts = holdable;
    for (char32_t ch : with) {
        if (some_page_holds(ch) && std::find(texts.begin(), texts.end(), ch) == texts.end()) texts.push_back(ch);
    }
    PageAdvice advice;
    if (!holdable.empty()) advice = advise_holdable(holdable, texts);
    const std::string no_page = "no code page a set can have holds ";
    if (holdable.empty()) advice.words = no_page + (nowhere.size() == 1 ? "it" : "them");
    else if (!nowhere.empty()) advice.words += ", and " + no_page + quoted_characters(nowhere);
    return advice;
}

std::string lacking_problem(const PageConversion& conversion) {
    const int page = conversion.page;
    return quoted_characters(conversion.lacking) + " cannot be stored in this set (code page " + std::to_string(code_page(page).number) +
           ", " + code_page(page).name + "); " + advise_page(conversion.lacking, conversion.met).words;
}
