// Plays the start of a game on the scripted machine and saves pictures of the
// title screen and of a turn in progress, made from the program's own screen.
//   quiz_screenshots GAME_DIR BASE OUT_DIR
//       title.svg and turn.svg, two players named Ada and Ben
//   quiz_screenshots GAME_DIR BASE OUT_DIR TURN.svg PLAYER...
//       the turn alone, as TURN.svg, one to four players named in UTF-8 and
//       typed in the set's code page
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_pages.h"
#include "platform/screen/screen.h"
#include "platform/scripted_machine.h"
#include "platform/utf8.h"
#include "startup/program_entry.h"
#include "svg_screen.h"

namespace fs = std::filesystem;

namespace {
constexpr std::int64_t second = 1'000'000;
constexpr int dbf_language_driver_offset = 29;

struct Done {};

void save(const fs::path& file) {
    std::ofstream(file) << screen_svg();
    std::printf("wrote %s\n", file.c_str());
}

// Watches the screen every tenth of a second; once the answer prompt has been
// up for a few seconds, saves the turn and stops the program.
void watch_turn(ScriptedMachine& m, const fs::path& file, std::int64_t t, std::int64_t& prompt_seen) {
    m.at(t, [&m, file, t, &prompt_seen] {
        if (prompt_seen < 0 && screen_row_text(2).find("select answer") != std::string::npos) prompt_seen = t;
        if (prompt_seen >= 0 && t - prompt_seen >= 7 * second) {
            save(file);
            throw Done{};
        }
        watch_turn(m, file, t + second / 10, prompt_seen);
    });
}

// The page the set's text is in, as its settings table's header names it.
int set_code_page(const fs::path& cfg) {
    std::ifstream in(cfg, std::ios::binary);
    in.seekg(dbf_language_driver_offset);
    char driver = 0;
    in.get(driver);
    return code_page_of_driver(static_cast<std::uint8_t>(driver)).value_or(cp437_page);
}

// A name as the player types it: each character the byte of the set's page
// that holds it. Nothing when the page lacks one.
std::optional<std::string> typed_in_page(const std::string& name, int page) {
    std::string typed;
    char32_t ch = 0;
    for (std::size_t at = 0; at < name.size();) {
        std::optional<std::uint8_t> byte = utf8::next(name, at, ch) ? code_page_byte(page, ch) : std::nullopt;
        if (!byte) return std::nullopt;
        typed += static_cast<char>(*byte);
    }
    return typed;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && (argc < 6 || argc > 9)) {
        std::fprintf(stderr, "usage: quiz_screenshots GAME_DIR BASE OUT_DIR [TURN.svg PLAYER...]\n");
        return 2;
    }
    fs::path work = fs::temp_directory_path() / "quiz_screenshots";
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& f : fs::directory_iterator(argv[1])) fs::copy_file(f.path(), work / f.path().filename());
    fs::path out = argv[3];
    fs::create_directories(out);

    const bool turn_alone = argc > 4;
    std::vector<std::string> players = {"Ada", "Ben"};
    if (turn_alone) players.assign(argv + 5, argv + argc);
    const int page = set_code_page(work / (std::string(argv[2]) + ".CFG"));

    ScriptedMachine m;
    if (!turn_alone) m.at(7 * second, [&] { save(out / "title.svg"); });
    m.keys(std::to_string(players.size()) + "\r");
    for (const std::string& name : players) {
        std::optional<std::string> typed = typed_in_page(name, page);
        if (!typed) {
            std::fprintf(stderr, "the set's code page %d cannot show the name %s\n", code_page(page).number, name.c_str());
            return 2;
        }
        m.keys(*typed + "\r");
    }
    m.keys("y\r" " ");
    m.key_after(second * 9 / 10, ' ');  // stops the spinner
    std::int64_t prompt_seen = -1;
    watch_turn(m, out / (turn_alone ? argv[4] : "turn.svg"), 12 * second, prompt_seen);

    std::string base = (work / argv[2]).string();
    std::vector<char*> args = {argv[0], base.data(), nullptr};
    try {
        program_entry_from(2, args.data(), (work / "quizwheel").string());
    } catch (const Done&) {
        fs::remove_all(work);
        return 0;
    } catch (const ProgramExit& e) {
        std::fprintf(stderr, "the game ended early with status %d\n", e.status);
    }
    return 1;
}
