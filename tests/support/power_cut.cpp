/*
 * Simulates power cuts over a recorded run of the table kit's file layer. Recording installs
 * record() as the disk recorder, so every DiskStep lands in one process-wide list. for_each_state
 * replays that list through a Model, which tracks for each inode and each folder what is durable
 * and what is still pending. At each cut point a Cutter asks the Model for the watched folder's
 * files under several Choices of what survives, drops repeats by hash and hands each new state on
 * twice, once for each Restart. replay and log_commits read the same record for what it says
 * happened, and Tally collects the failures a check adds for each state.
 */
#include "power_cut.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <cstdint>
#include <sstream>
#include <unordered_set>

namespace power_cut {

namespace fs = std::filesystem;

namespace {

// Tears fall at multiples of this many bytes of the file's offset, not of the write's own start.
constexpr std::int64_t sector = 512;

// Kept inside a function, so the list exists before the first record(); Recording's constructor
// clears it, so each Recording starts from an empty record.
std::vector<DiskStep>& recorded() {
    static std::vector<DiskStep> steps;
    return steps;
}

void record(const DiskStep& step) { recorded().push_back(step); }

// A path as the model names it: absolute, without "." or ".." or a trailing slash.
std::string normal(const std::string& path) {
    std::string p = fs::absolute(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string folder_of(const std::string& normal_path) { return fs::path(normal_path).parent_path().string(); }
std::string name_of(const std::string& normal_path) { return fs::path(normal_path).filename().string(); }

// A write past the end first grows the file with zeros: 5 bytes at offset 100 into a 10-byte file
// leave bytes 10 to 99 zero.
void put(std::string& file, std::int64_t offset, const char* data, std::size_t size) {
    const std::size_t at = static_cast<std::size_t>(offset);
    if (file.size() < at + size) file.resize(at + size, '\0');
    std::copy(data, data + size, file.begin() + static_cast<std::ptrdiff_t>(at));
}

// A change of a file's bytes or size, not durable until the file is synced.
struct ContentStep {
    int step = 0;  // its place in the record
    int inode = 0;
    bool truncate = false;
    std::int64_t offset = 0;  // truncate: the new size
    // Points into the recorded DiskStep's string, so the step list must outlive the model and stay
    // unchanged while it is used.
    const std::string* bytes = nullptr;

    // The write's pieces, cut at sector boundaries of the file.
    std::vector<std::pair<std::int64_t, std::int64_t>> sectors() const {
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
        const std::int64_t end = offset + static_cast<std::int64_t>(bytes->size());
        for (std::int64_t from = offset; from < end;) {
            const std::int64_t to = std::min(end, (from / sector + 1) * sector);
            pieces.emplace_back(from, to);
            from = to;
        }
        return pieces;
    }
};

// A change of a folder's entries: names given an inode, or taken away (-1).
struct EntryStep {
    int step = 0;
    std::vector<std::pair<std::string, int>> names;
};

// durable is what any cut keeps, current what a kill keeps; pending holds indexes into the model's
// content steps, in record order.
struct Inode {
    std::string durable, current;
    std::vector<std::size_t> pending;  // content steps since the last sync
};

// Names map to indexes of inodes. Pending entry steps stay in order because a cut keeps only a
// first run of them.
struct Folder {
    std::map<std::string, int> durable, current;
    std::vector<EntryStep> pending;  // since the last sync
};

// What a cut keeps of what is not durable.
struct Choice {
    std::vector<bool> keep;                         // by content step
    std::map<std::string, std::size_t> kept_entries;  // by folder: how many of its pending entry steps
    std::size_t torn = SIZE_MAX;                    // a content step of which only some sectors are kept
    std::vector<bool> torn_sectors;
};

class Model {
public:
    // Every file present before the run is durable from the start: each gets its own inode, named
    // in both the durable and the current map.
    Model(const std::string& folder, const Files& before) {
        Folder& f = folders_[folder];
        for (const auto& [name, bytes] : before) {
            inodes_.push_back({bytes, bytes, {}});
            f.durable[name] = f.current[name] = static_cast<int>(inodes_.size()) - 1;
        }
    }

    // Carries one recorded step out; false (with a test failure) when it does not fit.
    bool apply(const DiskStep& s, int index) {
        const std::string path = normal(s.path);
        switch (s.kind) {
        // The step lands on whatever inode the name points to now; current changes at once,
        // durable only at that inode's next sync.
        case DiskStep::Kind::write:
        case DiskStep::Kind::truncate: {
            const int inode = at(path);
            if (inode < 0) return misfit(s, index);
            content_.push_back({index, inode, s.kind == DiskStep::Kind::truncate, s.offset, &s.bytes});
            inodes_[inode].pending.push_back(content_.size() - 1);
            apply_content(inodes_[inode].current, content_.back());
            return true;
        }
        // A sync makes everything pending on the inode durable, whichever name reached it, and
        // leaves folder entries untouched.
        case DiskStep::Kind::sync: {
            const int inode = at(path);
            if (inode < 0) return misfit(s, index);
            inodes_[inode].durable = inodes_[inode].current;
            inodes_[inode].pending.clear();
            return true;
        }
        // Only entries become durable here; the files they name keep their own pending content. An
        // unseen folder is added, empty.
        case DiskStep::Kind::sync_folder: {
            Folder& f = folders_[path];
            f.durable = f.current;
            f.pending.clear();
            return true;
        }
        // A new, empty inode; a create over an existing name just points the name at the new
        // inode.
        case DiskStep::Kind::create:
            inodes_.push_back({});
            change_entries(path, index, {{name_of(path), static_cast<int>(inodes_.size()) - 1}});
            return true;
        case DiskStep::Kind::remove:
            if (at(path) < 0) return misfit(s, index);
            change_entries(path, index, {{name_of(path), -1}});
            return true;
        // Within one folder the dropped name and the new one form a single entry step, kept or
        // lost together; across folders each folder gets its own step, so a cut may keep either
        // without the other.
        case DiskStep::Kind::rename: {
            const int inode = at(path);
            const std::string to = normal(s.to);
            if (inode < 0) return misfit(s, index);
            if (folder_of(path) == folder_of(to)) {
                change_entries(path, index, {{name_of(path), -1}, {name_of(to), inode}});
            } else {
                change_entries(path, index, {{name_of(path), -1}});
                change_entries(to, index, {{name_of(to), inode}});
            }
            return true;
        }
        }
        // Reached only for a kind outside the enum's listed values.
        return misfit(s, index);
    }

    // Sorted, so the indexes come back in record order; they index Choice::keep directly.
    std::vector<std::size_t> pending_content() const {
        std::vector<std::size_t> all;
        for (const Inode& i : inodes_) all.insert(all.end(), i.pending.begin(), i.pending.end());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::map<std::string, std::size_t> pending_entries() const {
        std::map<std::string, std::size_t> counts;
        for (const auto& [name, f] : folders_)
            if (!f.pending.empty()) counts[name] = f.pending.size();
        return counts;
    }
    const ContentStep& content(std::size_t i) const { return content_[i]; }
    std::size_t content_count() const { return content_.size(); }

    // The watched folder's files as the choice leaves them.
    Files cut(const std::string& folder, const Choice& c) const {
        auto found = folders_.find(folder);
        if (found == folders_.end()) return {};
        const Folder& f = found->second;
        std::map<std::string, int> names = f.durable;
        const std::size_t kept = c.kept_entries.count(folder) ? c.kept_entries.at(folder) : 0;
        for (std::size_t i = 0; i < kept && i < f.pending.size(); ++i)
            for (const auto& [name, inode] : f.pending[i].names) {
                if (inode < 0) names.erase(name);
                else names[name] = inode;
            }
        Files files;
        for (const auto& [name, inode] : names) files[name] = bytes_of(inodes_[inode], c);
        return files;
    }

    Files now(const std::string& folder) const {
        auto found = folders_.find(folder);
        Files files;
        if (found == folders_.end()) return files;
        for (const auto& [name, inode] : found->second.current) files[name] = inodes_[inode].current;
        return files;
    }

private:
    // -1 when the folder or the name is unknown in the current view; apply treats that as a step
    // that does not fit.
    int at(const std::string& path) const {
        auto f = folders_.find(folder_of(path));
        if (f == folders_.end()) return -1;
        auto e = f->second.current.find(name_of(path));
        return e == f->second.current.end() ? -1 : e->second;
    }

    // The same list changes the current names at once and is queued as one pending step.
    void change_entries(const std::string& path, int index, std::vector<std::pair<std::string, int>> names) {
        Folder& f = folders_[folder_of(path)];
        for (const auto& [name, inode] : names) {
            if (inode < 0) f.current.erase(name);
            else f.current[name] = inode;
        }
        f.pending.push_back({index, std::move(names)});
    }

    static void apply_content(std::string& file, const ContentStep& c) {
        if (c.truncate) file.resize(static_cast<std::size_t>(c.offset), '\0');
        else put(file, c.offset, c.bytes->data(), c.bytes->size());
    }

    // Replays the inode's pending steps in order over a copy of its durable bytes. For the torn
    // step, keep is ignored and only the chosen sectors are copied: tearing the 1000/600 write as
    // kept, lost, kept copies bytes 1000 to 1023 and 1536 to 1599, leaving 1024 to 1535 as they
    // were.
    std::string bytes_of(const Inode& inode, const Choice& c) const {
        std::string file = inode.durable;
        for (std::size_t i : inode.pending) {
            const ContentStep& step = content_[i];
            if (i == c.torn) {
                const auto pieces = step.sectors();
                for (std::size_t p = 0; p < pieces.size(); ++p)
                    if (c.torn_sectors[p])
                        put(file, pieces[p].first, step.bytes->data() + (pieces[p].first - step.offset),
                            static_cast<std::size_t>(pieces[p].second - pieces[p].first));
            } else if (c.keep[i]) {
                apply_content(file, step);
            }
        }
        return file;
    }

    bool misfit(const DiskStep& s, int index) const {
        ADD_FAILURE() << "the record's step " << index << " does not fit what came before: " << static_cast<int>(s.kind)
                      << " " << s.path;
        return false;
    }

    std::vector<Inode> inodes_;
    std::map<std::string, Folder> folders_;
    std::vector<ContentStep> content_;
};

const char* kind_name(DiskStep::Kind k) {
    switch (k) {
    case DiskStep::Kind::write: return "write";
    case DiskStep::Kind::truncate: return "truncate";
    case DiskStep::Kind::sync: return "sync";
    case DiskStep::Kind::sync_folder: return "sync folder";
    case DiskStep::Kind::create: return "create";
    case DiskStep::Kind::rename: return "rename";
    case DiskStep::Kind::remove: return "remove";
    }
    return "?";
}

// Mixes in each byte, then a 0xFF after each string, so ("ab","c") and ("a","bc") mix differently;
// the map's sorted names fix the order.
std::uint64_t hash_of(const Files& files) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;  // where one string ends
    };
    for (const auto& [name, bytes] : files) {
        mix(name);
        mix(bytes);
    }
    return h;
}

// Builds the states of one cut point and hands on the distinct ones.
class Cutter {
public:
    Cutter(const Model& model, const std::string& folder, std::mt19937& random, Figures& figures,
           const std::function<void(const State&)>& each)
        : model_(model), folder_(folder), random_(random), figures_(figures), each_(each) {}

    // seen_ lives across calls, so a state already emitted at an earlier cut point is skipped here
    // and keeps that earlier point's done.
    void cut_at(const std::string& where, int done, int random_states) {
        done_ = done;
        pending_ = model_.pending_content();
        entries_ = model_.pending_entries();
        emit(where + ": every step not yet durable lost", nothing_kept());
        emit(where + ": every step kept", all_kept());
        tear_last_write(where);
        for (int n = 0; n < random_states; ++n) emit(where + ": random choice " + std::to_string(n + 1), random_choice());
    }

private:
    // kept_entries stays empty, so cut keeps no pending entry step in any folder.
    Choice nothing_kept() const {
        Choice c;
        c.keep.assign(model_.content_count(), false);
        return c;
    }
    Choice all_kept() const {
        Choice c;
        c.keep.assign(model_.content_count(), true);
        c.kept_entries = entries_;
        return c;
    }

    // Everything kept but the last write, of which only some sectors are.
    void tear_last_write(const std::string& where) {
        for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
            const ContentStep& step = model_.content(*it);
            if (step.truncate) continue;
            const std::size_t n = step.sectors().size();
            if (n < 2) return;
            for (std::size_t first : {std::size_t{1}, n / 2, n - 1}) {
                Choice c = all_kept();
                c.torn = *it;
                c.torn_sectors.assign(n, false);
                std::fill(c.torn_sectors.begin(), c.torn_sectors.begin() + static_cast<std::ptrdiff_t>(first), true);
                emit(where + ": the last write torn after " + std::to_string(first) + " of " + std::to_string(n) + " sectors", c);
            }
            Choice c = all_kept();
            c.torn = *it;
            c.torn_sectors.assign(n, true);
            c.torn_sectors[0] = false;
            emit(where + ": the last write without its first sector", c);
            return;
        }
    }

    // Each pending content step is kept with odds of one half, each folder keeps between 0 and all
    // of its pending entry steps, and about one choice in four also tears a randomly picked step,
    // only when that step is a kept write.
    Choice random_choice() {
        Choice c = nothing_kept();
        std::bernoulli_distribution coin(0.5);
        for (std::size_t i : pending_) c.keep[i] = coin(random_);
        for (const auto& [folder, count] : entries_)
            c.kept_entries[folder] = std::uniform_int_distribution<std::size_t>(0, count)(random_);
        // Now and then a kept write torn as well.
        if (!pending_.empty() && std::uniform_int_distribution<int>(0, 3)(random_) == 0) {
            const std::size_t i = pending_[std::uniform_int_distribution<std::size_t>(0, pending_.size() - 1)(random_)];
            const ContentStep& step = model_.content(i);
            if (!step.truncate && c.keep[i]) {
                c.torn = i;
                for (std::size_t s = 0; s < step.sectors().size(); ++s) c.torn_sectors.push_back(coin(random_));
            }
        }
        return c;
    }

    // tried counts every choice, states only those whose files hash to something new; done_
    // belongs to the current cut point.
    void emit(const std::string& what, const Choice& c) {
        Files files = model_.cut(folder_, c);
        ++figures_.tried;
        if (!seen_.insert(hash_of(files)).second) return;
        ++figures_.states;
        each_({what + ", after a new boot", files, done_, Restart::new_boot});
        each_({what + ", in the same boot", std::move(files), done_, Restart::same_boot});
    }

    const Model& model_;
    const std::string folder_;
    std::mt19937& random_;
    Figures& figures_;
    const std::function<void(const State&)>& each_;
    std::vector<std::size_t> pending_;
    std::map<std::string, std::size_t> entries_;
    std::unordered_set<std::uint64_t> seen_;
    int done_ = 0;
};

bool is_sync(const DiskStep& s) { return s.kind == DiskStep::Kind::sync || s.kind == DiskStep::Kind::sync_folder; }

}  // namespace

// Reads only regular files at the top level; subfolders and other entries are left out.
Files read_folder(const fs::path& folder) {
    Files files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Removes every entry not named in files, and any named entry that is not a regular file. In the
// same boot each file is truncated and written in place, so an existing file keeps its inode.
void write_folder(const fs::path& folder, const Files& files, Restart restart) {
    std::vector<fs::path> others;
    for (const auto& e : fs::directory_iterator(folder))
        if (!files.count(e.path().filename().string()) || !e.is_regular_file()) others.push_back(e.path());
    for (const fs::path& p : others) fs::remove_all(p);
    for (const auto& [name, bytes] : files) {
        // After a new boot each file is another inode: made beside its name
        // and renamed over it, so that the old one's number is not reused.
        const fs::path at = restart == Restart::new_boot ? folder / (name + ".restart") : folder / name;
        {
            std::ofstream out(at, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            EXPECT_TRUE(out.flush()) << at;
        }
        if (restart == Restart::new_boot) fs::rename(at, folder / name);
    }
}

void write_state(const fs::path& folder, const State& state) { write_folder(folder, state.files, state.restart); }

std::string spent_journal() {
    std::string bytes(64 * 1024, '\x55');
    std::fill_n(bytes.begin(), 8, '\0');
    return bytes;
}

// The error_code keeps is_directory from throwing; /dev/shm is used only when it can be written
// and searched.
fs::path scratch_parent() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    return fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0 ? shm : fs::temp_directory_path();
}

// Clears any earlier record before installing record(), so steps() holds only this recording's
// run.
Recording::Recording() {
    recorded().clear();
    set_disk_recorder(record);
}

Recording::~Recording() { set_disk_recorder(nullptr); }

const std::vector<DiskStep>& Recording::steps() const { return recorded(); }

// The random budget is spread evenly: 320 states over 9 cut points gives 35 per point, and over
// 400 points still 1 each. The fixed seed makes each run build the same states. A step that does
// not fit ends the walk at once, without the cut at the end.
Figures for_each_state(const fs::path& folder, const Files& before, const std::vector<DiskStep>& steps,
                       const std::function<void(const State&)>& each, int random_states, CutPoints points) {
    const std::string watched = normal(folder.string());
    Model model(watched, before);
    Figures figures;
    auto cut_before = [points](const DiskStep& s) { return points == CutPoints::every_step || is_sync(s); };
    figures.cut_points = 1 + static_cast<int>(std::count_if(steps.begin(), steps.end(), cut_before));
    const int per_point = std::max(1, random_states / figures.cut_points);
    std::mt19937 random(20240617);
    Cutter cutter(model, watched, random, figures, each);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DiskStep& s = steps[i];
        if (cut_before(s))
            cutter.cut_at("cut before step " + std::to_string(i + 1) + " (" + kind_name(s.kind) + " " +
                              fs::path(s.path).filename().string() + ")",
                          static_cast<int>(i), per_point);
        if (!model.apply(s, static_cast<int>(i + 1))) return figures;
    }
    cutter.cut_at("cut at the end", static_cast<int>(steps.size()), per_point);
    return figures;
}

// Writes below byte 1024 are header writes and never count. If the log existed before the run, a
// write at 2048 then a log sync counts 1 at once. If the run made the log, that sync only marks a
// commit as waiting, and it counts at the folder's next sync, which also makes later syncs count
// directly.
int log_commits(const std::vector<DiskStep>& steps, int done, const fs::path& log_path) {
    const std::string log = normal(log_path.string()), folder = folder_of(log);
    // The log's records begin at byte 1024, after the header's sector and the mark's.
    constexpr std::int64_t records_at = 1024;
    int commits = 0;
    bool record_written = false, synced_unnamed = false, made = false;
    for (int i = 0; i < done && i < static_cast<int>(steps.size()); ++i) {
        const DiskStep& s = steps[static_cast<std::size_t>(i)];
        const bool of_log = normal(s.path) == log;
        if (of_log && s.kind == DiskStep::Kind::create) made = true;
        if (of_log && s.kind == DiskStep::Kind::write && s.offset >= records_at) record_written = true;
        if (of_log && s.kind == DiskStep::Kind::sync && record_written) {
            record_written = false;
            if (made) synced_unnamed = true;
            else ++commits;
        }
        if (s.kind == DiskStep::Kind::sync_folder && made && normal(s.path) == folder) {
            made = false;
            if (synced_unnamed) ++commits;
            synced_unnamed = false;
        }
    }
    return commits;
}

// Stops at the first step that does not fit, returning the folder as the steps before it left it.
Files replay(const fs::path& folder, const Files& before, const std::vector<DiskStep>& steps) {
    const std::string watched = normal(folder.string());
    Model model(watched, before);
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (!model.apply(steps[i], static_cast<int>(i + 1))) break;
    return model.now(watched);
}

// Only failures on this thread are caught. A state counts as failed once, however many failures it
// adds; the first five failed states are kept as examples.
void Tally::check(const State& state, const std::function<void()>& check) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter catcher(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                          &results);
        check();
    }
    ++checked_;
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        ++failed_;
        if (examples_.size() < 5) examples_.push_back(state.what + ":\n" + r.message());
        return;
    }
}

void Tally::report(const std::string& name, const Figures& figures) const {
    std::printf("power cuts, %s: %d states built (of %d cuts tried) at %d cut points, each after a new boot and in "
                "the same boot: %d of %d failed\n",
                name.c_str(), figures.states, figures.tried, figures.cut_points, failed_, checked_);
    // Flushed so the line comes out before the failure that follows.
    std::fflush(stdout);
    if (failed_ == 0) return;
    std::ostringstream text;
    text << name << ": " << failed_ << " of " << checked_ << " states failed; the first:\n";
    for (const std::string& e : examples_) text << e << "\n";
    ADD_FAILURE() << text.str();
}

}  // namespace power_cut
