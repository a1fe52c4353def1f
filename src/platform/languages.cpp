/*
 * Works out which languages the locale asks for and finds that language's catalog file.
 * locale_languages turns the environment's variables into candidate codes: add_language strips
 * each code's charset and modifier, rejects codes that are not plain, and adds the code and its
 * bare language without duplicates. read_message_catalog tries a list of folders in order, and
 * program_message_catalog builds that list from the running program's location and the install
 * prefix.
 */
#include "platform/languages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "install_dirs.h"  // generated
#include "platform/program_path.h"

namespace {

// The largest catalog accepted, 1 MiB; one byte more is read so that a larger file can be told
// apart from one exactly this size.
constexpr std::size_t largest_catalog = 1 << 20;

bool set(const char* value) { return value && *value; }

// "pl_PL.UTF-8@euro" -> "pl_PL", "pl"; a code with one part gives it alone.
void add_language(std::vector<std::string>& out, std::string code) {
    // With neither '.' nor '@' present, find gives npos and the whole code is kept.
    code = code.substr(0, code.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX" || !plain_language_code(code)) return;
    auto add = [&](const std::string& c) {
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    add(code);
    const std::size_t territory = code.find('_');
    if (territory != std::string::npos) add(code.substr(0, territory));
}

}  // namespace

std::vector<std::string> locale_languages(const char* language, const char* lc_all, const char* lc_messages,
                                          const char* lang) {
    std::vector<std::string> out;
    if (set(language)) {
        const std::string list = language;
        // Using <= makes the text after the last ':' count too. Empty pieces such as those in
        // "a::b" or a trailing ':' are dropped by add_language. "pl_PL:de" gives pl_PL, pl, de.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = std::min(list.find(':', start), list.size());
            add_language(out, list.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    // Reached only when LANGUAGE is unset or empty; once it is set, these are not consulted even
    // if none of its pieces passes.
    for (const char* locale : {lc_all, lc_messages, lang})
        if (set(locale)) {
            add_language(out, locale);
            break;
        }
    return out;
}

bool plain_language_code(const std::string& code) {
    if (code.empty() || code.size() > 32) return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@';
    });
}

std::string read_message_catalog(const std::vector<std::string>& folders, const std::string& language) {
    if (!plain_language_code(language)) return {};
    for (const std::string& folder : folders) {
        // The first folder that opens wins; a file there that is too large ends the search with
        // nothing rather than trying later folders.
        std::ifstream file(folder + "/" + language + "/LC_MESSAGES/quizwheel.mo", std::ios::binary);
        if (!file) continue;
        std::string bytes;
        bytes.resize(largest_catalog + 1);
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // gcount is what the read actually got, which is less than the buffer for any file within
        // the limit.
        bytes.resize(static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > largest_catalog) return {};  // no catalog of ours is that large
        return bytes;
    }
    return {};
}

std::vector<std::string> environment_languages() {
    return locale_languages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                            std::getenv("LANG"));
}

std::string program_message_catalog(const std::string& language, const std::string& build_tree) {
    std::vector<std::string> folders;
    const std::string executable = resolved_program_path();
    if (!executable.empty()) {
        const std::string folder = std::filesystem::path(executable).parent_path().string();
        // QUIZ_LOCALE_DIR_FROM_PROGRAM is joined to "/" as adjacent string literals.
        folders.push_back(folder + "/" QUIZ_LOCALE_DIR_FROM_PROGRAM);
        folders.push_back(folder + "/" + build_tree);
    }
    folders.emplace_back(QUIZ_LOCALE_DIR);
    return read_message_catalog(folders, language);
}
