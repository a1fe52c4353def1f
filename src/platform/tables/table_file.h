// The one way the table kit reads and writes its files (.DBF tables, .NDX
// indexes). Outside a change every write goes straight to the file. While a
// change is held (table_journal.h), writes are kept in memory instead, and
// every read of a file sees them; the journal later writes them for good.
// A file made during a change is not on the disk until the change commits:
// until then it is known by its name, and reads see only what the change
// wrote.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// How a file is opened.
enum class FileAccess {
    read_or_write,  // for writing when allowed, else for reading (writes then fail)
    write,          // for writing, or not at all
    create,         // for writing, made empty (made when missing)
};

struct HeldFile;

class TableFile {
public:
    // Opens path (never through a symbolic link when writing is wanted); out
    // stays empty on failure.
    static bool open(const std::string& path, FileAccess access, std::unique_ptr<TableFile>& out);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    const std::string& path() const { return path_; }
    bool writable() const { return writable_; }
    std::int64_t size() const;  // -1 on an error

    // Up to size bytes: how many came before the end of the file, or -1.
    std::int64_t read_at(std::int64_t offset, void* data, std::size_t size) const;
    // Exactly size bytes; the end of the file before them is a failure.
    bool read_whole_at(std::int64_t offset, void* data, std::size_t size) const;
    bool write_at(std::int64_t offset, const void* data, std::size_t size);
    bool truncate(std::int64_t size);

private:
    TableFile(int fd, std::string path, bool writable);
    HeldFile* held_file() const;
    bool attach() const;
    mutable int fd_;  // -1: a file a change makes, until it is on the disk
    std::string path_;
    bool writable_;
    mutable dev_t device_ = 0;
    mutable ino_t inode_ = 0;
};

// Tests: called before every step that changes a file on disk (a write, a
// change of size, a sync, a rename or a removal) with the step and the file;
// when it returns false the step fails as a failed write would, with the
// errno the hook sets (ENOSPC, say; none is a plain failure). nullptr: none.
using TableWriteHook = bool (*)(const char* step, const std::string& path);
void set_table_write_hook(TableWriteHook hook);
// Asks the write hook about a step that changes a file on disk; true when there is none.
bool table_write_allowed(const char* step, const std::string& path);

// ---- Tests: a record of what reached the file system, step by step, so that
// a test can rebuild the files as a power cut at any moment would leave them.

// One step that changed the file system, recorded once it returned.
struct DiskStep {
    enum class Kind { write, truncate, sync, sync_folder, create, rename, remove };
    Kind kind = Kind::write;
    std::string path;         // the file; sync_folder: the folder; rename: where from
    std::string to;           // rename: where to
    std::int64_t offset = 0;  // write: where; truncate: the new size
    std::string bytes;        // write: what
};
using DiskRecorder = void (*)(const DiskStep& step);
void set_disk_recorder(DiskRecorder recorder);  // nullptr: none
// Passes a step that succeeded to the recorder, when there is one.
void record_disk_step(DiskStep::Kind kind, const std::string& path, std::int64_t offset = 0);
void record_disk_write(const std::string& path, std::int64_t offset, const void* data, std::size_t size);
void record_disk_rename(const std::string& from, const std::string& to);

// ---- The writes held during a change (for table_journal.cpp).

// One file's held writes. Bytes the change has not written read as the file
// held them, up to `kept` (a truncation lowers it), and as zeros beyond.
struct HeldFile {
    std::string path;          // as first written through
    int fd = -1;               // a descriptor of its own, closed by release()
    dev_t device = 0;
    ino_t inode = 0;
    bool created = false;      // the change makes the file: no descriptor until the commit makes it
    std::int64_t start_size = 0;  // the file's size when the change first wrote to it
    std::int64_t kept = 0;
    std::int64_t size = 0;     // the size the change gives it
    std::map<std::int64_t, std::vector<std::uint8_t>> regions;  // by offset, never overlapping or touching

    void release();
};

// From now on, writes are held. False when they already are.
bool hold_table_writes();
bool table_writes_held();
// Whether the held change makes the file at path (on the disk only once it commits).
bool table_file_made(const std::string& path);
// Ends the holding and hands over what was held.
std::vector<HeldFile> take_held_writes();
