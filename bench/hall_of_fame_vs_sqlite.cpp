// The hall of fame's rewrite, append and ten highest totals, by the table kit
// and by SQLite (hall_of_fame_sqlite.c) in one run on the same disk, so the
// figures can be set side by side. Every SQLite change is a transaction made
// durable (synchronous=FULL), by the argument with the rollback journal
// (0, journal_mode=DELETE) or the write-ahead log (1, journal_mode=WAL, the
// mode SQLite recommends: one sync per commit).
//
// Kit figures, by the argument: 0 "as written", the kit without any flush;
// 1 "fsync", the table and both indexes flushed after each change, durable but
// without the store to make the three files change together; 2 each change
// made as the end of a game makes it: the set's lock taken, the change held
// and committed through the store with an intent, the lock let go; 3 the same
// without an intent, as quizmake changes a set; 4 as 3, followed by what a
// program does with the set as it ends (remove_spent_table_journals), as one
// quizmake command costs; 5 one whole game's use of the set: start-up's lock,
// which makes the log (prepare_table_set_log), the results stored with an
// intent, the lock again to read the ten best, and the program's end, which
// checkpoints the log and removes it.
//
// The floor under every durable change: one 512-byte pwrite and fdatasync of
// a file on the same disk, in place (0) or appending (1).
//
// Run it with TMPDIR on the disk to measure (a tmpfs makes every flush free).
// With `--changes N CASE` it makes N changes of one case and nothing else,
// for counting the system calls of a change (bench/hall_of_fame_table.py runs
// it under strace twice and takes the difference).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "hall_of_fame_fixture.h"
#include "hall_of_fame_sqlite.h"
#include "platform/store/store.h"

namespace {

Hall& kit_hall() {
    static Hall h;
    return h;
}

void c_name_of(int n, char out[7]) { std::memcpy(out, name_of(n).c_str(), 7); }

enum SqliteJournal { rollback, write_ahead };
const char* const sqlite_labels[] = {"sqlite, journal_mode=DELETE, synchronous=FULL",
                                     "sqlite, journal_mode=WAL, synchronous=FULL"};

SqliteHall* sqlite_hall(std::int64_t mode) {
    static SqliteHall* halls[2] = {};
    SqliteHall*& h = halls[mode == write_ahead];
    if (!h) h = sqlite_hall_open(kit_hall().dir.c_str(), hall_size, c_name_of, 42, mode == write_ahead);
    if (!h) std::abort();
    return h;
}

// Flushes the kit's three files to the disk.
class KitFlush {
public:
    explicit KitFlush(const Hall& h) {
        for (const char* file : {"/HOF.DBF", "/HOF.HPX", "/HOF.HNX"}) fds_.push_back(::open((h.dir + file).c_str(), O_RDONLY | O_CLOEXEC));
    }
    ~KitFlush() {
        for (int fd : fds_) ::close(fd);
    }
    bool sync() const {
        bool ok = true;
        for (int fd : fds_) ok = ::fsync(fd) == 0 && ok;
        return ok;
    }

private:
    std::vector<int> fds_;
};

enum Durability { as_written, fsync_only, journal, journal_without_intent, quizmake_command, whole_game };
const char* const durability_labels[] = {"kit, as written (no flush)", "kit, fsync, no store",
                                         "kit, lock + store with intent (durable, as a game)",
                                         "kit, lock + store without intent (durable, as quizmake)",
                                         "kit, as quizmake, and the program's end (one quizmake command)",
                                         "kit, one whole game: start-up, results, champions, the program's end"};

// About the size of a game's: four players' names and figures, the question pointers.
const std::string bench_intent(120, 'I');

// One change of the hall, made as durable as the argument asks.
template <typename Change>
bool change_hall(Hall& h, const KitFlush& flush, Durability how, Change change) {
    if (how == as_written || how == fsync_only) return change() && (how == as_written || flush.sync());
    const std::string intent = how == journal || how == whole_game ? bench_intent : std::string();
    bool done = true;
    if (how == whole_game) {
        done = lock_table_set(h.base().c_str(), {}) == 0 && prepare_table_set_log() == 0;
        end_table_set_work();
    }
    done = done && lock_table_set(h.base().c_str(), {}) == 0 && begin_table_change(intent) == 0 && change() &&
           commit_table_change() == 0;
    end_table_set_work();
    if (how == whole_game) {
        done = done && lock_table_set(h.base().c_str(), {}) == 0 && h.top_ten() >= 0;
        end_table_set_work();
    }
    if (how == quizmake_command || how == whole_game) done = remove_spent_table_journals() == 0 && done;
    return done;
}

void BM_KitRewrite(benchmark::State& state) {
    Hall& h = kit_hall();
    KitFlush flush(h);
    auto how = static_cast<Durability>(state.range(0));
    for (auto _ : state) {
        std::string name = h.random_name();
        int points = static_cast<int>(1 + h.rng() % 100);
        if (!change_hall(h, flush, how, [&] { return h.rewrite(name, points); })) state.SkipWithError("rewrite failed");
    }
    state.SetLabel(durability_labels[how]);
}
BENCHMARK(BM_KitRewrite)->Arg(as_written)->Arg(fsync_only)->Arg(journal)->Arg(journal_without_intent)->Arg(quizmake_command)->Arg(whole_game)->Unit(benchmark::kMicrosecond);

void BM_KitAppend(benchmark::State& state) {
    Hall& h = kit_hall();
    KitFlush flush(h);
    auto how = static_cast<Durability>(state.range(0));
    for (auto _ : state) {
        if (!change_hall(h, flush, how, [&] { return h.append(); })) state.SkipWithError("append failed");
    }
    state.SetLabel(durability_labels[how]);
}
BENCHMARK(BM_KitAppend)->Arg(as_written)->Arg(fsync_only)->Arg(journal)->Arg(journal_without_intent)->Arg(quizmake_command)->Arg(whole_game)->Unit(benchmark::kMicrosecond);

void BM_KitTopTen(benchmark::State& state) {
    Hall& h = kit_hall();
    for (auto _ : state) {
        double sum = h.top_ten();
        if (sum < 0) state.SkipWithError("go_bottom failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("kit");
}
BENCHMARK(BM_KitTopTen)->Unit(benchmark::kMicrosecond);

void BM_SqliteRewrite(benchmark::State& state) {
    SqliteHall* s = sqlite_hall(state.range(0));
    Hall& h = kit_hall();  // its generator picks the names
    for (auto _ : state) {
        if (sqlite_hall_rewrite(s, h.random_name().c_str(), static_cast<int>(1 + h.rng() % 100)) != 0)
            state.SkipWithError("rewrite failed");
    }
    state.SetLabel(sqlite_labels[state.range(0)]);
}
BENCHMARK(BM_SqliteRewrite)->Arg(rollback)->Arg(write_ahead)->Unit(benchmark::kMicrosecond);

void BM_SqliteAppend(benchmark::State& state) {
    SqliteHall* s = sqlite_hall(state.range(0));
    Hall& h = kit_hall();
    int appended = 0;
    for (auto _ : state) {
        std::string player = name_of(2 * hall_size + appended++);
        if (sqlite_hall_append(s, player.c_str(), static_cast<int>(h.rng() % 5000), 3, 4) != 0) state.SkipWithError("append failed");
    }
    state.SetLabel(sqlite_labels[state.range(0)]);
}
BENCHMARK(BM_SqliteAppend)->Arg(rollback)->Arg(write_ahead)->Unit(benchmark::kMicrosecond);

void BM_SqliteTopTen(benchmark::State& state) {
    SqliteHall* s = sqlite_hall(rollback);
    for (auto _ : state) {
        double sum = sqlite_hall_top_ten(s);
        if (sum < 0) state.SkipWithError("top ten failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("sqlite");
}
BENCHMARK(BM_SqliteTopTen)->Unit(benchmark::kMicrosecond);

// A file on the bench's disk for the floor: one 512-byte write and its sync.
class SyncedFile {
public:
    SyncedFile() : path_(kit_hall().dir + "/FLOOR.BIN") {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::ftruncate(fd_, file_size) != 0 || ::fsync(fd_) != 0) std::abort();
    }
    ~SyncedFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SyncedFile(const SyncedFile&) = delete;
    SyncedFile& operator=(const SyncedFile&) = delete;

    // In place: a sector of the file's first mebibyte; appending: at its end.
    bool write(bool appending) {
        const off_t at = appending ? end_ : static_cast<off_t>(kit_hall().rng() % (file_size / 512)) * 512;
        if (::pwrite(fd_, block_, sizeof block_, at) != static_cast<ssize_t>(sizeof block_)) return false;
        if (appending) end_ += static_cast<off_t>(sizeof block_);
        return ::fdatasync(fd_) == 0;
    }

private:
    static constexpr off_t file_size = 1 << 20;
    std::string path_;
    int fd_ = -1;
    off_t end_ = file_size;
    char block_[512] = {};
};

enum Floor { in_place, appending };
const char* const floor_labels[] = {"one pwrite + fdatasync, in place", "one pwrite + fdatasync, appending"};

void BM_Floor(benchmark::State& state) {
    SyncedFile file;
    for (auto _ : state) {
        if (!file.write(state.range(0) == appending)) state.SkipWithError("pwrite or fdatasync failed");
    }
    state.SetLabel(floor_labels[state.range(0)]);
}
BENCHMARK(BM_Floor)->Arg(in_place)->Arg(appending)->Unit(benchmark::kMicrosecond);

// The cases the system calls are counted for, by name, each one change.
std::map<std::string, std::function<bool()>> counted_cases() {
    Hall& h = kit_hall();
    static KitFlush flush(h);
    static SyncedFile floor;
    static int appended = 0;
    auto kit = [&h](Durability how, bool append) -> std::function<bool()> {
        return [&h, how, append] {
            if (append) return change_hall(h, flush, how, [&] { return h.append(); });
            const std::string name = h.random_name();
            const int points = static_cast<int>(1 + h.rng() % 100);
            return change_hall(h, flush, how, [&] { return h.rewrite(name, points); });
        };
    };
    auto sqlite = [&h](SqliteJournal mode, bool append) -> std::function<bool()> {
        return [&h, mode, append] {
            SqliteHall* s = sqlite_hall(mode);
            if (append) return sqlite_hall_append(s, name_of(2 * hall_size + appended++).c_str(), 10, 3, 4) == 0;
            return sqlite_hall_rewrite(s, h.random_name().c_str(), static_cast<int>(1 + h.rng() % 100)) == 0;
        };
    };
    return {
        {"game-rewrite", kit(journal, false)},
        {"game-append", kit(journal, true)},
        {"quizmake-rewrite", kit(journal_without_intent, false)},
        {"quizmake-append", kit(journal_without_intent, true)},
        {"quizmake-command-rewrite", kit(quizmake_command, false)},
        {"quizmake-command-append", kit(quizmake_command, true)},
        {"whole-game-rewrite", kit(whole_game, false)},
        {"whole-game-append", kit(whole_game, true)},
        {"sqlite-delete-rewrite", sqlite(rollback, false)},
        {"sqlite-delete-append", sqlite(rollback, true)},
        {"sqlite-wal-rewrite", sqlite(write_ahead, false)},
        {"sqlite-wal-append", sqlite(write_ahead, true)},
        {"floor-in-place", [] { return floor.write(false); }},
        {"floor-appending", [] { return floor.write(true); }},
    };
}

// Makes n changes of one case after building what it changes: 0, or 2 when
// the case is unknown, 1 when a change fails.
int count_changes(const std::string& name, int n) {
    auto cases = counted_cases();
    auto found = cases.find(name);
    if (found == cases.end()) {
        std::fprintf(stderr, "unknown case %s; the cases:", name.c_str());
        for (const auto& c : cases) std::fprintf(stderr, " %s", c.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (name.rfind("sqlite", 0) == 0) sqlite_hall(name.find("wal") != std::string::npos ? write_ahead : rollback);
    std::printf("changes begin\n");  // what comes before is the building, the same in every run
    std::fflush(stdout);
    for (int i = 0; i < n; ++i)
        if (!found->second()) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--changes") return count_changes(argv[3], std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
