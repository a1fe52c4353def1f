// A game in play holds its set: while one is played, quizmake's changes stop
// at once and touch nothing, or with --wait are made once it has ended; its
// reading commands go on; two games play one set together. The games are
// child processes that take the set as the game does at its start.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "game/set_hold.h"
#include "data/game_tables.h"
#include "formats/files.h"
#include "messages.h"
#include "platform/tables/table_kit.h"
#include "quizmake_fixture.h"
#include "set/opened_table.h"
#include "startup/file_set.h"
#include "tool_machine.h"

namespace {

constexpr const char* in_play = "a game is being played on this set; run this again when it has ended, or add --wait";

// Whether a byte came down fd within the time; false at its end or after it.
bool byte_within(int fd, std::chrono::milliseconds time) {
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, static_cast<int>(time.count())) == 1 && ::read(fd, &byte, 1) == 1;
}

// A game in a child process: set up as the game starts (prepare_game_set),
// then, when told to end, reads every question of the set once more and ends
// with status 0 when every read went through.
class PlayedGame {
public:
    explicit PlayedGame(const FileSet& set) {
        if (::pipe(ready_) != 0 || ::pipe(end_) != 0) return;
        child_ = ::fork();
        if (child_ == 0) play(set);
        holding_ = child_ > 0 && byte_within(ready_[0], std::chrono::seconds(5));
    }
    ~PlayedGame() { end(); }
    PlayedGame(const PlayedGame&) = delete;
    PlayedGame& operator=(const PlayedGame&) = delete;

    bool holding() const { return holding_; }
    // Its exit status; -1 when it could not be had.
    int end() {
        if (child_ <= 0) return -1;
        char byte = 1;
        int status = 0;
        bool ended = ::write(end_[1], &byte, 1) == 1 && ::waitpid(child_, &status, 0) == child_;
        child_ = 0;
        for (int fd : {ready_[0], ready_[1], end_[0], end_[1]}) ::close(fd);
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    [[noreturn]] void play(const FileSet& set) {
        use_tool_kit_handlers();
        form_file_set(set.base_name);
        prepare_game_set();
        char byte = 1;
        bool told = ::write(ready_[1], &byte, 1) == 1 && ::read(end_[0], &byte, 1) == 1;
        std::vector<TableError> errors;
        CollectTableErrors collect(errors);
        int read = 0;
        for (const std::string& q : set.question_file_names) {
            OpenedTable table(q);
            for (std::int32_t r = 1; table.ok() && r <= record_count(); ++r, ++read)
                if (go_record(r) != 0 || !text_value(field_ref("LINE_1"))) errors.push_back({});
        }
        ::_exit(told && errors.empty() && read > 0 ? 0 : 1);
    }

    int ready_[2] = {-1, -1}, end_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

// quizmake in a child process, its standard error into a file; waited for by finished().
class QuizmakeProcess {
public:
    QuizmakeProcess(const std::vector<std::string>& args, const std::string& err) : err_(err) {
        child_ = ::fork();
        if (child_ == 0) {
            int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 2) != 2) ::_exit(99);
            std::ostringstream out;
            ::_exit(quizmake_main(args, out));
        }
    }
    ~QuizmakeProcess() { finished(); }
    QuizmakeProcess(const QuizmakeProcess&) = delete;
    QuizmakeProcess& operator=(const QuizmakeProcess&) = delete;

    bool running() { return child_ > 0 && ::waitpid(child_, &status_, WNOHANG) == 0; }
    // Its exit status, once it has ended.
    int finished() {
        if (child_ > 0 && ::waitpid(child_, &status_, 0) == child_) child_ = 0;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    std::string said() const {
        std::string text;
        read_file(err_, text);
        return text;
    }

private:
    std::string err_;
    pid_t child_ = -1;
    int status_ = 0;
};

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
        auto start = std::chrono::steady_clock::now();
        Outcome o = quizmake(args);
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err, "quizmake: " + set.base_name + ": " + in_play + "\n") << args[0];
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << args[0] << " waited";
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
    QuizmakeProcess deleting({"delete", "--wait", base, "1", "2"}, dir.file("delete.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(deleting.running());
    EXPECT_EQ(deleting.said(),
              "quizmake: " + set.base_name + ": waiting for the game being played on this set to end\n");
    EXPECT_TRUE(set_bytes(base) == before) << "the set changed while the game was played";
    EXPECT_EQ(played.end(), 0) << "the game read on";
    EXPECT_EQ(deleting.finished(), 0) << deleting.said();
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
