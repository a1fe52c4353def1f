// A set of tables read by xBase software this project did not write: every
// table read whole by Python's dbfread (and, for its text, by python3-dbf),
// and both indexes of the hall of fame walked by Perl's XBase::ndx
// (tests/interop/dbf_interop.py and ndx_walk.pl).
// These readers know nothing of our journal: call them only once the kit has
// opened the set under its lock, which puts back what a kill left half-done.
#pragma once

#include <string>
#include <vector>

#include "hall_of_fame_files.h"

struct OutsideSet {
    std::vector<std::string> tables;  // every table's file, the hall of fame's among them
    std::string hof, hpx, hnx;        // the hall of fame and its points and name indexes
};

// Empty when /usr/bin/python3 has dbfread and perl has XBase; else what is missing.
const std::string& outside_readers_missing();

// Says on standard error and in the test's record (the property
// "outside_readers") that `what` was not read by outside software because
// `missing` is missing here. The test goes on, and passes or fails on its own
// checks: a skip would hide that they ran.
void note_not_read_outside(const std::string& what, const std::string& missing);
// The same for these outside readers, when they are missing; true then.
bool note_outside_readers_missing(const std::string& what);

// Adds a test failure for each table or index the outside software rejects,
// for a hall-of-fame count other than hall's, for an index walk that does not
// name every record once with that record's name and points, in its key's
// order, and for an earlier player not found exactly once in each walk.
// True when nothing failed. Needs outside_readers_missing() empty.
bool expect_outside_software_reads(const OutsideSet& set, const std::vector<HallOfFameRecord>& hall,
                                   const std::vector<std::string>& earlier_players);

// Adds a test failure unless dbfread and python3-dbf, each choosing its codec
// from the tables' language-driver byte, read every table of the set at
// set_path (PATH/BASE) with `codec` ("cp866"), their text as the set's source
// folder gives it (settings.txt, questions.csv) and the hall of fame's names
// (UTF-8) in record order. What each reader chose goes to the test's output.
// True when nothing failed. Needs outside_readers_missing() empty.
bool expect_outside_software_reads_text(const std::string& source, const std::string& set_path,
                                        const std::string& codec, const std::vector<std::string>& names);
