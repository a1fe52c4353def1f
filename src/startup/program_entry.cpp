#include "startup/program_entry.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "data/hall_of_fame.h"
#include "data/question_tables.h"
#include "game/turn_loop.h"
#include "globals.h"
#include "machine/delay.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/window_kit.h"
#include "startup/configuration.h"
#include "startup/file_set.h"
#include "startup/game_screen.h"
#include "startup/player_setup.h"
#include "startup/title_screen.h"
#include "version.h"

namespace {
const char* const banner =
    "\nQUIZWHEEL Runtime Version " QUIZ_VERSION "\n"
    "Copyright (C) 2026 the quizwheel authors\n";

const char* const help_text =
    "Usage: quizwheel [GAME[.CFG]] [SWITCH [SWITCH]]\n"
    "Plays the quiz game whose tables are named from GAME: GAME.CFG, GAME1.DBF to\n"
    "GAME6.DBF and the hall of fame GAME.HOF with GAME.HPX and GAME.HNX. Without\n"
    "GAME the program's own name is used. A GAME with a directory part is looked\n"
    "for in that directory. When GAME.CFG is not found, the program's directory\n"
    "is tried.\n"
    "A second argument selects synchronized screen updates, a third the plain\n"
    "renderer; their text does not matter.\n";

const char* const version_text =
    "quizwheel " QUIZ_VERSION "\n"
    "Copyright (C) 2026 the quizwheel authors\n";

void print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The program's own file path as the system reports it; argv[0] when it cannot.
std::string own_program_path(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.string();
    return argv0 ? argv0 : "quizwheel";
}

// When the configuration table is not in the current directory, the game may
// have been started from elsewhere: its tables then lie beside the program.
void find_configuration(const std::string& program_path) {
    if (file_exists(cfg_file_name)) return;
    std::error_code ec;  // a failed change is found out by the second look
    std::filesystem::current_path(std::filesystem::path(program_path).parent_path(), ec);
    if (file_exists(cfg_file_name)) return;
    print("\nDOS 2.x users should start the program with the following command syntax:  ");
    print("\n      program_filename config_filename [ENTER]\n");
    program_exit(0);
}
}  // namespace

int program_entry(int argc, char** argv) { return program_entry_from(argc, argv, own_program_path(argv[0])); }

int program_entry_from(int argc, char** argv, const std::string& program_path) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        print(help_text);
        program_exit(0);
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        print(version_text);
        program_exit(0);
    }
    print(banner);

    std::string base_source = argc > 1 ? argv[1] : std::filesystem::path(program_path).filename().string();
    form_file_set(base_name_from(base_source));
    find_configuration(program_path);

    set_fixed_display_values();
    bios_output_switch = argc > 3;
    retrace_sync_switch = argc > 2;
    // The switches keep their places on the command line; on a terminal they
    // choose synchronised frames and the plain whole-row renderer.
    terminal_set_options(retrace_sync_switch, bios_output_switch);

    calibrate_delay();
    kit_screen_setup();
    load_configuration();
    show_title_screen();
    open_question_tables();
    build_game_screen();
    enter_players();
    play_game();
    end_of_game();
}
