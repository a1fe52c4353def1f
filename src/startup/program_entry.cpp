#include "startup/program_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <system_error>

#include "game/question_rotation.h"
#include "game/end_of_game.h"
#include "game/set_hold.h"
#include "game/turn_loop.h"
#include "game/winner.h"
#include "globals.h"
#include "services/delay.h"
#include "platform/languages.h"
#include "platform/machine.h"
#include "platform/program_path.h"
#include "platform/user_files.h"
#include "startup/table_error_page.h"
#include "platform/screen/window_kit.h"
#include "platform/store/store.h"
#include "startup/configuration.h"
#include "startup/file_set.h"
#include "startup/game_code_page.h"
#include "startup/game_screen.h"
#include "startup/player_setup.h"
#include "startup/title_screen.h"
#include "install_dirs.h"  // generated
#include "version.h"       // generated

namespace {
const char* const banner =
    "\nQUIZWHEEL Runtime Version " QUIZ_VERSION "\n"
    "Copyright (C) 2026 the quizwheel authors\n";

const char* const help_text =
    "Usage: quizwheel [--] [GAME[.CFG]] [SWITCH [SWITCH]]\n"
    "   or: quizwheel --room [--port N] [--listen ADDR] [--] [GAME[.CFG]]\n"
    "   or: quizwheel --language CODE [either of the above]\n"
    "Plays the quiz game whose tables are named from GAME: GAME.CFG, GAME1.DBF to\n"
    "GAME6.DBF and the hall of fame GAME.HOF with GAME.HPX and GAME.HNX. Without\n"
    "GAME the name the program was started under is used. A GAME with a directory\n"
    "part is looked for in that directory. When GAME.CFG is not found, the\n"
    "program's directory is tried, then the player's copy of the demo game in\n"
    "$XDG_DATA_HOME/quizwheel/demo (~/.local/share/quizwheel/demo), made from the\n"
    "installed demo the first time; without GAME the demo is played there.\n"
    "A second argument selects synchronized screen updates, a third the plain\n"
    "renderer; their text does not matter. \"--\" comes before a GAME that starts\n"
    "with '-'.\n"
    "--room serves the game to the players' phones on the local network: the\n"
    "screen shows the address, a join code and its QR code, and each phone is its\n"
    "player's keyboard. It listens on port N (8080) of every IPv4 address of\n"
    "this computer (0.0.0.0), or on ADDR alone. Plain HTTP, no accounts: for a\n"
    "local network only.\n"
    "The game's own words are in the language of the locale (LANGUAGE, LC_ALL,\n"
    "LC_MESSAGES, LANG), or of --language CODE (pl, de, ru, ...), where the game\n"
    "set's code page holds every letter of that language; otherwise in English.\n";

const char* const short_usage =
    "Usage: quizwheel [--] [GAME[.CFG]] [SWITCH [SWITCH]]\n"
    "Try 'quizwheel --help' for more.\n";

// The demo's tables are DEMO.CFG and so on, wherever it is installed.
const char* const demo_base_name = "DEMO";

const char* const version_text =
    "quizwheel " QUIZ_VERSION "\n"
    "Copyright (C) 2026 the quizwheel authors\n";

// The table kit's failures show on the error page, and the set's files are
// held as the machine holds them (the browser's tabs share them).
void hold_machine_files(const std::string& lock_path, const std::function<void()>& waiting) {
    machine().hold_files(lock_path, waiting);
}
void let_go_of_machine_files() { machine().let_go_of_files(); }
void use_machine_files(const std::string& lock_path, const std::function<void()>& waiting) {
    machine().use_files(lock_path, waiting);
}

void connect_table_kits() {
    set_table_error_handler(table_error_page);
    set_table_file_hold({hold_machine_files, let_go_of_machine_files, use_machine_files});
}

void print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Four numbers from 0 to 255 between dots, as a host's IPv4 address is written.
bool valid_ipv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        if (++parts < 4 && (i >= text.size() || text[i++] != '.')) return false;
    }
    return i == text.size();
}

// --room and its options, taken off the front of the arguments. Without
// --room, nothing of them is looked at.
std::optional<RoomRequest> room_arguments(std::vector<std::string>& args) {
    if (args.empty() || args[0] != "--room") return std::nullopt;
    RoomRequest room{"0.0.0.0", 8080};
    std::size_t i = 1;
    for (; i < args.size() && (args[i] == "--port" || args[i] == "--listen"); i += 2) {
        if (i + 1 >= args.size()) program_exit(2, "quizwheel: " + args[i] + " needs a value\n" + short_usage);
        const std::string& value = args[i + 1];
        if (args[i] == "--listen") {
            room.listen = value;
            continue;
        }
        char* end = nullptr;
        const long port = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || port < 1 || port > 65535)
            program_exit(2, "quizwheel: --port takes a number from 1 to 65535, not " + value + "\n" + short_usage);
        room.port = static_cast<int>(port);
    }
    if (!valid_ipv4(room.listen))
        program_exit(2, "quizwheel: --listen takes an IPv4 address such as 0.0.0.0 or 192.168.1.20, not " +
                            room.listen + "\n" + short_usage);
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    return room;
}

// --language CODE (or --language=CODE), taken off the front of the arguments:
// the languages it asks for ("pl_PL" asks for pl_PL, then pl; "C" for English).
void language_argument(std::vector<std::string>& args) {
    if (args.empty()) return;
    std::string code;
    std::size_t taken = 1;
    if (args[0].rfind("--language=", 0) == 0) {
        code = args[0].substr(11);
    } else if (args[0] == "--language") {
        if (args.size() < 2) program_exit(2, "quizwheel: --language needs a value\n" + std::string(short_usage));
        code = args[1];
        taken = 2;
    } else {
        return;
    }
    if (!plain_language_code(code.substr(0, code.find_first_of(".@"))))
        program_exit(2, "quizwheel: --language takes a language's code such as pl or de_AT, not " + code + "\n" +
                            short_usage);
    game.languages = locale_languages(code.c_str(), nullptr, nullptr, nullptr);
    if (game.languages.empty()) game.languages.push_back("C");  // English, whatever the locale says
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(taken));
}

// The arguments that name the game and set the switches. --help and --version
// answer at once; -h and any other option give the short usage; "--" before a
// game name that starts with '-' keeps it from being taken as an option.
std::vector<std::string> game_arguments(std::vector<std::string> args) {
    if (args.empty()) return args;
    const std::string first = args[0];
    if (first == "--") {
        args.erase(args.begin());
    } else if (first == "--help") {
        print(help_text);
        program_exit(0);
    } else if (first == "--version") {
        print(version_text);
        program_exit(0);
    } else if (first.size() > 1 && first[0] == '-') {
        program_exit(2, (first == "-h" ? "" : "quizwheel: unknown option " + first + "\n") + short_usage);
    }
    return args;
}

void enter_folder(const std::filesystem::path& folder) {
    std::error_code ec;  // a failed change is found out by the next look
    std::filesystem::current_path(folder, ec);
}

// The player's own copy of the demo is made from the installed demo the first
// time it is wanted, and played there, where the game can write its tables.
bool found_in_demo_copy(const ProgramPlaces& places) {
    if (places.demo_copy.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::exists(places.demo_copy, ec)) {
        auto holds_set = [](const std::string& folder) {
            return file_exists(folder + "/" + game.file_set.cfg_file_name);
        };
        auto installed = std::find_if(places.installed_demos.begin(), places.installed_demos.end(), holds_set);
        if (installed == places.installed_demos.end()) return false;
        if (!copy_folder(*installed, places.demo_copy))
            program_exit(1, "quizwheel: cannot copy the demo game from " + *installed + " to " + places.demo_copy);
    }
    enter_folder(places.demo_copy);
    return file_exists(game.file_set.cfg_file_name);
}

// The configuration table is looked for in the current folder, then beside
// the program, then in the player's copy of the demo. Without a game named on
// the command line, the demo is played by its own name there.
void find_configuration(const ProgramPlaces& places, bool game_named) {
    if (file_exists(game.file_set.cfg_file_name)) return;
    enter_folder(std::filesystem::path(places.program_path).parent_path());
    if (file_exists(game.file_set.cfg_file_name)) return;
    if (!game_named) form_file_set(demo_base_name);
    if (found_in_demo_copy(places)) return;
    print("\nDOS 2.x users should start the program with the following command syntax:  ");
    print("\n      program_filename config_filename [ENTER]\n");
    program_exit(0);
}
}  // namespace

int program_entry(int argc, char** argv) { return program_entry_from(argc, argv, own_program_places(argv[0])); }

int program_entry_from(int argc, char** argv, const std::string& program_path) {
    return program_entry_from(argc, argv, ProgramPlaces{program_path, {}, {}});
}

ProgramPlaces own_program_places(const char* argv0) {
    ProgramPlaces places{own_program_path(argv0), {}, {}};
    const std::string data_home = user_data_home();
    if (!data_home.empty()) places.demo_copy = data_home + "/quizwheel/demo";
    const std::string executable = resolved_program_path();
    if (!executable.empty()) {
        const std::string folder = std::filesystem::path(executable).parent_path().string();
        places.installed_demos.push_back(folder + "/" QUIZ_DEMO_DIR_FROM_PROGRAM);
        places.installed_demos.push_back(folder + "/games/demo");  // a build tree makes the demo there
    }
    places.installed_demos.push_back(QUIZ_DEMO_DIR);
    return places;
}

int program_entry_from(int argc, char** argv, const ProgramPlaces& places) {
    std::vector<std::string> all(argv + std::min(argc, 1), argv + argc);
    language_argument(all);
    const std::optional<RoomRequest> room = room_arguments(all);
    if (game.languages.empty()) language_argument(all);
    const std::vector<std::string> args = game_arguments(std::move(all));
    connect_table_kits();
    if (room) {
        const std::string problem = machine().open_room(*room);
        if (!problem.empty()) program_exit(1, "quizwheel: cannot open the room: " + problem);
    }
    print(banner);

    const bool game_named = !args.empty();
    std::string base_source = game_named ? args[0] : std::filesystem::path(places.program_path).filename().string();
    form_file_set(base_name_from(base_source));
    find_configuration(places, game_named);

    game.bios_output_switch = args.size() > 2;
    game.retrace_sync_switch = args.size() > 1;
    // The switches keep their places on the command line; on a terminal they
    // choose synchronised frames and the plain whole-row renderer.
    machine().set_display_options(game.retrace_sync_switch, game.bios_output_switch);

    calibrate_delay();
    kit_screen_setup();
    prepare_game_set();
    load_configuration();
    show_title_screen();
    open_question_tables();
    check_game_code_pages();
    build_game_screen();
    enter_players();
    play_game();
    store_results();
    announce_winner();
    end_of_game();
}
