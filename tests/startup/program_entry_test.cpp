/*
 * Tests program_entry_from from start to end under a scripted machine. It covers command-line
 * parsing, opening the room, and finding the game's tables in the current directory, beside the
 * program or in a copied demo. It also covers ending on an error page when tables cannot be used.
 * Each run captures standard output and turns a ProgramExit into a status and a message. A
 * ScriptExhausted means the program got past set-up and into the game, and is recorded as status
 * -1. The fixture moves into a fresh work directory and restores the original one in TearDown,
 * because the program itself changes directory while it looks for tables.
 */
#include "startup/program_entry.h"

#include "startup/file_set.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "data/required_field.h"
#include "game_fixture.h"
#include "platform/code_pages.h"
#include "platform/tables/table_kit.h"
#include "startup_fixture.h"
#include "unwritable_file.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

// The banner is printed once a game is being looked for; option errors and a refused room end
// before it.
const std::string banner = "\nQUIZWHEEL Runtime Version " QUIZ_VERSION "\nCopyright (C) 2026 the quizwheel authors\n";
// Printed after the banner when no game's tables are found anywhere.
const std::string usage =
    "\nDOS 2.x users should start the program with the following command syntax:  "
    "\n      program_filename config_filename [ENTER]\n";

// Reads a file's bytes unchanged, so directory snapshots taken before and after a run show any
// write.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;  // -1: still running when the script ran out (in the game, after set-up)
    std::string out;  // standard output
    std::string message;  // printed when the program ends, after the terminal is given back
};

struct ProgramEntryTest : StartupTest {
    TempDir work;  // the current directory
    TempDir bin;   // the program's directory
    // Captured when the fixture is constructed, before SetUp changes directory, so TearDown can
    // return there.
    fs::path saved_cwd = fs::current_path();
    // Passed as argv[0]; the tests expect its directory to be searched and its file name to serve
    // as the base name when no game is named.
    std::string program = (bin.path() / "quizwheel").string();
    // Only the program path is set here; DemoCopyTest fills in the demo places.
    ProgramPlaces places{program, {}, {}};

    void SetUp() override {
        StartupTest::SetUp();
        fs::current_path(work.path());
    }
    void TearDown() override {
        close_all_tables();
        fs::current_path(saved_cwd);
    }

    // The argument list starts with the program path and ends with a null pointer, as main would
    // receive it. The char pointers point into args, which stays alive for the whole call.
    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Outcome r;
        testing::internal::CaptureStdout();
        try {
            program_entry_from(static_cast<int>(args.size()), argv.data(), places);
        } catch (const ProgramExit& e) {
            r.status = e.status;
            r.message = e.message;
        } catch (const ScriptExhausted&) {
        }
        // Capture is stopped on every path, so the next run can start a new one.
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }
    // Answers set-up: one player, Ann, sound on.
    void script_set_up() { m.keys("1\rann\ry\r"); }
};

// --help prints text that starts with the usage line, and --version prints a fixed two lines; both
// end with status 0.
TEST_F(ProgramEntryTest, HelpAndVersionEndWithStatusZero) {
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quizwheel [--] [GAME[.CFG]] [SWITCH [SWITCH]]\n", 0), 0u) << help.out;
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quizwheel " QUIZ_VERSION "\nCopyright (C) 2026 the quizwheel authors\n");
}

// Every bad command line ends with status 2 before any output, and its message is followed by the
// short usage. --port and --listen are known only after --room, and their values are checked for
// range and for IPv4 form.
TEST_F(ProgramEntryTest, OptionsGiveTheShortUsageAndStatusTwoAndDoubleDashEndsThem) {
    const std::string short_usage =
        "Usage: quizwheel [--] [GAME[.CFG]] [SWITCH [SWITCH]]\nTry 'quizwheel --help' for more.\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-h"}, short_usage},
        {{"-x", "SPORTS"}, "quizwheel: unknown option -x\n" + short_usage},
        {{"--helpme"}, "quizwheel: unknown option --helpme\n" + short_usage},
        {{"--port", "8080"}, "quizwheel: unknown option --port\n" + short_usage},  // only with --room
        {{"--room", "--port", "http"}, "quizwheel: --port takes a number from 1 to 65535, not http\n" + short_usage},
        {{"--room", "--port", "65536"}, "quizwheel: --port takes a number from 1 to 65535, not 65536\n" + short_usage},
        {{"--room", "--listen"}, "quizwheel: --listen needs a value\n" + short_usage},
        {{"--room", "--listen", "192.168.1.256"},
         "quizwheel: --listen takes an IPv4 address such as 0.0.0.0 or 192.168.1.20, not 192.168.1.256\n" +
             short_usage},
        {{"--room", "--listen", "1.2.3"},
         "quizwheel: --listen takes an IPv4 address such as 0.0.0.0 or 192.168.1.20, not 1.2.3\n" + short_usage},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        // A rejected command line must not have opened the room.
        EXPECT_FALSE(m.room_open);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.out, "");  // not even the banner
    }

    // Tables named -X exist. After "--", the argument "-x.cfg" is taken as the game's name rather
    // than an option, and the following argument still counts as a switch.
    write_game_files(work.path(), "-X", GameFiles());
    script_set_up();
    Outcome r = run({"--", "-x.cfg", "sync"});
    // Status -1 means the run got past set-up into the game.
    EXPECT_EQ(r.status, -1) << r.out << r.message;
    EXPECT_EQ(game.file_set.base_name, "-x");
    EXPECT_TRUE(game.retrace_sync_switch);  // the switches count from the game's name
    EXPECT_FALSE(game.bios_output_switch);
    EXPECT_STREQ(game.players[0].name, "Ann");
}

// A refused room ends with status 1 and the refusal's text, before the banner; the request must
// carry the address and port that were given.
TEST_F(ProgramEntryTest, TheRoomOpensBeforeAnythingElseAndWhatStopsItIsSaidPlainly) {
    m.room_refusal = "cannot listen on 127.0.0.1:8080";
    Outcome taken = run({"--room", "--listen", "127.0.0.1", "--port", "8080", "SPORTS"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.message, "quizwheel: cannot open the room: cannot listen on 127.0.0.1:8080");
    EXPECT_EQ(taken.out, "");  // said before the banner
    EXPECT_EQ(m.room_request.listen, "127.0.0.1");
    EXPECT_EQ(m.room_request.port, 8080);

    // Without --room no room is opened; with it, on every address at 8080.
    m.room_refusal.clear();
    // The request record is cleared, so the next checks see only what the later runs asked for.
    m.room_request = {};
    write_game_files(work.path(), "-X", GameFiles());
    script_set_up();
    run({"--", "-x"});
    EXPECT_FALSE(m.room_open);
    EXPECT_EQ(game.player_count, 1);
    // The refusal stops this run early; only the defaults it requested are checked.
    m.room_refusal = "stop here";
    run({"--room", "--", "-x"});
    EXPECT_EQ(m.room_request.listen, "0.0.0.0");
    EXPECT_EQ(m.room_request.port, 8080);
}

// With no tables in the work directory or beside the program, every argument list ends with status
// 0, the banner and the usage, and the screen untouched. The last directory tried is the
// program's.
TEST_F(ProgramEntryTest, NoTablesAnywhereGivesTheUsageMessageAndStatusZero) {
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"SPORTS"}, {"SPORTS", "X", "Y"}}) {
        // Each pass starts in the work directory, because a run leaves the current directory
        // wherever it last looked.
        fs::current_path(work.path());
        const std::string before = screen_text();
        Outcome r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner + usage);
        EXPECT_EQ(screen_text(), before);                    // no screen output
        EXPECT_EQ(fs::current_path(), bin.path());           // the program's directory was tried
    }
}

// With no argument and no tables in the work directory, the program moves to its own directory and
// takes its file name as the base name. The configuration name keeps that lower case, while the
// kit opens the upper-case file.
TEST_F(ProgramEntryTest, TablesBesideTheProgramAreFoundFromAnotherDirectory) {
    write_game_files(bin.path(), "QUIZWHEEL", GameFiles());
    script_set_up();
    Outcome r = run({});
    EXPECT_EQ(r.status, -1) << r.out;
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(fs::current_path(), bin.path());  // and stays there
    EXPECT_EQ(game.file_set.base_name, "quizwheel");
    EXPECT_EQ(game.file_set.cfg_file_name, "quizwheel.CFG");  // the table kit finds QUIZWHEEL.CFG
    EXPECT_EQ(game.game_config.game_name, "QUIZ       ");
    EXPECT_EQ(game.player_count, 1);
    EXPECT_STREQ(game.players[0].name, "Ann");
    EXPECT_EQ(sound_on, 1);
    EXPECT_EQ(category_highlight_attr[5], 126);  // fixed values are set
    // The player's name starts at column 4 with its score below, as in the set-up tests.
    EXPECT_EQ(window_row(game.players_window, 0, 0, 10), "    Ann   ");
    EXPECT_EQ(window_row(game.players_window, 2, 0, 10), "         0");
    EXPECT_EQ(screen_row_text(24).substr(22, 13), "The Quiz Game");
    EXPECT_EQ(m.keys_left(), 0u);
}

// The first argument's extension, whatever it is, is dropped. Each further argument turns on one
// switch, first retrace sync and then bios output, whatever its text; arguments beyond those two
// change nothing.
TEST_F(ProgramEntryTest, TheFirstArgumentNamesTheGameAndTheOthersSetTheDisplaySwitches) {
    fs::create_directory(work.path() / "games");
    write_game_files(work.path() / "games", "SPORTS", GameFiles());
    const struct {
        std::vector<std::string> args;
        bool retrace, bios;
    } cases[] = {
        {{"games/SPORTS"}, false, false},
        {{"games/sports.cfg", "X"}, true, false},
        {{"games/SPORTS.CFG", "X", "Y"}, true, true},
        {{"games/SPORTS.XYZ", "", "", "more"}, true, true},  // the switches' text plays no part
    };
    for (const auto& c : cases) {
        reset_program_state();
        script_set_up();
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, -1) << c.args[0] << r.out;
        EXPECT_EQ(fs::current_path(), work.path());
        EXPECT_EQ(game.file_set.question_file_names[5], game.file_set.base_name + "6.DBF");
        // The stored base name has already had its extension removed, so removing it again changes
        // nothing.
        EXPECT_EQ(base_name_from(game.file_set.base_name), game.file_set.base_name);
        EXPECT_EQ(game.retrace_sync_switch, c.retrace) << c.args.size();
        EXPECT_EQ(game.bios_output_switch, c.bios) << c.args.size();
        EXPECT_STREQ(game.players[0].name, "Ann");
    }
}

// The installed demo, copied to the player's own folder the first time it is wanted.
struct DemoCopyTest : ProgramEntryTest {
    TempDir data;  // the installed data and the player's data folder
    // Both places lie under the temporary root; the program learns of them only through places.
    fs::path installed = data.path() / "usr/share/games/quizwheel/demo";
    fs::path copy = data.path() / "home/.local/share/quizwheel/demo";

    void SetUp() override {
        ProgramEntryTest::SetUp();
        fs::create_directories(installed);
        GameFiles demo;
        demo.title = "The Demo Game";
        write_game_files(installed, "DEMO", demo);
        places.demo_copy = copy.string();
        // The first installed place does not exist, so the search must go on to the second.
        places.installed_demos = {(data.path() / "nowhere").string(), installed.string()};
    }
    // Each start resets state, returns to the work directory and queues the set-up answers, so
    // several runs in one test do not affect each other.
    Outcome start(std::vector<std::string> args) {
        reset_program_state();
        fs::current_path(work.path());
        script_set_up();
        return run(args);
    }
};

// With no game anywhere else, the installed demo is copied to the copy place, which becomes the
// current directory, and the demo is played there.
TEST_F(DemoCopyTest, WithoutAGameTheDemoIsCopiedOnceAndPlayedInTheCopy) {
    Outcome r = start({});
    EXPECT_EQ(r.status, -1) << r.out << r.message;
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(fs::current_path(), copy);
    EXPECT_EQ(game.file_set.cfg_file_name, "DEMO.CFG");
    EXPECT_EQ(game.game_config.title.substr(0, 13), "The Demo Game");
    EXPECT_TRUE(fs::exists(copy / "DEMO6.DBF"));
    EXPECT_TRUE(fs::exists(copy / "DEMO.HNX"));

    // From then on the copy is played as the games left it, even when the
    // installed demo has gone; a game named on the command line is looked for there too.
    close_all_tables();
    // The installed demo is removed and a MARK file is added, so the later runs can only succeed
    // from the existing copy, and MARK surviving shows it was not copied again.
    fs::remove_all(installed);
    std::ofstream(copy / "MARK") << "kept";
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"demo.cfg"}}) {
        r = start(args);
        EXPECT_EQ(r.status, -1) << r.out << r.message;
        EXPECT_EQ(fs::current_path(), copy);
        EXPECT_TRUE(fs::exists(copy / "MARK"));  // the copy is not made again
    }
}

// Tables beside the program come before the demo. A named game found nowhere gives the usage and
// status 0 without making a copy.
TEST_F(DemoCopyTest, TheProgramsOwnGameAndANamedGameComeBeforeTheDemo) {
    write_game_files(bin.path(), "QUIZWHEEL", GameFiles());
    Outcome r = start({});
    EXPECT_EQ(r.status, -1) << r.out << r.message;
    EXPECT_EQ(fs::current_path(), bin.path());
    EXPECT_EQ(game.file_set.cfg_file_name, "quizwheel.CFG");

    // A game that is nowhere, not even in the demo: the usage message, and no copy made.
    r = start({"SPORTS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + usage);
    EXPECT_FALSE(fs::exists(copy));
}

// With no installed demo, the usage and status 0 follow, with no copy made. A plain file placed
// where the copy's parent directory belongs then makes the copy fail, ending with status 1 and a
// message naming both places.
TEST_F(DemoCopyTest, NoInstalledDemoOrACopyThatCannotBeMade) {
    places.installed_demos = {(data.path() / "nowhere").string()};
    Outcome r = start({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + usage);
    EXPECT_FALSE(fs::exists(copy));

    places.installed_demos = {installed.string()};
    fs::create_directories(copy.parent_path().parent_path());
    std::ofstream(copy.parent_path()) << "a file where the folder should be";
    r = start({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, "quizwheel: cannot copy the demo game from " + installed.string() + " to " + copy.string());
}

// Each case spoils a fresh directory in its own way. Rows 1, 3, 4 and any further rows of the
// error page are read 10 hundredths after the page is due, and Enter comes 10 hundredths after
// that. The program must end with status 1 and use that one key.
TEST_F(ProgramEntryTest, ATableThatCannotBeUsedEndsOnTheErrorPageWithStatusOne) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::int64_t page_at;  // the error page shows from here until the key
        std::vector<std::string> page;  // rows 1, 3 and 4 of the page
        std::vector<std::string> more = {};  // rows 5 on
    } cases[] = {
        {"not a table", [](const fs::path& d) { std::ofstream(d / "QUIZWHEEL.CFG") << "not a table"; }, 0,
         {"Error Number:    200", "File is not a Database:", "QUIZWHEEL.CFG"}},
        {"missing field",
         [](const fs::path& d) {
             GameFiles g;
             std::erase_if(g.config_layout, [](const FieldSpec& f) { return f.name == "ATRNAME"; });
             write_game_files(d, "QUIZWHEEL", g);
         },
         0, {"Error Number:   1010", "Field is Missing from Table", "QUIZWHEEL.CFG"}},
        {"missing question table",
         [](const fs::path& d) {
             // Everything but the second question table is valid, so the failure comes only when
             // the question tables are opened after the title screen, which is why this case's
             // page is later.
             write_game_files(d, "QUIZWHEEL", GameFiles());
             fs::remove(d / "QUIZWHEEL2.DBF");
         },
         hundredths(1152), {"Error Number:    120", "Opening File", "QUIZWHEEL2.DBF"}},
        {"a FIFO at the journal's name",
         [](const fs::path& d) {
             write_game_files(d, "QUIZWHEEL", GameFiles());
             // A named pipe where the journal goes is refused with its own error number and extra
             // rows of guidance.
             ASSERT_EQ(::mkfifo((d / "QUIZWHEEL.JNL").c_str(), 0644), 0);
         },
         0, {"Error Number:    170", "Journal File cannot be Used", "QUIZWHEEL.JNL"},
         {"Is a FIFO, not a journal", "Run: quizmake check quizwheel", "or: quizmake repair --set-aside-journal quizwheel"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::current_path(dir.path());
        c.spoil(dir.path());
        reset_program_state();
        std::vector<std::string> page;
        const std::int64_t start = m.now_us();
        // The snapshot skips row 2, drops the first ten columns and trailing blanks, and reads
        // rows 5 on only when the case expects more.
        m.at(start + c.page_at + hundredths(10), [&] {
            for (int row = 1; row <= 4 + static_cast<int>(c.more.size()); ++row) {
                std::string text = screen_row_text(row).substr(10);
                // For an all-blank row, find_last_not_of gives npos, which wraps to 0 when one is
                // added, so the row becomes an empty string.
                if (row != 2) page.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
            }
        });
        m.key_after(c.page_at + hundredths(20), keys::enter);  // after the page has been looked at
        Outcome r = run({});
        EXPECT_EQ(r.status, 1) << c.what;
        ASSERT_EQ(page.size(), 3u + c.more.size()) << c.what;
        EXPECT_EQ(page[0], c.page[0]) << c.what;
        EXPECT_EQ(page[1], c.page[1]) << c.what;
        // Row 4 is only required to contain the file's name, not to equal it.
        EXPECT_NE(page[2].find(c.page[2]), std::string::npos) << c.what << ": " << page[2];
        EXPECT_EQ(std::vector<std::string>(page.begin() + 3, page.end()), c.more) << c.what;
        EXPECT_EQ(m.keys_left(), 0u) << c.what;
        // Tables are closed before this case's directory is removed at the end of the loop body.
        close_all_tables();
    }
}

// The tables name their code page in header byte 29: the configuration
// table's is the set's, every other table must agree, and 0 or a byte we do
// not know reads as code page 437, as every set did before.
TEST_F(ProgramEntryTest, TheSetsCodePageIsItsConfigurationTablesAndEveryTableMustAgree) {
    // The eight tables whose header byte 29 each case sets, in the same order as drivers.
    const std::string files[] = {"QUIZWHEEL.CFG", "QUIZWHEEL1.DBF", "QUIZWHEEL2.DBF", "QUIZWHEEL3.DBF", "QUIZWHEEL4.DBF",
                                 "QUIZWHEEL5.DBF", "QUIZWHEEL6.DBF", "QUIZWHEEL.HOF"};
    // A case that leaves drivers empty gets all eight bytes as 0.
    const struct {
        const char* what;
        std::uint8_t drivers[8];  // in the order of files
        int page;                 // the code page's number
        // Whether game.code_page_named should be set; the cases expect it for a known non-zero
        // configuration byte and not for 0 or an unknown byte.
        bool named;
        std::vector<std::string> error;  // rows 1, 3, 4 on of the error page; none: the game goes on
    } cases[] = {
        {"every table 0x64", {0x64, 0x64, 0x64, 0x64, 0x64, 0x64, 0x64, 0x64}, 852, true, {}},
        {"every table 0x00, as DOS programs left it", {}, 437, false, {}},
        {"0x01, 0x00 and bytes we do not know all read as 437", {0x01, 0x00, 0x57, 0x03, 0xFF, 0x01, 0x01, 0x00}, 437, true, {}},
        {"a configuration table with a byte we do not know", {0x57, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, 437, false, {}},
        {"one question table at 0x65 in a 0x64 set",
         {0x64, 0x64, 0x64, 0x65, 0x64, 0x64, 0x64, 0x64}, 852, true,
         {"Error Number:   1020", "Tables of One Game in Different Code Pages",
          "QUIZWHEEL.CFG: code page 852 (Central European)", "QUIZWHEEL3.DBF: code page 866 (Cyrillic)"}},
        {"a 0x00 set with a Greek hall of fame and a Nordic question table",
         {0x00, 0x00, 0x66, 0x00, 0x00, 0x00, 0x00, 0x6A}, 437, false,
         {"Error Number:   1020", "Tables of One Game in Different Code Pages",
          "QUIZWHEEL.CFG: code page 437 (United States, written as 0x00)", "QUIZWHEEL2.DBF: code page 865 (Nordic)",
          "QUIZWHEEL.HOF: code page 737 (Greek)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::current_path(dir.path());
        write_game_files(dir.path(), "QUIZWHEEL", GameFiles());
        // Opening for both input and output changes the one byte in place and keeps the rest of
        // each written table.
        for (int f = 0; f < 8; ++f) {
            std::fstream table(dir.file(files[f]), std::ios::in | std::ios::out | std::ios::binary);
            table.seekp(29);
            table.put(static_cast<char>(c.drivers[f]));
        }
        reset_program_state();
        std::vector<std::string> page;
        // A case with no error answers set-up and must reach the game. A failing case must show
        // its page once the question tables are opened after the title screen, and is dismissed
        // with Enter.
        if (c.error.empty()) {
            script_set_up();
        } else {
            // The question tables are opened once the title screen has run its course.
            const std::int64_t page_at = m.now_us() + hundredths(1152);
            m.at(page_at + hundredths(10), [&] {
                for (int row = 1; row <= 1 + static_cast<int>(c.error.size()); ++row) {
                    std::string text = screen_row_text(row).substr(10);
                    if (row != 2) page.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
                }
            });
            // Enter comes 20 hundredths after that point, after the snapshot taken at 10.
            m.key_after(hundredths(1152 + 20), keys::enter);
        }
        Outcome r = run({});
        EXPECT_EQ(r.status, c.error.empty() ? -1 : 1) << r.out;
        EXPECT_EQ(page, c.error);
        // Even when the set is refused, the configuration table's code page must have been taken
        // and handed to the machine.
        EXPECT_EQ(code_page(::game.code_page).number, c.page);
        EXPECT_EQ(::game.code_page_named, c.named);
        EXPECT_EQ(m.code_page(), ::game.code_page);
        close_all_tables();
    }
}

}  // namespace

// The end of the game writes the configuration table and the hall of fame with
// its indexes: when the hall of fame holds records its header does not count
// (the next append would overwrite them), or one of them is missing from a
// set that cannot be written, the program stops before the title screen,
// having written nothing. (A set that cannot be written is played: the whole
// game's tests.)
TEST_F(ProgramEntryTest, TablesTheEndOfTheGameCouldNotWriteStopTheStart) {
    const struct {
        const char* file;
        bool uncounted;  // else missing, from a set whose configuration table cannot be written
        std::vector<std::string> page;  // rows 1, 3 and 4 of the page
    } cases[] = {
        {"QUIZ.HPX", false, {"Error Number:    120", "Opening File", "QUIZ.HPX"}},
        {"QUIZ.HOF", true, {"Error Number:    230", "File Holds Records beyond its Count", "QUIZ.HOF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.uncounted ? " uncounted" : " unwritable"));
        TempDir dir;
        fs::current_path(dir.path());
        GameFiles files;
        // Two records are written, so a header count of one leaves one of them uncounted.
        files.champions = {{"ANN   ", 10, 1, 0}, {"BOB   ", 20, 2, 0}};
        write_game_files(dir.path(), "QUIZ", files);
        if (c.uncounted) {
            // Opened for update, so only the count byte changes.
            std::fstream hof(dir.file("QUIZ.HOF"), std::ios::in | std::ios::out | std::ios::binary);
            hof.seekp(4);
            hof.put(1);  // two records in the file, one counted
        }
        // The other case removes the file outright and then makes the configuration table
        // unwritable.
        if (!c.uncounted) fs::remove(dir.file(c.file));
        std::map<std::string, std::string> before;
        // Every file's bytes are recorded before the run, so any write, creation or removal shows
        // in the comparison at the end.
        for (const auto& e : fs::directory_iterator(dir.path())) before[e.path().filename()] = read_whole(e.path());
        // In the uncounted case the name given does not exist, so every real file stays writable
        // and only the uncounted header can stop the start.
        UnwritableFile unwritable(dir.file(c.uncounted ? "NONE" : "QUIZ.CFG"));
        if (!c.uncounted) {
            ASSERT_TRUE(unwritable.ok()) << "no way to make a file unwritable here";
        }
        reset_program_state();
        std::vector<std::string> page;
        // The page is read 10 hundredths after the run starts, since these checks come before the
        // title screen.
        m.at(m.now_us() + hundredths(10), [&] {
            for (int row : {1, 3, 4}) {
                std::string text = screen_row_text(row).substr(10);
                page.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
            }
        });
        m.key_after(hundredths(20), keys::enter);
        Outcome r = run({"QUIZ"});
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(page.size(), 3u);
        EXPECT_EQ(page[0], c.page[0]);
        EXPECT_EQ(page[1], c.page[1]);
        EXPECT_NE(page[2].find(c.page[2]), std::string::npos) << page[2];
        EXPECT_EQ(m.keys_left(), 0u);
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(dir.path())) after[e.path().filename()] = read_whole(e.path());
        // The program must stop having written nothing, so the same names must hold the same
        // bytes.
        EXPECT_EQ(after, before) << "nothing written";
        close_all_tables();
    }
}
