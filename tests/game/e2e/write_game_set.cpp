// Writes the tests' small game set (three questions a category, "ABCD"[(c + n) % 4]
// right for question n of category c) with two champions, for the game played in tmux.
// With --russian the set is in code page 866 and its texts are Russian:
// "Вопрос c.n строка 1", answers "Ответ c.nA" to "Ответ c.nD", Russian labels and title;
// with --turkish in 857 and Turkish ("Soru c.n satır 1", "Cevap c.nA").
// With --page N its texts stay as they are and its tables name code page N.
// Usage: write_game_set DIRECTORY BASE [--russian | --turkish | --page N]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "game_fixture.h"
#include "platform/code_pages.h"
#include "platform/utf8.h"

namespace {

// UTF-8 text as the bytes of a code page that holds every character of it.
std::string in_page(int page, std::string_view text) {
    std::string bytes;
    char32_t ch = 0;
    for (std::size_t pos = 0; utf8::next(text, pos, ch);) {
        auto byte = code_page_byte(page, ch);
        if (!byte) throw std::runtime_error("code page " + std::to_string(code_page(page).number) + " lacks a character of " + std::string(text));
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

// A set in one language: its code page, labels, name and title, and the
// words of its questions ("Вопрос 1.2 строка 1", "Ответ 1.2A").
struct SetLanguage {
    std::string_view option;
    int code_page;
    const char* labels[6];
    const char* game_name;
    const char* title;
    const char* question;
    const char* line;
    const char* answer;
};

constexpr SetLanguage set_languages[] = {
    {"--russian", 866, {"ИСТОРИЯ", "НАУКА", "СПОРТ", "ИСКУССТВО", "ПРИРОДА", "МУЗЫКА"}, "ЗНАТОКИ",
     "Викторина знатоков", "Вопрос", "строка", "Ответ"},
    {"--turkish", 857, {"TARİH", "BİLİM", "SPOR", "SANAT", "DOĞA", "MÜZİK"}, "BİLGİN", "Bilgi yarışması",
     "Soru", "satır", "Cevap"},
};

void make_in_language(GameFiles& files, const SetLanguage& language) {
    const int page = *code_page_of_number(language.code_page);
    files.language_driver = code_page(page).driver;
    for (int c = 0; c < 6; ++c) files.labels[c] = in_page(page, language.labels[c]);
    files.game_name = in_page(page, language.game_name);
    files.title = in_page(page, language.title);
    for (int c = 1; c <= 6; ++c)
        for (int n = 1; n <= 3; ++n) {
            FixtureQuestion& q = files.questions[c - 1][static_cast<std::size_t>(n - 1)];
            const std::string id = std::to_string(c) + "." + std::to_string(n);
            for (int line = 0; line < 3; ++line)
                q.lines[line] = in_page(page, std::string(language.question) + " " + id + " " + language.line + " " +
                                                  std::to_string(line + 1));
            for (int a = 0; a < 4; ++a)
                q.answers[a] = in_page(page, std::string(language.answer) + " " + id + "ABCD"[a]);
        }
}

}  // namespace

int main(int argc, char** argv) {
    const SetLanguage* language = nullptr;
    for (const SetLanguage& l : set_languages)
        if (argc == 4 && argv[3] == l.option) language = &l;
    const auto page = argc == 5 && std::string(argv[3]) == "--page" ? code_page_of_number(std::atoi(argv[4])) : std::nullopt;
    if (argc != 3 && !language && !page) {
        std::fprintf(stderr, "usage: %s DIRECTORY BASE [--russian | --turkish | --page N]\n", argv[0]);
        return 2;
    }
    try {
        GameFiles files;
        files.champions = {{"ANN   ", 300, 5, 2}, {"ZED   ", 50, 1, 3}};
        if (language) make_in_language(files, *language);
        if (page) files.language_driver = code_page(*page).driver;
        write_game_files(argv[1], argv[2], files);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
