// What the end of a game writes, timed: the question pointers into the
// configuration table and two players into a hall of fame of 100,000 records
// with its two indexes (one player new, one known), as one change through the
// journal made durable under the set's lock, against the same writes straight
// to the files without any flush. The second figure of each pair is a game of
// one known player whose pointers did not move: the hall of fame's rewrite alone.
//
// Run it with TMPDIR on the disk to measure (a tmpfs makes every flush free).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/game_tables.h"
#include "game/question_rotation.h"
#include "data/table_layouts.h"
#include "globals.h"
#include "hall_of_fame_fixture.h"
#include "startup/file_set.h"
#include "platform/store/store.h"

namespace {

struct GameSet {
    Hall hall;  // HOF.DBF, HOF.HPX, HOF.HNX
    int games = 0;

    GameSet() {
        close_all_tables();
        // The set's files keep the hall's names: HOF.CFG beside them.
        create_table((hall.dir + "/HOF.CFG").c_str(), configuration_layout());
        go_record(0);
        write_record(0);
        close_all_tables();
        std::filesystem::rename(hall.dir + "/HOF.DBF", hall.dir + "/HOF.HOF");
        form_file_set(hall.dir + "/HOF");
    }

    // The next game's results: a known name, and a new one before it when whole.
    std::string intent(bool whole) {
        ++games;
        game.player_count = whole ? 2 : 1;
        for (int p = 0; p < game.player_count; ++p) {
            Player& player = game.players[p];
            const std::string name = name_of(p == 0 ? games * 7919 % hall_size : hall_size + games);
            std::snprintf(player.name, sizeof player.name, "%s", name.c_str());
            player.points = static_cast<std::int16_t>(100 + games % 500);
            player.correct = 3;
            player.wrong = 2;
        }
        for (int c = 0; c < 6; ++c) game.category_tables[c].current_record = whole ? 1 + games % 20 : 0;
        return end_of_game_intent(game.file_set, moved_question_pointers(), game.players, game.player_count);
    }
};

GameSet& game_set() {
    static GameSet s;
    return s;
}

void BM_EndOfGame(benchmark::State& state) {
    GameSet& s = game_set();
    const bool journalled = state.range(0) != 0, whole = state.range(1) != 0;
    for (auto _ : state) {
        std::string intent = s.intent(whole);
        if (!journalled) {
            replay_end_of_game(game.file_set.base_name, intent);
            continue;
        }
        if (lock_table_set(game.file_set.base_name.c_str(), {}) != 0 || begin_table_change(intent) != 0 ||
            replay_end_of_game(game.file_set.base_name, intent) != 0 || commit_table_change() != 0)
            state.SkipWithError("the change failed");
        unlock_table_set();
    }
    state.SetLabel(std::string(journalled ? "journal, lock, every file synced" : "straight to the files, no flush") +
                   (whole ? "; pointers, a new and a known player" : "; one known player only"));
}
BENCHMARK(BM_EndOfGame)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
