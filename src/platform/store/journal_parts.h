// What the store's own files share (never included outside src/platform/store):
// the state of the change and the lock, the steps on disk (store_steps.cpp),
// reading what lies at a log's name (file_reading.cpp), and the upgrade from
// the formats of older versions (old_formats.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/table_journal.h"
#include "platform/tables/table_file.h"

namespace table_journal::parts {

struct State;
Result remove_spent_journals(State& s);

// The set's files: each as a journal or log may name it (last path component,
// upper case), and the file that is opened for it, found as the set finds its
// own (the exact name first), never by the spelling a journal carries.
struct Member {
    std::string key, path;
};
using Members = std::vector<Member>;

// The set's log as the holder of the set's lock knows it.
struct SetLog {
    std::string path;
    int fd = -1;
    std::uint64_t generation = 0;
    std::int64_t end = 0;     // where the next record goes; 0: no log (or none usable) yet
    std::int64_t size = 0;    // the file's length: past end, zeros it was grown by, or older records
    std::int64_t records = 0;
    bool finishes_journal = false;  // a whole record finished an older version's rollback journal
    bool folder_synced = true;      // false from the moment the log is made until its folder is synced
    Members members;                 // of the set: the files its records may name
    // The records this process wrote itself and knows the set's files hold:
    // those before `end` (0: none) of this generation. Nothing on the disk
    // marks it; it lasts while the log is kept open from one lock to the next.
    struct Written {
        std::int64_t end = 0, records = 0;
        std::uint64_t generation = 0;
        std::uint64_t last_hash = 0;  // the hash that ends the last of them
        long process = 0;
        bool finishes_journal = false;  // one of them did
    } written;
    void close();  // and forgets what it wrote
};

// What a change of the locked set has come to. Each step checks the one it
// comes from (in test and sanitizer builds); after an error the store
// refuses another change until the set is taken again.
enum class ChangeState { none, locked, record_written, record_durable, files_written, checkpointing, error };
void move_to(ChangeState to);

struct State {
    bool active = false;
    std::string journal;
    std::string intent;
    std::string to_replay;  // the journal recover left for a change to replace
    int lock_fd = -1;
    std::string lock_path;
    ChangeState change = ChangeState::none;
    SetLog log;          // of the locked set, once read (log_read)
    bool log_read = false;
    Members members;     // of the locked set
    std::vector<std::string> files;  // its names, as the lock's taker gave them
    // A set whose log was left past its bound, for the program to checkpoint as it ends.
    struct Due {
        std::string lock_path, journal, log;
        std::vector<std::string> files;
    } due;
    ~State() { remove_spent_journals(*this); }
};
State& state();

Result fail(int error, const std::string& file, std::string detail = {});
// A step on disk that failed, with the errno it left; called at once, before
// anything else can change errno.
Result fail_step(int error, const std::string& file, std::string detail = {});

bool same_folder(const std::string& a, const std::string& b);
bool exists_at(const std::string& path);

// ---- Steps on disk (store_steps.cpp), each asked of the write hook first.

bool step_sync(int fd, const std::string& path);
// Makes a folder's entries (a file made, renamed or removed) durable.
bool step_sync_folder(const std::string& path);
bool step_write(int fd, const std::string& path, std::int64_t offset, const void* data, std::size_t size);
bool step_truncate(int fd, const std::string& path, std::int64_t size);
bool step_remove(const std::string& path);
bool step_rename(const std::string& from, const std::string& to);

// ---- Reading what lies at a name (file_reading.cpp).

// A journal file held open while it is read.
struct JournalFile {
    int fd = -1;
    struct stat st {};
    JournalFile() = default;
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    ~JournalFile() {
        if (fd >= 0) ::close(fd);
    }
};

// What lies at a journal's or log's name, opened (for writing where it may
// be, with for_writing) only where it is a regular file with one name, never
// through a link nor waiting on a FIFO. kind says what it is not otherwise.
struct Named {
    bool there = false;  // something lies at the name
    std::string what;    // in words, what it is
    std::string fault;   // why it cannot be used
};
Named open_named(const std::string& path, bool for_writing, const char* kind, JournalFile& file);

struct Region {
    std::int64_t offset = 0;
    std::string bytes;
    std::string replaced;  // the log's: the bytes they write over (zeros past the file's end); empty: not known
};

inline constexpr std::uint64_t fnv_basis = 14695981039346656037ull;
// The hash of bytes, or of what came before them and then them (h: the hash so far).
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = fnv_basis);
void put16(std::string& out, std::uint32_t v);
void put32(std::string& out, std::uint32_t v);
void put64(std::string& out, std::uint64_t v);
std::string system_error(const char* what);
// Reads a journal or log front to back in pieces, never whole, hashing what
// it passes on: what reading costs is bounded whatever the file claims.
class PieceReader {
public:
    PieceReader(int fd, std::int64_t size, std::int64_t from);
    using Use = std::function<void(const char*, std::size_t)>;
    // Passes the next n bytes on, piece by piece; false when the file holds fewer.
    bool take(std::uint64_t n, const Use& use = {});
    // A little-endian number of width bytes.
    bool number(int width, std::uint64_t& v);
    std::int64_t pos() const { return pos_; }
    std::int64_t left() const { return size_ - pos_; }
    int error() const { return error_; }  // errno of a read that failed, 0 when none
    std::uint64_t hash = fnv_basis;       // of every byte passed on since it was last set

private:
    int fd_;
    std::int64_t size_, pos_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    int error_ = 0;
};

// The first `most` bytes of the regular file at path, or all of them (-1);
// false past the largest file a set holds.
bool read_start(const std::string& path, std::int64_t most, std::string& out);

// Where the first hole of a sparse file begins; its size where it has none.
std::int64_t first_hole(const JournalFile& file);

Members member_keys(const std::vector<std::string>& files, const std::string& journal);
const Member* member_named(const Members& members, const std::string& name);
// A name from a journal or log as a message shows it: a hostile one may be long.
std::string shown(const std::string& name);

// ---- The formats of older versions (old_formats.cpp), read, never written.

// Rewrites a log in the first layout ("QUIZWAL1") in this one, records as
// they are, before the log is opened; nothing where the log is in this layout.
Result upgrade_first_layout(const std::string& log_path);
bool first_layout(const std::string& log_path);
// Whether a journal lies at the name that is not spent.
bool pending(const std::string& journal);
// Finishes the rollback journal a killed program of an older version left,
// once the log's records are written again: its original bytes go back
// (unless finished: a record of the log carried its intent out already) and
// it is removed; where its change carried an intent and replaying, it stays
// and intent is set, for a change that carries it out again to remove it.
Result finish_old_journal(const std::string& journal_path, const Members& members, bool finished, bool replaying,
                          std::string& intent);
// A journal beside no BASE.CFG: one an older version's placement left before
// anything moved is removed; other tells of any other change's.
Result finish_old_unplaced(const std::string& journal_path, const Members& members, bool& other);
Result remove_journal(const std::string& journal);
// rename that fails with EEXIST when to is taken.
bool rename_new(const std::string& from, const std::string& to);

}  // namespace table_journal::parts
