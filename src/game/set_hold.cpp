#include "game/set_hold.h"

#include "data/game_tables.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/store/store.h"
#include "platform/texts.h"

namespace {

// TRANSLATORS: a line of 40 columns while another game holds the set.
constexpr const char* waiting_text = N_(" Waiting for the tables to be free.");
// TRANSLATORS: a line of 40 columns at the start, when the last game's results were stored then.
constexpr const char* stored_text = N_(" The last game's results were stored.");
// TRANSLATORS: a line of 40 columns at the start, when the set's files or folder cannot be written.
constexpr const char* read_only_text = N_(" Read-only: results cannot be stored.");
constexpr int message_hundredths = 300;
// Before the configuration is read the colours are not known yet.
constexpr int plain_attr = 0x07;

// A line where the message window stands.
WindowHandle open_message_line(const char* text) {
    int attr = game.window_attr ? game.window_attr : plain_attr;
    int border = game.border_attr ? game.border_attr : plain_attr;
    WindowHandle line = window_open(0, 1, 17, 40, 1, attr, border);
    TextPage own_page(texts_page());
    wn_puts(line, 0, 0, tr(text));
    return line;
}

// The lock's taker closes it; it may still stand from the wait for the set's use.
void show_waiting() {
    if (!game.waiting_window) game.waiting_window = open_message_line(waiting_text);
}

// For three seconds, or until a key, which is no answer to what comes next.
void show_message(const char* text) {
    WindowHandle line = open_message_line(text);
    flush_keyboard();
    {
        const ExpectedInput any_key(InputKind::any_key);
        wait_hundredths_for_key(message_hundredths);
    }
    flush_keyboard();
    wn_close(line);
}

// The set's hooks, with a replay that notes that a game's results were stored.
// A log past its bound is checkpointed only at start-up; at the end of the
// game, as the program ends, after the champions are shown.
TableSetHooks hooks(bool checkpoint_now = false) {
    TableSetHooks hooks = game_set_hooks(game.file_set.base_name, show_waiting);
    hooks.checkpoint_now = checkpoint_now;
    hooks.replay = [base = game.file_set.base_name](const std::string& intent) {
        int done = replay_end_of_game(base, intent);
        // A game that could not store its results left them in the journal,
        // and taking the lock has just stored them.
        if (done == 0) game.results_replayed = true;
        return done;
    };
    return hooks;
}

void lock_with(const TableSetHooks& set_hooks) {
    int locked = lock_table_set(game.file_set.base_name.c_str(), set_hooks);
    if (game.waiting_window) wn_close(game.waiting_window);
    game.waiting_window = 0;
    if (locked < 0) program_exit(1);
}
}  // namespace

void lock_game_set() { lock_with(hooks()); }

void prepare_game_set() {
    game.results_replayed = false;
    // The set is in use from here until the program ends: a change that
    // rewrites what the game reads waits for it, or waits to be done first.
    if (use_table_set(game.file_set.base_name.c_str(), hooks()) < 0) program_exit(1);
    lock_with(hooks(true));
    // The end of the game writes these. A set that cannot be written at all
    // (read-only media) is played and says so; otherwise a game whose results
    // could not be stored is better not begun.
    const FileSet& files = game.file_set;
    game.read_only_set = !table_file_writable(files.cfg_file_name.c_str(), ".DBF") ||
                         !table_file_writable(files.hof_file_name.c_str(), ".DBF") ||
                         !table_file_writable(files.hpx_file_name.c_str(), ".NDX") ||
                         !table_file_writable(files.hnx_file_name.c_str(), ".NDX");
    const auto open_one_table = game.read_only_set ? open_table : open_table_for_writing;
    const auto open_one_index = game.read_only_set ? open_index : open_index_for_writing;
    if (open_one_table(files.cfg_file_name.c_str()) < 0) program_exit(1);
    close_table();
    if (open_one_table(files.hof_file_name.c_str()) < 0 || open_one_index(files.hpx_file_name.c_str()) < 0 ||
        open_one_index(files.hnx_file_name.c_str()) < 0)
        program_exit(1);
    close_table();
    // The log made now, its folder synced, leaves the end of the game one
    // sync before the champions: its results' record. Where the set's files
    // are copies the page keeps, the log would stay in them while the game
    // plays, so there it is made at the end.
    if (!game.read_only_set && !machine().files_are_copies() && prepare_table_set_log() < 0) program_exit(1);
    unlock_table_set();
    if (game.results_replayed) show_message(stored_text);
    if (game.read_only_set) show_message(read_only_text);
}
