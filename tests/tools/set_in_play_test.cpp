// A game in play holds its set: while one is played, quizmake's changes stop
// at once and touch nothing, or with --wait are made once it has ended; its
// reading commands go on; two games play one set together. The games are
// child processes that take the set as the game does at its start.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "child_process.h"
#include "game/set_hold.h"
#include "data/game_tables.h"
#include "formats/files.h"
#include "base/messages.h"
#include "platform/tables/table_kit.h"
#include "quizmake_fixture.h"
#include "set/opened_table.h"
#include "startup/file_set.h"
#include "tool_machine.h"

namespace {

constexpr const char* in_play = "a game is being played on this set; run this again when it has ended, or add --wait";

// A game in a child process: set up as the game starts (prepare_game_set),
// then, when told to end, reads every question of the set once more and ends
// with status 0 when every read went through.
class PlayedGame {
public:
    explicit PlayedGame(const FileSet& set) : child_([&set](ChildSide& side) { return play(set, side); }) {
        holding_ = child_.wait_ready();
    }

    bool holding() const { return holding_; }
    // Its exit status; -1 when it could not be had.
    int end() {
        child_.go();
        return child_.end().status;
    }

private:
    static int play(const FileSet& set, ChildSide& side) {
        use_tool_kit_handlers();
        form_file_set(set.base_name);
        prepare_game_set();
        bool told = side.ready() && side.wait_go();
        std::vector<TableError> errors;
        CollectTableErrors collect(errors);
        int read = 0;
        for (const std::string& q : set.question_file_names) {
            OpenedTable table(q);
            for (std::int32_t r = 1; table.ok() && r <= record_count(); ++r, ++read)
                if (go_record(r) != 0 || !text_value(field_ref("LINE_1"))) errors.push_back({});
        }
        return told && errors.empty() && read > 0 ? 0 : 1;
    }

    ChildProcess child_;
    bool holding_ = false;
};

// quizmake's work, for a child process whose standard error the test hears.
std::function<int(ChildSide&)> quizmake_work(std::vector<std::string> args) {
    return [args](ChildSide&) {
        std::ostringstream out;
        return quizmake_main(args, out);
    };
}

struct SetInPlayTest : QuizmakeTest {
    void SetUp() override {
        QuizmakeTest::SetUp();
        import_eight_each();
        std::string error;
        ASSERT_TRUE(set_from_argument(base, set, error));
    }
    FileSet set;
};

TEST_F(SetInPlayTest, EveryChangeStopsAtOnceWhileAGameIsPlayedAndTouchesNothing) {
    const std::string csv = write("more.csv", "category,question,a,b,c,d,correct\n1,A new one?,a,b,c,d,A\n");
    // edit never gets as far as its editor; should it, this one leaves the file as it was.
    setenv("VISUAL", "true", 1);
    const std::vector<std::vector<std::string>> changes = {
        {"delete", base, "1", "2"}, {"import", base, csv},  {"set", base, "TITLE=Changed"}, {"edit", base},
        {"reindex", base},          {"repair", base},       {"new", "--force", base},
    };
    PlayedGame played(set);
    ASSERT_TRUE(played.holding());
    const auto before = set_bytes(base);
    for (const auto& args : changes) {
        // A change that waited for the game would wait until the child's patience ran out.
        ChildProcess change(quizmake_work(args), ChildProcess::Errors::to_parent);
        const ChildEnd end = change.end();
        ASSERT_FALSE(end.hung) << args[0] << " waited for the game";
        EXPECT_EQ(end.status, 1) << args[0];
        EXPECT_EQ(change.heard(), "quizmake: " + set.base_name + ": " + in_play + "\n") << args[0];
        EXPECT_TRUE(set_bytes(base) == before) << args[0] << " changed the set";
    }
    unsetenv("VISUAL");
    EXPECT_EQ(played.end(), 0) << "the game read on";
    EXPECT_EQ(quizmake({"set", base, "TITLE=Changed"}).status, 0) << "once the game has ended";
}

TEST_F(SetInPlayTest, WithWaitAChangeIsMadeOnceTheGameHasEnded) {
    PlayedGame played(set);
    ASSERT_TRUE(played.holding());
    const auto before = set_bytes(base);
    ChildProcess deleting(quizmake_work({"delete", "--wait", base, "1", "2"}), ChildProcess::Errors::to_parent);
    const std::string waiting = "quizmake: " + set.base_name + ": waiting for the game being played on this set to end\n";
    ASSERT_TRUE(deleting.wait_for(waiting)) << deleting.heard();
    EXPECT_TRUE(deleting.running());
    EXPECT_EQ(deleting.heard(), waiting);
    EXPECT_TRUE(set_bytes(base) == before) << "the set changed while the game was played";
    EXPECT_EQ(played.end(), 0) << "the game read on";
    EXPECT_EQ(deleting.end().status, 0) << deleting.heard();
    Outcome listed = quizmake({"list", "--csv", base, "1"});
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1 + 7) << listed.out;
}

TEST_F(SetInPlayTest, ReadingCommandsGoOnAndGamesPlayTogether) {
    PlayedGame first(set);
    PlayedGame second(set);
    ASSERT_TRUE(first.holding());
    EXPECT_TRUE(second.holding()) << "a second game waited for the first";
    for (const char* reading : {"list", "show", "check", "hof", "export"}) {
        Outcome o = quizmake({reading, base});
        EXPECT_EQ(o.status, 0) << reading << ": " << o.err;
        EXPECT_EQ(o.err.find(in_play), std::string::npos) << reading;
    }
    EXPECT_EQ(quizmake({"repair", "--dry-run", base}).status, 0) << "a repair that changes nothing";
    EXPECT_EQ(first.end(), 0);
    EXPECT_EQ(quizmake({"reindex", base}).status, 1) << "the second game still plays";
    EXPECT_EQ(second.end(), 0);
}

}  // namespace
