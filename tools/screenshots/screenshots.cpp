// Plays the start of a game on the scripted machine and saves pictures of the
// title screen and of a turn in progress, made from the program's own screen.
//   quiz_screenshots GAME_DIR BASE OUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/scripted_machine.h"
#include "startup/program_entry.h"
#include "svg_screen.h"

namespace fs = std::filesystem;

namespace {
constexpr std::int64_t second = 1'000'000;

struct Done {};

void save(const fs::path& file) {
    std::ofstream(file) << screen_svg();
    std::printf("wrote %s\n", file.c_str());
}

// Watches the screen every tenth of a second; once the answer prompt has been
// up for a few seconds, saves the turn and stops the program.
void watch_turn(ScriptedMachine& m, const fs::path& out, std::int64_t t, std::int64_t& prompt_seen) {
    m.at(t, [&m, out, t, &prompt_seen] {
        if (prompt_seen < 0 && screen_row_text(2).find("select answer") != std::string::npos) prompt_seen = t;
        if (prompt_seen >= 0 && t - prompt_seen >= 7 * second) {
            save(out / "turn.svg");
            throw Done{};
        }
        watch_turn(m, out, t + second / 10, prompt_seen);
    });
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quiz_screenshots GAME_DIR BASE OUT_DIR\n");
        return 2;
    }
    fs::path work = fs::temp_directory_path() / "quiz_screenshots";
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& f : fs::directory_iterator(argv[1])) fs::copy_file(f.path(), work / f.path().filename());
    fs::path out = argv[3];
    fs::create_directories(out);

    ScriptedMachine m;
    m.at(7 * second, [&] { save(out / "title.svg"); });
    m.keys("2\r" "Ada\r" "Ben\r" "y\r" " ");
    m.key_after(second * 9 / 10, ' ');  // stops the spinner
    std::int64_t prompt_seen = -1;
    watch_turn(m, out, 12 * second, prompt_seen);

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
