/*
 * Checks the game's files with xBase readers from outside the project: a Python script built on
 * dbfread and a Perl script built on XBase::ndx, both run through popen with their output
 * captured. The scripts' text output is parsed and compared with the records the test expects, and
 * each mismatch is reported as a non-fatal gtest failure. outside_readers_missing probes once
 * whether both tools are present, so callers can note the gap and skip these checks.
 */
#include "outside_readers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

struct Run {
    int status = -1;  // the exit status, -1 when it did not exit
    std::string output;
};

// Standard error is merged into the captured output. A failed popen leaves status -1 and empty
// output, and a child ended by a signal also gives -1.
Run run(const std::string& command) {
    Run r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) r.output.append(chunk, n);
    int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Adds a leading space and single quotes, so a path joins a command line as one argument.
std::string quoted(const std::string& path) { return " '" + path + "'"; }

// QUIZ_INTEROP_DIR must be a string literal for this concatenation; Python is run by its absolute
// path, while perl is looked up on PATH.
const std::string python_script = "/usr/bin/python3" + quoted(QUIZ_INTEROP_DIR "/dbf_interop.py");
const std::string perl_script = "perl" + quoted(QUIZ_INTEROP_DIR "/ndx_walk.pl");

// Only trailing blanks are cut, the padding a fixed-width name field carries.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Ten significant digits, with no trailing zeros: 150 gives "150" and 12.5 gives "12.5", which is
// the text the script output is compared with.
std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// A final separator gives no empty last part, e.g. "3\tA.DBF\n" splits on newlines into one line.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// dbfread's record count of every table, by path; a failure for each it rejects.
bool expect_tables_read(const OutsideSet& set, std::size_t hall_records) {
    std::string command = python_script + " count";
    for (const std::string& t : set.tables) command += quoted(t);
    Run r = run(command);
    bool ok = r.status == 0;
    if (!ok) ADD_FAILURE() << "dbfread rejects the set (status " << r.status << "):\n" << r.output;
    std::map<std::string, std::string> counts;
    for (const std::string& line : split(r.output, '\n')) {
        std::vector<std::string> parts = split(line, '\t');
        // Each line the script prints is "count<TAB>path"; lines of any other shape are ignored.
        if (parts.size() == 2) counts[parts[1]] = parts[0];
    }
    for (const std::string& t : set.tables) {
        if (counts.count(t)) continue;
        ok = false;
        ADD_FAILURE() << "dbfread gave no count for " << t;
    }
    // A hall of fame table with no count reads as an empty string here and so also fails.
    if (counts[set.hof] != std::to_string(hall_records)) {
        ok = false;
        ADD_FAILURE() << "dbfread reads " << counts[set.hof] << " records of " << set.hof << ", not " << hall_records;
    }
    return ok;
}

struct WalkedEntry {
    std::size_t record = 0;
    std::string key, name, points;
};

// XBase::ndx's walk of an index: one entry a line, "record [key] name points".
bool walk(const OutsideSet& set, const std::string& index, std::vector<WalkedEntry>& entries) {
    Run r = run(perl_script + quoted(set.hof) + quoted(index));
    if (r.status != 0) {
        ADD_FAILURE() << "XBase::ndx rejects " << index << " (status " << r.status << "):\n" << r.output;
        return false;
    }
    for (const std::string& line : split(r.output, '\n')) {
        std::vector<std::string> parts = split(line, '\t');
        if (parts.size() != 4 || parts[1].size() < 2 || parts[1].front() != '[' || parts[1].back() != ']') {
            ADD_FAILURE() << "XBase::ndx, " << index << ": a line out of form: " << line;
            return false;
        }
        // The key's brackets are removed, so "[150]" becomes "150"; the brackets let keys that
        // begin or end with blanks keep them.
        entries.push_back({std::strtoul(parts[0].c_str(), nullptr, 10), parts[1].substr(1, parts[1].size() - 2), parts[2], parts[3]});
    }
    return true;
}

// Every record once, with its own name and points, its key that of the
// record, the keys in order; every earlier player once.
bool expect_walk_holds_the_hall(const std::string& index, bool points_key, const std::vector<WalkedEntry>& entries,
                                const std::vector<HallOfFameRecord>& hall, const std::vector<std::string>& earlier) {
    bool ok = true;
    // Each use marks the check as failed and returns the prefix that names the index.
    auto fail = [&]() -> std::string {
        ok = false;
        return "XBase::ndx, " + index + ": ";
    };
    if (entries.size() != hall.size()) ADD_FAILURE() << fail() << entries.size() << " entries, " << hall.size() << " records";
    std::vector<int> seen(hall.size() + 1, 0);
    std::map<std::string, int> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WalkedEntry& e = entries[i];
        if (e.record < 1 || e.record > hall.size()) {
            ADD_FAILURE() << fail() << "an entry names record " << e.record;
            continue;
        }
        ++seen[e.record];
        ++names[e.name];
        const HallOfFameRecord& want = hall[e.record - 1];
        if (e.name != trimmed(want.name) || e.points != number(want.points))
            ADD_FAILURE() << fail() << "record " << e.record << " reads " << e.name << " " << e.points << ", not "
                          << want;
        // Points keys are compared as number text and name keys without their trailing blanks;
        // points keys must ascend by numeric value, name keys by byte order.
        if ((points_key ? e.key : trimmed(e.key)) != (points_key ? number(want.points) : trimmed(want.name)))
            ADD_FAILURE() << fail() << "record " << e.record << " has the key [" << e.key << "]";
        if (i > 0) {
            const std::string& before = entries[i - 1].key;
            bool in_order = points_key ? std::strtod(before.c_str(), nullptr) <= std::strtod(e.key.c_str(), nullptr)
                                       : before <= e.key;
            if (!in_order) ADD_FAILURE() << fail() << "[" << e.key << "] after [" << before << "]";
        }
    }
    for (std::size_t n = 1; n < seen.size(); ++n)
        if (seen[n] != 1) ADD_FAILURE() << fail() << seen[n] << " entries for record " << n;
    // Each earlier player must appear under exactly one entry, matched by the trimmed name.
    for (const std::string& player : earlier)
        if (names[trimmed(player)] != 1) ADD_FAILURE() << fail() << names[trimmed(player)] << " entries for " << player;
    return ok;
}

}  // namespace

const std::string& outside_readers_missing() {
    // Probed once per process. An empty result means both tools ran; otherwise it holds the first
    // tool's name and its output.
    static const std::string missing = [] {
        Run python = run(python_script + " count");
        if (python.status != 0) return "dbfread for /usr/bin/python3: " + python.output;
        Run perl = run("perl -MXBase -e 1");
        if (perl.status != 0) return "Perl's XBase: " + perl.output;
        return std::string();
    }();
    return missing;
}

void note_not_read_outside(const std::string& what, const std::string& missing) {
    // Trailing blanks and newlines of the tool output are cut; output made only of them leaves an
    // empty text.
    const std::string note = what + ": not read by outside xBase software, missing here: " +
                             missing.substr(0, missing.find_last_not_of(" \n") + 1);
    std::fprintf(stderr, "%s\n", note.c_str());
    testing::Test::RecordProperty("outside_readers", note);
}

// Returns true when a tool is missing, after printing the note and recording it as the test
// property outside_readers.
bool note_outside_readers_missing(const std::string& what) {
    if (outside_readers_missing().empty()) return false;
    note_not_read_outside(what, outside_readers_missing());
    return true;
}

bool expect_outside_software_reads(const OutsideSet& set, const std::vector<HallOfFameRecord>& hall,
                                   const std::vector<std::string>& earlier_players) {
    bool ok = expect_tables_read(set, hall.size());
    for (const std::string& index : {set.hpx, set.hnx}) {
        std::vector<WalkedEntry> entries;
        bool walked = walk(set, index, entries);
        // ok comes last so that an earlier failure does not skip this index's checks, while a
        // failed walk skips only the comparison; only the .HPX walk is compared by points.
        ok = walked && expect_walk_holds_the_hall(index, index == set.hpx, entries, hall, earlier_players) && ok;
    }
    return ok;
}

bool expect_outside_software_reads_text(const std::string& source, const std::string& set_path,
                                        const std::string& codec, const std::vector<std::string>& names) {
    std::string command = python_script + " sample" + quoted(source) + quoted(set_path) + quoted(codec);
    for (const std::string& n : names) command += quoted(n);
    Run r = run(command);
    // The script's output is always echoed to standard output, so a failure shows what each reader
    // produced.
    std::printf("%s", r.output.c_str());
    if (r.status != 0) ADD_FAILURE() << "dbfread or python3-dbf reads " << set_path << " otherwise (status " << r.status << ")";
    return r.status == 0;
}
