// Power cuts simulated from a record of what a run asked of the file system,
// as SQLite's crash tests do: the table kit's file layer records every step
// (set_disk_recorder), and the files of a folder are rebuilt as a cut before
// any sync, or at the end, could leave them; the next program then recovers.
//
// The file system is taken to keep this much, and no more:
// - A file's bytes and size are durable up to its last fdatasync. Each write
//   and change of size since then may be lost or kept, in any combination
//   (the page cache writes back in any order, and delayed allocation lets a
//   name reach the disk before the bytes of the file it names), and a write
//   may be torn at 512-byte sectors: some of its sectors kept, others not.
// - A folder's entries (a file made, renamed or removed) are durable up to the
//   folder's last fsync. Those made since are kept in the order they were
//   made: a cut keeps some first part of each folder's list, as a journalled
//   file system replays its journal in order. A rename from one folder to
//   another is two entries, the name dropped from one list and given in the
//   other, each kept or lost with its own folder.
// What ext4 (data=ordered, the default) may reorder is all taken: dirty pages
// of a file go out in any order, and delayed allocation lets a rename commit
// before the renamed file's blocks are written (auto_da_alloc catches only a
// rename over an existing file, and does not wait). ext4 also keeps more than
// the model does: its journal commits every folder's entries together and in
// order, and an fsync or fdatasync of any file commits all of them. None of
// that is assumed here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/tables/table_file.h"

namespace power_cut {

// A folder's regular files by name, each with its bytes.
using Files = std::map<std::string, std::string>;

// How the files come back after a cut: after a new boot, each file made anew
// (new inodes); or in the same boot, a disk that dropped its unsynced writes
// without one (a USB stick pulled and put back), each file written over in
// place, keeping its inode.
enum class Restart { new_boot, same_boot };

Files read_folder(const std::filesystem::path& folder);
// Makes folder hold exactly these files: every other entry in it goes.
void write_folder(const std::filesystem::path& folder, const Files& files, Restart restart = Restart::same_boot);

// A spent journal such as a killed program leaves, for a change to write
// over: 64 KiB, its first 8 bytes zero and the rest left over.
std::string spent_journal();

// Where to make the folders of a simulation: in memory where there is such
// a place (/dev/shm), so that the syncs of hundreds of recoveries cost
// nothing; else the system's temporary folder.
std::filesystem::path scratch_parent();

// Records every step of the table kit's file layer while one lives.
class Recording {
public:
    Recording();
    ~Recording();  // stops recording
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    const std::vector<DiskStep>& steps() const;
};

// One state a cut leaves in the folder, and how the machine comes back to it.
struct State {
    std::string what;  // where the cut came and what it lost
    Files files;
    int done = 0;  // the run's steps carried out before the cut: what had returned
    Restart restart = Restart::new_boot;
};
// Puts the folder in the state, as its restart gives it back.
void write_state(const std::filesystem::path& folder, const State& state);

struct Figures {
    int cut_points = 0;  // the syncs of the run, and its end
    int tried = 0;       // cuts tried: what each keeps of what was not durable
    int states = 0;      // distinct states built from them, each checked after both restarts
};

// Fewer random states under the sanitizers, whose runs are many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int default_random_states = 80;
#else
constexpr int default_random_states = 320;
#endif

// Where a run is cut: before each sync (and at the end), which is where what
// may be lost changes; or before every step, as a kill at each step would
// stop it, for runs such as a recovery that write much and sync little.
enum class CutPoints { syncs, every_step };

// Builds the states a power cut during a recorded run could leave in folder,
// which held `before` when the run began, and calls each with every distinct
// one, twice: after a new boot and after the same boot (see Restart). At each cut point: every step not yet durable lost; every one kept (as
// a kill leaves it); the last write torn at sectors; and random choices (a
// fixed seed, random_states spread over the cut points). Adds a test failure
// when the record does not fit the folder (a step on a file it never saw).
Figures for_each_state(const std::filesystem::path& folder, const Files& before, const std::vector<DiskStep>& steps,
                       const std::function<void(const State&)>& each, int random_states = default_random_states,
                       CutPoints points = CutPoints::syncs);

// The changes a set's log (the file at log_path) had made durable in the
// first `done` steps of a run: each sync of the log that followed a record
// written to it, once the log's name is durable too (its folder synced, when
// the run made the log). A cut after that many must find at least that many
// changes made. A log of the same name in another folder is not this one.
int log_commits(const std::vector<DiskStep>& steps, int done, const std::filesystem::path& log_path);

// The folder as the run left it, every step kept: what the record says
// happened, to be compared with what did.
Files replay(const std::filesystem::path& folder, const Files& before, const std::vector<DiskStep>& steps);

// The states a check failed, for a test's figures. check() runs with the test
// failures it adds caught: a state fails when it adds any.
class Tally {
public:
    void check(const State& state, const std::function<void()>& check);
    int checked() const { return checked_; }
    int failed() const { return failed_; }
    // Prints "power cuts, NAME: N states built (of T cuts tried) at P cut points, each after a new
    // boot and in the same boot: F of C failed" and
    // adds a test failure naming the first failed states, if any.
    void report(const std::string& name, const Figures& figures) const;

private:
    int checked_ = 0, failed_ = 0;
    std::vector<std::string> examples_;
};

}  // namespace power_cut
