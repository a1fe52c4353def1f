#include "game/turn_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game_script.h"
#include "game_tables_fixture.h"

namespace {

struct TurnLoopTest : GameTablesTest {
    GameScript script{m};
    std::vector<std::string> prompted;  // whose turn prompts were seen, in order

    // Looks at the message window every half second for a turn prompt, until
    // the game is over.
    void watch_prompts(std::int64_t t) {
        m.at(t, [this, t] {
            if (!wn_is_open(game.message_window)) return;
            const std::string prefix = " Your turn, ";
            std::string row = row_text(game.message_window, 0);
            if (row.rfind(prefix, 0) == 0) {
                std::string name = row.substr(prefix.size(), row.find('.') - prefix.size());
                if (prompted.empty() || prompted.back() != name) prompted.push_back(name);
            }
            watch_prompts(t + hundredths(50));
        });
    }
};

TEST_F(TurnLoopTest, FourPlayersTakeTurnsInEntryOrderAndTheFirstFollowsTheLast) {
    start({"Ann", "Bob", "Cy", "Dee"});
    script.prompt_wait = seconds(1);  // long enough for the prompts to be seen
    for (int category = 1; category <= 4; ++category) {
        script.timed_out_turn(category);
        script.after_miss(keys::ch(' '));
    }
    script.quit();
    watch_prompts(0);
    play_game();
    EXPECT_EQ(prompted, (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee", "Ann"}));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(game.players[p].wrong, 1) << p;
    EXPECT_EQ(game.game_over, 1);
}

}  // namespace
