/*
 * Tests NdxIndex, a tree of 512-byte blocks under a header block. It uses three kinds of file:
 * ones written byte by byte through RawIndex and index_bytes, ones the index creates itself, and
 * ones grown by random changes and checked against a std::multimap model. TreeBytes rereads a
 * flushed file without NdxIndex. It checks that each branch key equals the last key of the subtree
 * before it, and that a plain descent from the root finds each key. Cursor moves, insert and
 * remove are checked for order, for equal and unique keys, for damaged blocks, which must report
 * error 140 and not hang, and for write failures.
 */
#include "platform/tables/ndx_index.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>

#include "platform/tables/key_expression.h"
#include "platform/tables/table_limits.h"
#include "numbered_name.h"
#include "table_files.h"

namespace fs = std::filesystem;

namespace {

// A hall-of-fame record with two more fields for the type checks.
//   0 flag, 1-6 NAME, 7-12 POINTS, 13 PAID, 14-21 BORN
std::vector<DbfField> hof_fields() {
    return {{"NAME", 'C', 6, 0, 1}, {"POINTS", 'N', 6, 0, 7}, {"PAID", 'L', 1, 0, 13}, {"BORN", 'D', 8, 0, 14}};
}

// "%-6.6s" left-justifies NAME and cuts it to six bytes, and "%6d" right-justifies POINTS. Then
// comes '?' for PAID and eight blanks for BORN. The first 22 bytes are kept (1 + 6 + 6 + 1 + 8),
// which drops the terminating NUL.
std::vector<std::uint8_t> hof_record(const std::string& name, int points) {
    char text[32];
    std::snprintf(text, sizeof text, " %-6.6s%6d?        ", name.c_str(), points);
    return std::vector<std::uint8_t>(text, text + 22);
}

std::string name_key(const std::string& name) {
    // Padding to six blanks gives the same bytes that a NAME key holds for the record.
    std::string k = name;
    k.resize(6, ' ');
    return k;
}

// ---- Index files built byte by byte, as another program might have written them.

struct RawEntry {
    // A block number, which is 0 in every leaf entry; TreeBytes treats a block whose first child
    // is 0 as a leaf.
    std::uint32_t child;
    std::uint32_t record;
    std::string key;
};
struct RawBlock {
    std::vector<RawEntry> entries;
    std::uint32_t last_child = 0;  // a branch's child behind its last entry
    int count = -1;                // the stored count when it should lie
};
struct RawIndex {
    // By default the index is one empty leaf in block 1, which is also the root.
    std::uint32_t root = 1;
    std::uint32_t next_block = 0;  // 0: one past the last block given
    int key_length = 6;
    int per_block = 31;
    int key_type = 0;
    // 16 bytes hold the 4-byte child, the 4-byte record and the 6-byte key. 31 such entries take
    // 496 bytes after the 4-byte block count, so they fit in a block.
    int entry_size = 16;
    // Written as two bytes at offset 22, so 0x100 sets only byte 23 and leaves byte 22 zero.
    int unique = 0;
    std::string expression = "NAME";
    std::vector<RawBlock> blocks = {RawBlock{}};  // blocks 1, 2, ...
    std::size_t cut_to = 0;                       // when not 0, the file ends here
};

void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    // Writes little-endian, lowest byte first, as TreeBytes::get reads it back.
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> index_bytes(const RawIndex& x) {
    // Block 0 is the header and block n starts at n * 512. The header holds root at 0, the next
    // free block at 4, key length at 12, entries per block at 14, key type at 16, entry size at
    // 18, the unique flag at 22 and the expression text at 24. Bytes the layout does not use stay
    // zero.
    std::vector<std::uint8_t> b((x.blocks.size() + 1) * 512, 0);
    put(b, 0, x.root, 4);
    // Left at 0, the next free block is one past the last block given, e.g. 2 for the default
    // single leaf.
    put(b, 4, x.next_block ? x.next_block : static_cast<std::uint32_t>(x.blocks.size() + 1), 4);
    put(b, 12, static_cast<std::uint32_t>(x.key_length), 2);
    put(b, 14, static_cast<std::uint32_t>(x.per_block), 2);
    put(b, 16, static_cast<std::uint32_t>(x.key_type), 2);
    put(b, 18, static_cast<std::uint32_t>(x.entry_size), 2);
    put(b, 22, static_cast<std::uint32_t>(x.unique), 2);
    std::memcpy(b.data() + 24, x.expression.data(), x.expression.size());
    for (std::size_t n = 0; n < x.blocks.size(); ++n) {
        const RawBlock& blk = x.blocks[n];
        std::size_t base = (n + 1) * 512;
        // A count of -1 means "use the real number of entries", so a test can store a count that
        // disagrees with the entries written.
        int count = blk.count >= 0 ? blk.count : static_cast<int>(blk.entries.size());
        put(b, base, static_cast<std::uint32_t>(count), 2);
        // Entries start 4 bytes into the block, after the 2-byte count, and are spaced by
        // entry_size, not by the key's own length.
        std::size_t at = base + 4;
        for (const RawEntry& e : blk.entries) {
            put(b, at, e.child, 4);
            put(b, at + 4, e.record, 4);
            std::memcpy(b.data() + at + 8, e.key.data(), e.key.size());
            at += static_cast<std::size_t>(x.entry_size);
        }
        // A branch with count entries has count + 1 children. The last child sits in the child
        // field of the slot after the last entry, which is where TreeBytes::child(n, count) reads
        // it.
        if (blk.last_child) put(b, at, blk.last_child, 4);
    }
    // Cuts the file short (or pads it with zeros) to test files whose last block is incomplete.
    if (x.cut_to) b.resize(x.cut_to);
    return b;
}

RawBlock leaf(std::initializer_list<std::pair<const char*, std::uint32_t>> entries) {
    RawBlock b;
    for (auto& [name, record] : entries) b.entries.push_back({0, record, name_key(name)});
    return b;
}

// Two leaves (blocks 1 and 2) under a root branch (block 3) whose one key bounds the first.
RawIndex two_leaves(RawBlock left, RawBlock right, const std::string& key) {
    RawIndex raw;
    raw.root = 3;
    RawBlock branch;
    // The branch entry points to block 1 and carries no record. Its key is meant to be the last
    // key of block 1, and its last child is block 2.
    branch.entries = {{1, 0, key}};
    branch.last_child = 2;
    raw.blocks = {std::move(left), std::move(right), branch};
    return raw;
}

// ---- Reading a tree from its bytes, as a reader that seeks down the
// branches and never steps on to the next leaf does.

class TreeBytes {
public:
    explicit TreeBytes(Bytes bytes) : b_(std::move(bytes)) {
        // The header is read straight from the bytes: any non-zero key type means numeric keys,
        // which are compared as doubles.
        numeric_ = get(16, 2) != 0;
        key_length_ = get(12, 2);
        entry_size_ = get(18, 2);
    }
    // Every branch key that is not, byte for byte, the last key of the
    // subtree it leads to (as an index built afresh has it), as "block: key".
    std::vector<std::string> loose_branch_keys() const {
        // The walk is in key order, and last carries the last leaf key seen so far, so after a
        // child's subtree it holds that subtree's last key.
        std::vector<std::string> loose;
        std::string last;
        walk(get(0, 4), last, loose);
        return loose;
    }
    // Whether a seek from the root finds the key: at each branch the first
    // key at or above it leads on, and the leaf reached holds the key.
    bool seek_finds(const std::string& key) const {
        std::uint32_t n = get(0, 4);
        // The depth cap of 10 ends the descent on a file whose branches form a loop; such a seek
        // reports not found.
        for (int depth = 0; depth < 10; ++depth) {
            std::size_t count = get(n * 512, 2), slot = 0;
            while (slot < count && below(key_at(n, slot), key)) ++slot;
            // In a leaf, a slot neither below nor above the key holds an equal key. No step to the
            // next leaf is taken, so a branch key that is too small makes the seek fail.
            if (!branch(n)) return slot < count && !below(key, key_at(n, slot));
            n = child(n, slot);
        }
        return false;
    }

private:
    std::uint32_t get(std::size_t at, int bytes) const {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b_.at(at + static_cast<std::size_t>(i));
        return v;
    }
    std::size_t entry(std::uint32_t n, std::size_t slot) const { return n * 512 + 4 + slot * entry_size_; }
    std::uint32_t child(std::uint32_t n, std::size_t slot) const { return get(entry(n, slot), 4); }
    // A block with no entries counts as a leaf, so an empty root reads as an empty tree.
    bool branch(std::uint32_t n) const { return get(n * 512, 2) > 0 && child(n, 0) != 0; }
    std::string key_at(std::uint32_t n, std::size_t slot) const {
        return bytes_text(b_, entry(n, slot) + 8, key_length_);
    }
    bool below(const std::string& a, const std::string& b) const {
        // For text, std::string compares its chars as unsigned bytes, the same order the Model
        // uses.
        return numeric_ ? key_double(a) < key_double(b) : a < b;
    }
    void walk(std::uint32_t n, std::string& last, std::vector<std::string>& loose) const {
        std::size_t count = get(n * 512, 2);
        if (!branch(n)) {
            if (count > 0) last = key_at(n, count - 1);
            return;
        }
        // The loop runs to slot == count so that the last child, which has no key after it, is
        // walked too.
        for (std::size_t slot = 0; slot <= count; ++slot) {
            walk(child(n, slot), last, loose);
            // A branch key is loose when it differs from the last key of the subtree just walked.
            // E.g. a key of KARL over a leaf ending in BOB is reported as "3: KARL  ".
            if (slot < count && key_at(n, slot) != last) loose.push_back(std::to_string(n) + ": " + key_at(n, slot));
        }
    }
    Bytes b_;
    bool numeric_;
    std::size_t key_length_, entry_size_;
};

// ---- Walking an index into a list.

using Walk = std::vector<std::pair<std::string, std::uint32_t>>;

Walk walk_forward(NdxIndex& index) {
    Walk w;
    // The loop ends on the first false from go_first or next. last_error must then still test
    // true, which shows the walk stopped at the end and not on an error.
    for (bool ok = index.go_first(); ok; ok = index.next()) w.emplace_back(index.current().key, index.current().record);
    EXPECT_TRUE(index.last_error()) << index.last_error().detail;
    return w;
}

Walk walk_backward(NdxIndex& index) {
    Walk w;
    for (bool ok = index.go_last(); ok; ok = index.prev()) w.emplace_back(index.current().key, index.current().record);
    EXPECT_TRUE(index.last_error()) << index.last_error().detail;
    // The backward walk is reversed so it can be compared directly with a forward walk.
    return {w.rbegin(), w.rend()};
}

std::vector<std::uint32_t> records_of(const Walk& w) {
    std::vector<std::uint32_t> r;
    for (auto& e : w) r.push_back(e.second);
    return r;
}

class NdxIndexTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string path = dir.file("TEST.NDX");

    std::unique_ptr<NdxIndex> open_index(const std::string& p) {
        // The pointer stays null when open fails, and the failure is also flagged in the test with
        // the code and detail.
        std::unique_ptr<NdxIndex> index;
        NdxResult r = NdxIndex::open(p, hof_fields(), index);
        EXPECT_TRUE(r) << r.error << " " << r.detail;
        return index;
    }
    std::unique_ptr<NdxIndex> create_empty(const std::string& expression, bool unique = false) {
        // The index is created with no records, and then reopened through open so that both paths
        // run.
        NdxResult r = NdxIndex::create(path, hof_fields(), expression, unique, {});
        EXPECT_TRUE(r) << r.error << " " << r.detail;
        return open_index(path);
    }
    std::unique_ptr<NdxIndex> open_raw(const RawIndex& raw) {
        write_bytes(path, index_bytes(raw));
        return open_index(path);
    }
};

// Each case changes one thing in a default RawIndex, which opens cleanly, and expects open to
// refuse with the given code and leave the pointer null.
TEST_F(NdxIndexTest, RefusesBadHeadersOnOpening) {
    struct Case {
        const char* fault;
        std::function<void(RawIndex&)> spoil;
        int error;
    } cases[] = {
        {"header of 279 bytes", [](RawIndex& x) { x.blocks.clear(); x.cut_to = 279; }, 140},
        {"key length 0", [](RawIndex& x) { x.key_length = 0; }, 320},
        {"key length 101", [](RawIndex& x) { x.key_length = 101; x.entry_size = 112; }, 320},
        {"entry size smaller than key length + 8", [](RawIndex& x) { x.entry_size = 13; }, 320},
        {"entry size leaves no room for four entries", [](RawIndex& x) { x.entry_size = 130; }, 320},
        {"3 entries per block", [](RawIndex& x) { x.per_block = 3; }, 320},
        {"51 entries per block", [](RawIndex& x) { x.per_block = 51; }, 320},
        {"root block 0", [](RawIndex& x) { x.root = 0; }, 320},
        {"root beyond the block count", [](RawIndex& x) { x.root = 2; }, 320},
        {"block count beyond the file", [](RawIndex& x) { x.next_block = 3; }, 320},
        {"logical key expression", [](RawIndex& x) { x.expression = "PAID"; x.key_length = 1; }, 350},
        {"character key in a numeric index", [](RawIndex& x) { x.key_type = 1; }, 360},
        {"character key longer than the key length", [](RawIndex& x) { x.key_length = 5; }, 360},
        {"numeric key in a character index", [](RawIndex& x) { x.expression = "POINTS"; x.key_length = 8; }, 360},
        {"numeric key of 6 bytes", [](RawIndex& x) { x.expression = "POINTS"; x.key_type = 1; }, 360},
        {"expression naming no field", [](RawIndex& x) { x.expression = "SURNAME"; }, key_error_unknown_field},
        {"expression with a function we do not evaluate", [](RawIndex& x) { x.expression = "TRIM(NAME)"; },
         key_error_unsupported},
        {"date key", [](RawIndex& x) { x.expression = "BORN"; x.key_length = 8; x.key_type = 1; }, key_error_type},
    };
    // Worked examples: key length 101 also raises the entry size to 112, so that only the length
    // is wrong, since 101 + 8 = 109 fits and 4 × 112 + 4 = 452 fits a block. An entry size of 13
    // is below 6 + 8 = 14. An entry size of 130 gives 4 × 130 = 520, over 512. With one block,
    // next_block is 2, so root 2 lies beyond it, and next_block 3 claims a block past the file's
    // 1024 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        RawIndex raw;
        c.spoil(raw);
        write_bytes(path, index_bytes(raw));
        std::unique_ptr<NdxIndex> index;
        NdxResult r = NdxIndex::open(path, hof_fields(), index);
        EXPECT_EQ(r.error, c.error) << r.detail;
        EXPECT_EQ(index, nullptr);
    }
    std::unique_ptr<NdxIndex> index;
    EXPECT_EQ(NdxIndex::open(dir.file("MISSING.NDX"), hof_fields(), index).error, 120);
    // A good header in a file larger than any index (sparse).
    write_bytes(path, index_bytes(RawIndex{}));
    // The header is good, but resize_file makes the file one byte larger than
    // table_limits::largest_file, and open refuses it by size alone.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(table_limits::largest_file) + 1);
    EXPECT_EQ(NdxIndex::open(path, hof_fields(), index).error, 320);
    EXPECT_STREQ(NdxIndex::own_error_text(key_error_unknown_field), "Key Expression Names no Field of the Table");
}

TEST_F(NdxIndexTest, AcceptsWhatOtherWritersDo) {
    // Lower-case expression with blanks, entries padded to 20 bytes, a unique
    // flag in byte 23 only, a two-level tree, and a file whose last block is short.
    RawIndex raw;
    // A lower-case expression with blanks around it is accepted, and unique 0x100 puts the flag in
    // byte 23 only.
    raw.expression = " name  ";
    raw.entry_size = 20;
    raw.unique = 0x100;
    raw.root = 3;
    RawBlock branch;
    branch.entries = {{1, 0, name_key("BOB")}};
    branch.last_child = 2;
    raw.blocks = {leaf({{"ADA", 4}, {"BOB", 2}}), leaf({{"CARL", 1}, {"DORA", 3}}), branch};
    // The file ends at byte 3 × 512 + 4 + 2 × 20 + 4 = 1584, inside block 3 and short of the 2048
    // bytes four blocks would fill. The branch's entry and its last child, which ends at byte
    // 1564, both lie before the cut.
    raw.cut_to = 3 * 512 + 4 + 2 * 20 + 4;
    std::unique_ptr<NdxIndex> index = open_raw(raw);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->unique());
    EXPECT_TRUE(index->character_key());
    // The order follows the names ADA, BOB, CARL and DORA, not the record numbers.
    EXPECT_EQ(records_of(walk_forward(*index)), (std::vector<std::uint32_t>{4, 2, 1, 3}));
    EXPECT_EQ(records_of(walk_backward(*index)), (std::vector<std::uint32_t>{4, 2, 1, 3}));
    // "CA" is shorter than the key length and lands on the first key at or after it, CARL.
    ASSERT_TRUE(index->seek("CA"));
    EXPECT_EQ(index->current().record, 1u);
}

TEST_F(NdxIndexTest, DamagedBlocksAreErrorsNotCrashesOrHangs) {
    struct Case {
        const char* fault;
        std::function<void(RawIndex&)> spoil;
    } cases[] = {
        {"a branch whose child is itself",
         [](RawIndex& x) { x.blocks = {RawBlock{{{1, 0, name_key("A")}}, 1, -1}}; }},
        {"a child pointing back up the path",
         [](RawIndex& x) {
             // Block 1 leads to block 2 and block 2 leads back to block 1, a loop two levels deep.
             x.blocks = {RawBlock{{{2, 0, name_key("A")}}, 2, -1}, RawBlock{{{1, 0, name_key("A")}}, 1, -1}};
         }},
        {"a child beyond the block count",
         [](RawIndex& x) { x.blocks = {RawBlock{{{9, 0, name_key("A")}}, 9, -1}}; }},
        {"a branch whose last child is the header",
         [](RawIndex& x) { x.blocks = {RawBlock{{{2, 0, name_key("A")}}, 0, -1}, RawBlock{}}; }},
        {"an entry count beyond the block's room",
         [](RawIndex& x) { x.blocks = {leaf({{"A", 1}})}; x.blocks[0].count = 32; }},
        {"an entry count beyond the header's maximum",
         [](RawIndex& x) { x.per_block = 4; x.blocks = {leaf({{"A", 1}})}; x.blocks[0].count = 5; }},
        {"a chain of branches 40 deep",
         [](RawIndex& x) {
             x.blocks.clear();
             // Blocks 1 to 39 are branches that each lead to the next block, and block 40 is the
             // only leaf.
             for (std::uint32_t n = 1; n < 40; ++n) x.blocks.push_back(RawBlock{{{n + 1, 0, name_key("A")}}, n + 1, -1});
             x.blocks.push_back(leaf({{"A", 1}}));
         }},
    };
    // Each damaged file has a sound header, so open succeeds. The damage shows only when blocks
    // are read: every move, insert and remove must fail with 140 and leave the current record at
    // 0. For the count cases, 32 entries of 16 bytes would need 4 + 512 bytes, more than a block,
    // and 5 entries exceed the header's per_block of 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        RawIndex raw;
        c.spoil(raw);
        std::unique_ptr<NdxIndex> index = open_raw(raw);
        ASSERT_TRUE(index);
        EXPECT_FALSE(index->go_first());
        EXPECT_EQ(index->last_error().error, 140);
        EXPECT_FALSE(index->go_last());
        EXPECT_EQ(index->last_error().error, 140);
        EXPECT_FALSE(index->seek("A"));
        EXPECT_EQ(index->last_error().error, 140);
        EXPECT_EQ(index->insert({name_key("B"), 7}).error, 140);
        EXPECT_EQ(index->remove({name_key("A"), 1}).error, 140);
        EXPECT_EQ(index->current().record, 0u);
    }
}

TEST_F(NdxIndexTest, AnEarlierMoveIntoADamagedBlockDoesNotStopAnInsertElsewhere) {
    // The right-hand leaf is damaged; the left-hand one, where the new key goes, is sound.
    RawIndex raw = two_leaves(leaf({{"ADA", 4}, {"BOB", 2}}), leaf({{"CARL", 1}}), name_key("BOB"));
    // The right leaf claims 32 entries. Stepping off BOB, the left leaf's last entry, has to read
    // it and fails.
    raw.blocks[1].count = 32;
    std::unique_ptr<NdxIndex> index = open_raw(raw);
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->seek("BOB"));
    EXPECT_FALSE(index->next());
    EXPECT_EQ(index->last_error().error, 140);

    // The insert goes into the sound left leaf and must succeed even though the cursor's last move
    // ended in an error.
    EXPECT_TRUE(index->insert({name_key("ABE"), 9}));
    ASSERT_TRUE(index->go_first());
    EXPECT_EQ(index->current().record, 9u);
}

TEST_F(NdxIndexTest, SharedBlocksDoNotMakeAnEndlessSearch) {
    // Ten levels of branches whose 31 slots all lead to the next level: a
    // tree of 31^10 leaves in 11 blocks, all holding the same key.
    RawIndex raw;
    raw.blocks.clear();
    for (std::uint32_t n = 1; n <= 10; ++n) {
        RawBlock b;
        // Thirty keys plus the last child make 31 slots, all leading to block n + 1. Every block
        // below the root can therefore be reached by 31 paths from the one above.
        for (int i = 0; i < 30; ++i) b.entries.push_back({n + 1, 0, name_key("A")});
        b.last_child = n + 1;
        raw.blocks.push_back(b);
    }
    RawBlock bottom;
    // The leaf holds records 1 to 31, all under key A, so record 999 is in none of the paths and a
    // lookup for it cannot stop early.
    for (std::uint32_t i = 0; i < 31; ++i) bottom.entries.push_back({0, i + 1, name_key("A")});
    raw.blocks.push_back(bottom);
    std::unique_ptr<NdxIndex> index = open_raw(raw);
    ASSERT_TRUE(index);
    // The lookup and the remove must both end with error 140 instead of trying all the paths.
    EXPECT_FALSE(index->go_to({name_key("A"), 999}));
    EXPECT_EQ(index->last_error().error, 140);
    EXPECT_EQ(index->remove({name_key("A"), 999}).error, 140);
}

TEST_F(NdxIndexTest, EqualKeysKeepTheOrderTheyWereAddedIn) {
    auto index = create_empty("POINTS");
    ASSERT_TRUE(index);
    for (std::uint32_t r : {1u, 2u, 3u}) ASSERT_TRUE(index->insert({double_key(50), r}));
    ASSERT_TRUE(index->insert({double_key(10), 4}));
    ASSERT_TRUE(index->insert({double_key(90), 5}));
    // Traced: 10 sorts first (record 4), then the three 50s in insertion order (1, 2, 3), then 90
    // (record 5).
    EXPECT_EQ(records_of(walk_forward(*index)), (std::vector<std::uint32_t>{4, 1, 2, 3, 5}));
    // Record 1's points were rewritten to the same total: it goes behind its equals.
    ASSERT_TRUE(index->remove({double_key(50), 1}));
    ASSERT_TRUE(index->insert({double_key(50), 1}));
    EXPECT_EQ(records_of(walk_forward(*index)), (std::vector<std::uint32_t>{4, 2, 3, 1, 5}));
    // Read backwards, as the champions list does, the one added last comes first.
    ASSERT_TRUE(index->go_last());
    ASSERT_TRUE(index->prev());
    EXPECT_EQ(index->current().record, 1u);
}

// Two leaves of at most four entries under one branch, as another writer
// left them: record 4's key ends the first leaf and record 5's, the same key,
// begins the second. Record 4 then takes a key that goes last of all (a known
// player whose total rises): the branch key must become the first leaf's new
// last key, or a seek for record 5's key ends in the first leaf and misses it.
TEST_F(NdxIndexTest, RemovingALeafsLastEntryMovesTheBranchKeyThatBoundedIt) {
    std::vector<std::vector<std::uint8_t>> before, after;
    const std::pair<const char*, int> people[] = {{"ADA", 10}, {"BOB", 20}, {"CID", 30}, {"KARL", 50},
                                                  {"KARL", 50}, {"LEO", 60}, {"MAY", 70}};
    for (auto [name, points] : people) before.push_back(hof_record(name, points));
    after = before;
    after[3] = hof_record("ZED", 85);
    for (const char* expression : {"NAME", "POINTS"}) {
        SCOPED_TRACE(expression);
        // The same scenario runs once with character keys and once with numeric keys. Numeric keys
        // are 8 bytes long and have key type 1.
        const bool numeric = expression[0] == 'P';
        auto key = [&](const std::vector<std::uint8_t>& record) {
            std::string name = bytes_text(record, 1, 6);
            // A numeric key is the POINTS text of bytes 7-12 converted by std::stod, e.g. "    50"
            // becomes double_key(50).
            return numeric ? double_key(std::stod(bytes_text(record, 7, 6))) : name;
        };
        RawBlock left, right;
        // Records 1-4 fill the left leaf to its per_block limit of 4, and records 5-7 go to the
        // right leaf. Records 4 and 5 share a key, which straddles the two leaves.
        for (std::uint32_t r = 1; r <= 7; ++r) (r <= 4 ? left : right).entries.push_back({0, r, key(before[r - 1])});
        RawIndex raw = two_leaves(left, right, key(before[3]));
        raw.expression = expression;
        raw.key_length = numeric ? 8 : 6;
        raw.key_type = numeric ? 1 : 0;
        raw.per_block = 4;
        std::unique_ptr<NdxIndex> index = open_raw(raw);
        ASSERT_TRUE(index);
        // Before any change the branch key is record 4's key, which is exactly the left leaf's
        // last key.
        ASSERT_EQ(TreeBytes(read_bytes(path)).loose_branch_keys(), std::vector<std::string>{});

        ASSERT_TRUE(index->remove({key(before[3]), 4}));
        // ZED and 85 sort after every other key, so record 4 leaves the left leaf, where it was
        // the last entry, and rejoins at the far right.
        ASSERT_TRUE(index->insert({key(after[3]), 4}));
        ASSERT_TRUE(index->flush());
        TreeBytes tree(read_bytes(path));
        EXPECT_EQ(tree.loose_branch_keys(), std::vector<std::string>{});
        // Each key of the changed records must be reachable by a plain descent, including record
        // 5's key, which now ends the left side.
        for (const auto& record : after) EXPECT_TRUE(tree.seek_finds(key(record))) << key(record);
        const std::string rebuilt = dir.file("REBUILT.NDX");
        ASSERT_TRUE(NdxIndex::create(rebuilt, hof_fields(), expression, false, after));
        // An index built from scratch from the changed records must list the same keys and records
        // in the same order.
        EXPECT_EQ(walk_forward(*index), walk_forward(*open_index(rebuilt)));
    }
}

// What quizmake check reports: the first branch key that is not its subtree's last.
TEST_F(NdxIndexTest, CheckingBranchKeysNamesTheFirstThatIsNotItsSubtreesLast) {
    RawIndex raw = two_leaves(leaf({{"ADA", 1}, {"BOB", 2}}), leaf({{"KARL", 3}, {"LEO", 4}}), name_key("KARL"));
    std::unique_ptr<NdxIndex> index = open_raw(raw);
    ASSERT_TRUE(index);
    NdxBranchKeyFault fault;
    // The branch key KARL does not match BOB, the left leaf's last key, so the first fault is
    // reported in block 3 with both keys padded to six bytes.
    ASSERT_TRUE(index->check_branch_keys(fault));
    EXPECT_EQ(fault.block, 3u);
    EXPECT_EQ(fault.key, "KARL  ");
    EXPECT_EQ(fault.last, "BOB   ");

    raw.blocks[2].entries[0].key = name_key("BOB");
    index = open_raw(raw);
    ASSERT_TRUE(index->check_branch_keys(fault));
    // Once the branch key is BOB there is no fault, which is reported as block 0.
    EXPECT_EQ(fault.block, 0u);
    raw.blocks[2].last_child = 3;  // a branch that leads back to itself
    index = open_raw(raw);
    // A last child that points back to the branch is damage, reported as error 140 and not as a
    // fault.
    EXPECT_EQ(index->check_branch_keys(fault).error, 140);
}

TEST_F(NdxIndexTest, UniqueIndexRefusesAnEqualKeyAndWritesNothing) {
    auto index = create_empty("NAME", true);
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->insert({name_key("ANN"), 1}));
    ASSERT_TRUE(index->flush());
    std::vector<std::uint8_t> before = read_bytes(path);
    NdxResult r = index->insert({name_key("ANN"), 2});
    EXPECT_EQ(r.error, 340);
    // The detail is "Key:" and the key padded to its full length, on separate lines.
    EXPECT_EQ(r.detail, "Key:\nANN   ");
    ASSERT_TRUE(index->flush());
    // The refused insert must leave no change to write, so the file after the flush is identical
    // byte for byte.
    EXPECT_EQ(read_bytes(path), before);
    // ANNA differs from "ANN   " in its fourth byte, so the unique index accepts it.
    EXPECT_TRUE(index->insert({name_key("ANNA"), 2}));
}

TEST_F(NdxIndexTest, RemovingAMissingEntryIsMissingAKey) {
    auto index = create_empty("NAME");
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->insert({name_key("ANN"), 1}));
    NdxResult r = index->remove({name_key("ANN"), 2});
    // An entry is found only when both the key and the record number match. ANN with record 2 is
    // missing even though ANN exists, and the detail names both.
    EXPECT_EQ(r.error, 330);
    EXPECT_EQ(r.detail, "Key:\nANN   \nRecord Number:\n2");
    EXPECT_EQ(index->remove({name_key("BOB"), 1}).error, 330);
    EXPECT_TRUE(index->remove({name_key("ANN"), 1}));
    EXPECT_TRUE(walk_forward(*index).empty());
}

TEST_F(NdxIndexTest, SeekFindsTheFirstEntryAtOrAfterTheKey) {
    std::vector<std::vector<std::uint8_t>> records;
    // Records are numbered by position: CARL 1, BOBBY 2, ADAM 3, BOB 4, BOB 5. In key order that
    // is ADAM 3, BOB 4, BOB 5, BOBBY 2, CARL 1.
    for (const char* n : {"CARL", "BOBBY", "ADAM", "BOB", "BOB"}) records.push_back(hof_record(n, 0));
    ASSERT_TRUE(NdxIndex::create(path, hof_fields(), "NAME", false, records));
    auto index = open_index(path);
    ASSERT_TRUE(index);
    struct Case {
        const char* key;
        bool found;
        std::uint32_t record;
        // The expected compare_key results show that a probe shorter than the key compares equal
        // to a key that starts with it.
        int compared;  // compare_key(current, key)
    } cases[] = {
        {"BOB   ", true, 4, 0},   // exact: the first of two equal keys
        {"BOB", true, 4, 0},      // a prefix matches the first entry starting with it
        {"BOBA", true, 2, 1},     // between keys: the next one
        {"B", true, 4, 0},
        {"", true, 3, 0},         // empty: the first entry
        {"AB", true, 3, 1},
        {"CARL  ", true, 1, 0},
        {"CARLA", false, 0, 0},   // after the last entry
        {"\xC4", false, 0, 0},    // bytes compare unsigned: 0xC4 is above every letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each probe text is first converted by search_key, and every seek, found or not, must
        // leave last_error clean.
        ASSERT_EQ(index->seek(index->search_key(c.key)), c.found);
        EXPECT_TRUE(index->last_error());
        if (!c.found) continue;
        EXPECT_EQ(index->current().record, c.record);
        EXPECT_EQ(index->compare_key(index->current().key, c.key), c.compared);
    }
}

TEST_F(NdxIndexTest, NumericKeysCompareAsNumbers) {
    std::vector<std::vector<std::uint8_t>> records;
    // The points give records 10 → 1, -5 → 2, 200 → 3, 30 → 4 and 0 → 5. In numeric order that is
    // 2, 5, 1, 4, 3.
    for (int p : {10, -5, 200, 30, 0}) records.push_back(hof_record("X", p));
    ASSERT_TRUE(NdxIndex::create(path, hof_fields(), "POINTS", false, records));
    auto index = open_index(path);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->character_key());
    EXPECT_EQ(index->key_length(), 8);
    EXPECT_EQ(records_of(walk_forward(*index)), (std::vector<std::uint32_t>{2, 5, 1, 4, 3}));
    // No key equals 15, so the seek lands on the next value, 30 (record 4), which compares above
    // 15.
    ASSERT_TRUE(index->seek(index->search_key("15")));
    EXPECT_EQ(index->current().record, 4u);
    EXPECT_GT(index->compare_key(index->current().key, index->search_key("15")), 0);
    ASSERT_TRUE(index->seek(index->search_key("  -5")));
    EXPECT_EQ(index->compare_key(index->current().key, index->search_key("-5")), 0);
    EXPECT_FALSE(index->seek(index->search_key("201")));
    // key_text gives a numeric key back as the number's text, with no leading blanks.
    EXPECT_EQ(index->key_text(index->search_key("  30")), "30");
}

TEST_F(NdxIndexTest, CursorStaysOnTheEntryAtEitherEnd) {
    std::vector<std::vector<std::uint8_t>> records = {hof_record("A", 0), hof_record("B", 0)};
    ASSERT_TRUE(NdxIndex::create(path, hof_fields(), "NAME", false, records));
    auto index = open_index(path);
    ASSERT_TRUE(index->go_last());
    // A step past either end returns false but is not an error, and the cursor stays on the end
    // entry.
    EXPECT_FALSE(index->next());
    EXPECT_TRUE(index->last_error());
    EXPECT_EQ(index->current().record, 2u);
    ASSERT_TRUE(index->prev());
    EXPECT_FALSE(index->prev());
    EXPECT_EQ(index->current().record, 1u);
    ASSERT_TRUE(index->go_to({name_key("B"), 2}));
    // Key B exists, but not with record 1. The failed go_to leaves no current entry (record 0),
    // and next from there also fails.
    EXPECT_FALSE(index->go_to({name_key("B"), 1}));
    EXPECT_EQ(index->current().record, 0u);
    EXPECT_FALSE(index->next());
}

TEST_F(NdxIndexTest, FlushWritesTheHeaderWithTheCounterIncreased) {
    auto index = create_empty("NAME");
    ASSERT_TRUE(index);
    auto counter = [&] {
        std::vector<std::uint8_t> b = read_bytes(path);
        // The counter is the two bytes at 20-21, read lowest first.
        return b[20] | (b[21] << 8);
    };
    int first = counter();
    std::vector<std::uint8_t> before = read_bytes(path);
    // No changes have been made, so the flush must not touch the file.
    ASSERT_TRUE(index->flush());  // nothing changed: nothing written
    EXPECT_EQ(read_bytes(path), before);
    // 200 entries are more than one 31-entry leaf can hold, so the tree splits and grows levels
    // before the single flush.
    for (std::uint32_t r = 1; r <= 200; ++r) ASSERT_TRUE(index->insert({name_key(numbered_name("N", r)), r}));
    ASSERT_TRUE(index->flush());
    // 200 inserts and one flush raise the counter by exactly one.
    EXPECT_EQ(counter(), first + 1);
    Walk walked = walk_forward(*index);
    ASSERT_EQ(walked.size(), 200u);
    index.reset();
    auto reopened = open_index(path);
    EXPECT_EQ(walk_forward(*reopened), walked);
    EXPECT_EQ(counter(), first + 1);
    // Closing without a flush still writes the header back.
    ASSERT_TRUE(reopened->insert({name_key("ZED"), 201}));
    reopened.reset();
    // Destroying the index with changes unflushed writes the header once more.
    EXPECT_EQ(counter(), first + 2);
    EXPECT_EQ(walk_forward(*open_index(path)).size(), 201u);
}

TEST_F(NdxIndexTest, CreatedHeaderHasTheSizesThatFit) {
    struct Case {
        const char* expression;
        int key_length, entry_size, per_block, key_type;
    } cases[] = {
        {"NAME", 6, 16, 31, 0},
        {"POINTS", 8, 16, 31, 1},
        {"UPPER(NAME)+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", 96, 104, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_TRUE(NdxIndex::create(path, hof_fields(), c.expression, false, {}));
        std::vector<std::uint8_t> b = read_bytes(path);
        // A new index is two blocks, the header and an empty root leaf in block 1, which is why
        // root is 1 and the next free block is 2.
        ASSERT_EQ(b.size(), 1024u);
        EXPECT_EQ(b[0] | b[1] << 8, 1);
        EXPECT_EQ(b[4] | b[5] << 8, 2);
        EXPECT_EQ(b[12] | b[13] << 8, c.key_length);
        // Worked: (512 - 4) / 16 = 31.75 gives 31 entries, and 508 / 104 = 4.88 gives 4. In these
        // cases the entry size is the key length + 8 rounded up to a multiple of four: 14 → 16 and
        // 104 → 104.
        EXPECT_EQ(b[14] | b[15] << 8, c.per_block);
        EXPECT_EQ(b[16] | b[17] << 8, c.key_type);
        EXPECT_EQ(b[18] | b[19] << 8, c.entry_size);
        // The expression is stored as written, as NUL-terminated text from byte 24.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 24)), c.expression);
    }
    // A unique index sets byte 23, which every reader takes for the flag.
    ASSERT_TRUE(NdxIndex::create(path, hof_fields(), "NAME", true, {}));
    // The default RawIndex writes its unique value as two bytes from 22, so a value of 1 would
    // land in byte 22. The creator's flag is expected in byte 23.
    EXPECT_EQ(read_bytes(path)[23], 1);
}

TEST_F(NdxIndexTest, CreateRefusesAndLeavesNoFile) {
    struct Case {
        const char* expression;
        bool unique;
        int error;
    } cases[] = {
        {"PAID", false, 350},
        {"SURNAME", false, key_error_unknown_field},
        {"NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", false,
         key_error_too_long},
        {"NAME", true, 340},  // two records named ANN
    };
    std::vector<std::vector<std::uint8_t>> records = {hof_record("ANN", 1), hof_record("BOB", 2),
                                                      hof_record("ANN", 3)};
    // Every refusal must happen before any file is left at path, whether it comes from the
    // expression, the key length or a duplicate in the given records.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(NdxIndex::create(path, hof_fields(), c.expression, c.unique, records).error, c.error);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(NdxIndexTest, WriteFailureIsAnError) {
    auto index = create_empty("NAME");
    ASSERT_TRUE(index);
    // Even root may not grow the file past this limit; the first split must append.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The new index is already 1024 bytes, header plus root, so it can still be rewritten in place
    // but cannot grow by a block.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    NdxResult r;
    std::uint32_t n = 0;
    while (r && n < 100) {
        ++n;
        r = index->insert({name_key(numbered_name("N", n)), n});
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.error, 160);
    // Inserts 1-31 fit the root leaf. The 32nd needs a split, which has to append a block, and
    // that write fails with 160.
    EXPECT_EQ(n, 32u);  // 31 entries fill the root leaf
}

// ---- Thousands of random changes against a model.

struct Kind {
    const char* name;
    const char* expression;
    std::vector<DbfField> fields;
    std::function<std::string(std::mt19937&)> random_key;
};

std::vector<Kind> kinds() {
    return {
        {"character keys of 3 bytes", "CODE", {{"CODE", 'C', 3, 0, 1}},
         [](std::mt19937& rng) {
             // Blanks, lower case and bytes above 0x7F test unsigned byte order. Only six letters
             // in three places make many equal keys.
             static const char letters[] = {'A', 'B', 'a', '\x90', '\xE1', ' '};
             std::string k;
             for (int i = 0; i < 3; ++i) k += letters[rng() % 6];
             return k;
         }},
        {"numeric keys", "VALUE", {{"VALUE", 'N', 8, 1, 1}},
         [](std::mt19937& rng) { return double_key(static_cast<double>(static_cast<int>(rng() % 41) - 20) / 2); }},
        {"100-byte keys, four to a block", "LONG", {{"LONG", 'C', 100, 0, 1}},
         [](std::mt19937& rng) {
             // Only the first and last bytes vary. With 100-byte keys a block holds four entries,
             // since 508 / 108 = 4, so the tree is deep even when small.
             std::string k(100, ' ');
             k[0] = static_cast<char>('A' + rng() % 26);
             k[99] = static_cast<char>('0' + rng() % 3);
             return k;
         }},
    };
}

// std::multimap puts an equal key after the ones already there, the same order the index keeps for
// equal keys.
class Model {
public:
    explicit Model(bool numeric) : numeric_(numeric) {}
    void insert(const std::string& key, std::uint32_t record) { map_.insert({order(key), {key, record}}); }
    void remove(std::size_t nth) { map_.erase(std::next(map_.begin(), static_cast<std::ptrdiff_t>(nth))); }
    std::pair<std::string, std::uint32_t> nth(std::size_t n) const {
        return std::next(map_.begin(), static_cast<std::ptrdiff_t>(n))->second;
    }
    std::size_t size() const { return map_.size(); }
    Walk walk() const {
        Walk w;
        for (auto& [k, e] : map_) w.push_back(e);
        return w;
    }
    // The record of the first entry at or after key, 0 when none.
    std::uint32_t lower_bound(const std::string& key) const {
        auto it = map_.lower_bound(order(key));
        return it == map_.end() ? 0 : it->second.second;
    }

private:
    // Numbers are ordered by value; text by unsigned bytes, as std::string does.
    std::string order(const std::string& key) const {
        // Numbers become fixed-width text whose string order is their numeric order for the keys
        // used here. E.g. -2.5 becomes 999997.5, written as "0000000000999997.500".
        if (!numeric_) return key;
        double v = key_double(key);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%020.3f", v + 1e6);
        return buf;
    }
    bool numeric_;
    std::multimap<std::string, std::pair<std::string, std::uint32_t>> map_;
};

TEST_F(NdxIndexTest, RandomChangesMatchAModel) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(NdxIndex::create(path, kind.fields, kind.expression, false, {}));
        std::unique_ptr<NdxIndex> index;
        ASSERT_TRUE(NdxIndex::open(path, kind.fields, index));
        Model model(!index->character_key());
        // A fixed seed makes every run the same sequence of changes.
        std::mt19937 rng(12345);
        std::uint32_t next_record = 1;
        for (int op = 1; op <= 4000; ++op) {
            // Grow for a while, then shrink to nothing (the tree loses its
            // levels again), then grow again.
            int insert_percent = op < 1500 ? 70 : (op < 2800 ? 10 : 70);
            // An empty model forces an insert, so a remove always has an entry to pick.
            if (model.size() == 0 || static_cast<int>(rng() % 100) < insert_percent) {
                std::string key = kind.random_key(rng);
                ASSERT_TRUE(index->insert({key, next_record}));
                model.insert(key, next_record++);
            } else {
                std::size_t n = rng() % model.size();
                auto [key, record] = model.nth(n);
                // The entry removed is chosen from the model and names both its key and its
                // record, so equal keys are told apart.
                NdxResult r = index->remove({key, record});
                ASSERT_TRUE(r) << r.error << " " << r.detail;
                model.remove(n);
            }
            if (op % 50 != 0) continue;
            SCOPED_TRACE(op);
            Walk expected = model.walk();
            ASSERT_EQ(walk_forward(*index), expected);
            ASSERT_EQ(walk_backward(*index), expected);
            // Every branch key stays its subtree's last, so a seek that never
            // steps on to the next leaf finds every key.
            ASSERT_TRUE(index->flush());
            TreeBytes tree(read_bytes(path));
            // The flushed file is reread by TreeBytes, independently of NdxIndex, and must have no
            // loose branch keys.
            ASSERT_EQ(tree.loose_branch_keys(), std::vector<std::string>{});
            for (const auto& [key, record] : expected) ASSERT_TRUE(tree.seek_finds(key)) << record;
            for (int probe = 0; probe < 20; ++probe) {
                std::string key = kind.random_key(rng);
                std::uint32_t want = model.lower_bound(key);
                // A seek succeeds exactly when the model has an entry at or after the probe, and
                // then it must land on the model's first such entry.
                ASSERT_EQ(index->seek(key), want != 0);
                if (want) {
                    EXPECT_EQ(index->current().record, want);
                }
            }
            if (model.size() > 0) {
                auto [key, record] = model.nth(rng() % model.size());
                // go_to must reach any existing entry by its exact key and record, including one
                // among equal keys.
                EXPECT_TRUE(index->go_to({key, record}));
            }
        }
        ASSERT_TRUE(index->flush());
        Walk expected = model.walk();
        index.reset();
        // After a flush and a reopen, the file alone must give back the model's order.
        ASSERT_TRUE(NdxIndex::open(path, kind.fields, index));
        EXPECT_EQ(walk_forward(*index), expected);
    }
}

}  // namespace
