// Changes to a set of tables, all or nothing, in the manner of a rollback
// journal: the writes of a change are held in memory (table_file.h); at the
// commit the original bytes of everything about to change, the original file
// sizes and an opaque intent go to the journal, which is made durable before
// any file is touched; then the files are written in place (those the change
// makes are made only now) and made durable, and the journal is marked spent
// (removed when the program ends). A program killed half-way leaves the
// journal; whoever takes the set next puts the original bytes back and may
// carry the intent out again. A journal cut short (the kill came while it was
// written) means nothing was changed yet.
//
// One program at a time changes a set: an exclusive flock on one of its files
// (the configuration table), held for the whole change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/store.h"

namespace table_journal {

// What a change that failed left of itself: nothing, its journal to finish, or the change.
using Left = ChangeLeft;

struct Result {
    int error = 0;        // 0, or the kit's error number
    int cause = 0;        // the errno of the step that failed; 0 when none tells
    std::string file;     // the file concerned
    std::string detail;   // newline-separated detail lines
    Left left = Left::nothing;
    explicit operator bool() const { return error == 0; }
};

// Starts a change whose journal will be journal_path; every file it writes must
// lie in the journal's folder. Refused while a change is open or an unfinished
// change's journal is there (but the one recover left to replay).
Result begin(const std::string& journal_path, const std::string& intent);
bool active();
// Makes the change durable. On failure before the journal was complete nothing
// has changed; after, the original bytes are put back at once where possible,
// and the journal stays for the next taker when they cannot be, or when the
// change carries an intent. The result's left tells which.
Result commit();
// Drops the held writes (files the change makes were never on the disk).
void abandon();

// Finishes what a killed program left: puts the original bytes back. When the
// change carried an intent and replaying, its journal stays and intent is set:
// the next begin() with that intent may then replace it, carrying it out
// again; otherwise the journal is removed, as is a torn one.
// files are the set's files (paths or names, in any case): a journal that
// names any other, or anything else at the journal's name that cannot be used
// (see look), is refused with error 170 before any file is touched, and left.
Result recover(const std::string& journal_path, const std::vector<std::string>& files, bool replaying,
               std::string& intent);

// What lies at a journal's name, as recover judges it, and what a journal there holds.
struct Look {
    enum Kind {
        nothing,
        spent,       // a committed change's: it means nothing
        unfinished,  // a change to finish: recover puts back what it holds
        cut_short,   // by a crash while it was written: recover removes it
        unusable,    // no journal recover can use: fault says why
    } kind = nothing;
    std::string what;   // in words: "a file of 120 bytes", "a FIFO", "a folder", ...
    std::string fault;  // unusable: why
    // As far as a journal could be read: its change's intent, and the files
    // it would put back (a few of each file's byte ranges).
    std::string intent;
    struct File {
        std::string name;
        std::int64_t size = -1;  // before the change; -1: the change made it
        std::int64_t regions = 0, bytes = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // [from, to)
    };
    std::vector<File> files;
};
// Looks without a lock, reads a journal without trusting it, and changes nothing.
Look look(const std::string& journal_path, const std::vector<std::string>& files);
// Moves what lies at the journal's name to the free name `to` beside it, as it lies.
Result set_aside(const std::string& journal_path, const std::string& to);

// Whether a journal (or one cut short) lies at journal_path.
bool unfinished(const std::string& journal_path);

// Moves files made elsewhere to their names beside the journal, all or none,
// the first (the set's lock file) first. A name a regular file holds is
// replaced, that file's bytes journalled whole; a free name is recorded as
// made by the change, and taken only while it is free. The first file is
// locked before it has its name, so whoever opens the set waits until all
// are in place; the journal is locked too (see finish_unplaced). Every file
// and the folder it comes from are synced before anything moves, so that a
// power cut never leaves a name on bytes that were not on the disk. On
// failure what was replaced is put back at once where it can be; left tells.
struct Move {
    std::string from, to;
};
Result place(const std::string& journal_path, const std::vector<Move>& moves);
// Finishes what a place() killed before its first file had its name left:
// a journal beside no lock file, which is removed, nothing having been
// moved. Refused while its writer is still at work; the journal of any other
// change (no file of which may be thrown away), or what cannot be used as a
// journal of the set's files, is left, and other set.
Result finish_unplaced(const std::string& journal_path, const std::vector<std::string>& files,
                       const std::string& lock_path, bool& other);

// Takes an exclusive lock on the file at path. While another program holds it,
// waits without spinning; after a second, and at every check after that,
// calls waiting (first: the first call).
Result lock(const std::string& path, const std::function<void(bool first)>& waiting);
// Removes the journals this program spent, each under its set's lock when no
// other program holds it; also done when the program's statics go.
void remove_spent();
// Whether this program spent a journal it has not removed yet.
bool spent_left();
void unlock();
bool locked();

// A second lock on the same file, apart from the one above: a set's use.
// Programs that read the set throughout their run share it; one that changes
// what they read has it alone. It is taken before the lock above and never
// waited for while that is held, so that neither waits for the other in turn.
// One use at a time: a new one lets go of the last. With wait false, alone
// gives up at once while others use the set (busy); otherwise it waits as
// lock does, calling waiting.
enum class Use { shared, alone };
Result use(const std::string& path, Use how, bool wait, const std::function<void(bool first)>& waiting, bool& busy);
void stop_using();

}  // namespace table_journal
