// The set's write-ahead log (BASE.WAL), for the store's own files (see
// set_log.cpp for its bytes). A change is one record appended and synced:
// once it is durable the change is made, and the tables and indexes are then
// written in place without a sync. Whoever takes the set's lock next writes
// every whole record again, in order; a checkpoint syncs the set's files and
// starts the log afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/store/journal_parts.h"

namespace table_journal::parts {

// One file's part of a change, as the log holds it: the file is cut to
// `kept` bytes (the change makes it: empty), its regions written with their
// new bytes, and its size set.
struct LoggedFile {
    std::string name;  // as the log names it: the file's name in the set's folder
    std::string path;  // the file written: the set's own, as the set names it
    std::int64_t kept = 0;  // -1: the change makes the file
    std::int64_t size = 0;
    // Its size before the change (0: the change makes it; -1: a record read
    // back does not say).
    std::int64_t size_before = 0;
    std::vector<Region> regions;   // each with the bytes it replaces
    // Where the change holds the file open (a descriptor it keeps), the file
    // is written through it, and holds `length` bytes; -1: opened by name.
    int fd = -1;
    std::int64_t length = 0;
};

struct LogRecord {
    std::string intent;
    bool finishes_journal = false;  // made by the replay of a rollback journal's intent
    std::vector<LoggedFile> files;
};

// Past the log's bound (log_bound_records or log_bound_bytes).
bool past_bound(const SetLog& log);

// Opens the log at path under the set's lock and reads it through: every
// whole record of the header's generation, checked against the set
// (members), is counted, and with replay written again in order. A torn
// tail ends the log; the records this process noted written are skipped
// while the file is the one it kept open (see note_written). Anything at its name that cannot be a log, or a whole
// record that breaks the rules, is error 170 before any file is touched.
Result open_log(const std::string& path, const Members& members, bool replay, SetLog& log);

LogLook look_at_log(const std::string& path, const Members& members);

// Makes the log where there is none, its name durable (its folder synced),
// so that the next record costs only its own sync; its header is synced with
// that record (until then, a log whose header does not read back holds nothing).
Result make_ready(SetLog& log);
// Writes the record at the log's end (the log made first when there is none).
Result write_record(SetLog& log, const LogRecord& record, std::int64_t& length);
// Syncs the log (and its folder, when it was made): the change is made once
// this succeeds. On failure left says whether the record may still be on the
// disk (to_finish).
Result sync_record(SetLog& log, std::int64_t length);
// Writes zeros over the generation of the record at `at` and syncs the log:
// it means nothing then. False when that could not be done.
bool take_back(SetLog& log, std::int64_t at);
// Notes that the set's files hold every record up to the log's end, the last
// written by this process (finishes_journal: that one finished the set's
// rollback journal): its next lock of the log, as long as the file is as it
// was left, writes only the records after them again.
void note_written(SetLog& log, bool finishes_journal);
// Makes the files a durable record makes, each only where its name is free
// (never a file or a link that took it meanwhile), before any file is written.
Result make_new_files(const LogRecord& record);
// Writes a record's files in place, without a sync.
Result write_in_place(const LogRecord& record);
// Writes the log's records again, syncs the files they write (and their
// folder) and starts the log afresh. On failure the log is left as it was.
Result checkpoint(SetLog& log);

}  // namespace table_journal::parts
