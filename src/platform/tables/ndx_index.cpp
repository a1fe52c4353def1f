// dBASE III .NDX index files.
//
// The file is a sequence of 512-byte blocks; block k lies at byte k * 512.
// All integers are stored least significant byte first.
//
// Block 0, the header (the first 280 bytes are read and written back):
//   OFFSET  SIZE  DESCRIPTION
//      0     4    root block number
//      4     4    next block to be added at the end (the file's block count)
//      8     4    not used
//     12     2    key length, 1 to 100
//     14     2    maximum number of entries in a block, 4 to 50
//     16     2    key type: 0 character, anything else numeric
//     18     2    entry size, at least key length + 8
//     20     2    change counter
//     22     2    unique flag: anything but 0 forbids equal keys
//     24   256    key expression, NUL-terminated
//
// Every other block:
//   OFFSET  SIZE  DESCRIPTION
//      0     2    number of entries n
//      2     2    not used (0: some readers take bytes 0-3 as one count)
//      4   n * entry size   the entries, each:
//                   0  4  child block (0 in a leaf)
//                   4  4  record number (0 in a branch)
//                   8  key length  the key: text, or an 8-byte IEEE double
//   4 + n * entry size  4  in a branch, the child holding the keys above the last entry
//
// Entries run in ascending key order (text as unsigned bytes, numbers as
// numbers). A branch entry's child holds the keys up to that entry's key,
// which is the last key under that child: readers that seek down the branches
// and never step on to the next leaf rely on it, so upkeep keeps it exact.
// A block is a branch when it has entries and its first child is not 0.
//
// Some writers pack entries tighter or pad them wider than others, so entries
// are always found by the header's entry size. Nothing read from the file is
// trusted: every block number is checked against the block count, every
// entry count against what fits in a block, and a walk refuses cycles and
// depths beyond max_depth.
#include "platform/tables/ndx_index.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "platform/tables/file_bytes.h"
#include "platform/tables/key_expression.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace {

using namespace file_bytes;

constexpr std::uint32_t block_size = table_limits::index_block_size;
constexpr std::size_t header_size = 280;
constexpr std::size_t expression_offset = 24;
constexpr int max_key_length = 100;
constexpr int min_block_entries = 4;
constexpr int max_block_entries = 50;
// A tree of 512-byte blocks with at least 4 entries each is far shallower than
// this for any file that fits on a disk; a deeper walk means a damaged file.
constexpr std::size_t max_depth = 32;

using Bytes = std::array<std::uint8_t, block_size>;

struct Entry {
    std::uint32_t child = 0;
    std::uint32_t record = 0;
    std::string key;
};

struct Block {
    bool branch = false;
    std::vector<Entry> entries;
    std::uint32_t last_child = 0;  // a branch's child in slot n

    std::uint32_t child(std::size_t slot) const {
        return slot < entries.size() ? entries[slot].child : last_child;
    }
    void set_child(std::size_t slot, std::uint32_t block) {
        if (slot < entries.size()) entries[slot].child = block;
        else last_child = block;
    }
};

// One step of the cursor's path: a block and the slot taken in it.
struct Step {
    std::uint32_t block;
    int slot;
};

// Where a walk from the root heads in each block.
enum class Aim { first, last, at_least, beyond };


NdxResult failure(int error, std::string detail = {}) { return NdxResult{error, std::move(detail)}; }

// A failed open, read or write of the file, with the errno it left.
NdxResult failed_io(int error, std::string detail = {}) {
    const int cause = errno;
    return NdxResult{error, std::move(detail), cause};
}

NdxResult damaged(std::uint32_t block, const std::string& why) {
    // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
    return failure(table_error::reading_file, N_("Block: ") + std::to_string(block) + "\n" + why);
}

std::vector<std::uint8_t> blank_record(const std::vector<DbfField>& fields) {
    std::size_t size = 1;
    for (const DbfField& f : fields)
        size = std::max(size, static_cast<std::size_t>(std::max(0, f.offset) + std::max(0, f.width)));
    return std::vector<std::uint8_t>(size, ' ');
}

// Parses the expression and evaluates it on a blank record: the type and the
// length of the keys it gives.
NdxResult check_expression(const std::string& text, const std::vector<DbfField>& fields,
                           KeyExpression& expr, std::size_t& length) {
    std::string detail;
    int error = parse_key_expression(text, fields, expr, detail);
    if (error) return failure(error, detail);
    if (expr.type == 'L') return failure(table_error::logical_key);
    length = evaluate_key(expr, blank_record(fields).data()).size();
    return {};
}

std::string trimmed_expression(const std::uint8_t* header) {
    const char* text = reinterpret_cast<const char*>(header + expression_offset);
    std::size_t n = 0;
    while (n < header_size - expression_offset && text[n] != '\0') ++n;
    std::string s(text, n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t lead = 0;
    while (lead < s.size() && (s[lead] == ' ' || s[lead] == '\t')) ++lead;
    return s.substr(lead);
}

}  // namespace

struct NdxIndex::Impl {
    std::string path;
    std::unique_ptr<TableFile> file;
    std::array<std::uint8_t, header_size> header{};
    std::uint32_t root = 0;
    std::uint32_t next_block = 0;
    int key_length = 0;
    int max_entries = 0;
    int entry_size = 0;
    std::uint32_t counter = 0;
    bool numeric = false;
    bool unique = false;
    std::vector<DbfField> fields;  // of the table, for the key expression
    KeyExpression expr;
    bool changed = false;  // since the header was last written back by flush

    // Every block read or written so far, decoded. Grows with the part of the
    // file visited, never beyond the file.
    std::unordered_map<std::uint32_t, Block> blocks;

    std::vector<Step> trail;  // root first; the last step is the leaf and the entry
    bool positioned = false;
    NdxResult error;  // of the last cursor move

    bool failed() const { return error.error != 0; }

    std::size_t leaf_capacity() const {
        return static_cast<std::size_t>(std::min(max_entries, static_cast<int>(block_size - 4) / entry_size));
    }
    // A branch needs room for the child pointer behind its last entry.
    std::size_t branch_capacity() const {
        return static_cast<std::size_t>(std::min(max_entries, static_cast<int>(block_size - 8) / entry_size));
    }

    // ---- Keys

    int compare(const std::string& a, const std::string& b, std::size_t length) const {
        if (numeric) {
            double x = key_double(a), y = key_double(b);
            if (x < y) return -1;
            if (x > y) return 1;
            if (x == y) return 0;
            // NaN (only from a foreign file) sorts above every number, so
            // the order stays total.
            bool xn = std::isnan(x), yn = std::isnan(y);
            return xn == yn ? 0 : (xn ? 1 : -1);
        }
        length = std::min({length, a.size(), b.size()});
        int c = std::memcmp(a.data(), b.data(), length);
        return (c > 0) - (c < 0);
    }

    std::string full_key(std::string key) const {
        key.resize(static_cast<std::size_t>(key_length), numeric ? '\0' : ' ');
        return key;
    }

    std::string key_text(const std::string& key) const {
        if (!numeric) return key;
        char buf[40];
        auto res = std::to_chars(buf, buf + sizeof buf, key_double(key));
        return std::string(buf, res.ptr);
    }

    // ---- Blocks

    NdxResult decode(std::uint32_t n, const Bytes& buf, Block& b) const {
        std::size_t count = get_le16(buf.data());
        b.branch = count > 0 && get_le32(buf.data() + 4) != 0;
        std::size_t capacity = b.branch ? branch_capacity() : leaf_capacity();
        if (count > capacity)
            return damaged(n, kit_line(kit_lines::too_many_entries, {std::to_string(count), std::to_string(capacity)}));
        const auto es = static_cast<std::size_t>(entry_size);
        b.entries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = buf.data() + 4 + i * es;
            b.entries[i].child = get_le32(p);
            b.entries[i].record = get_le32(p + 4);
            b.entries[i].key.assign(reinterpret_cast<const char*>(p + 8), static_cast<std::size_t>(key_length));
        }
        b.last_child = b.branch ? get_le32(buf.data() + 4 + count * es) : 0;
        return {};
    }

    Bytes encode(const Block& b) const {
        Bytes buf{};
        const auto es = static_cast<std::size_t>(entry_size);
        put_le16(buf.data(), static_cast<std::uint32_t>(b.entries.size()));
        for (std::size_t i = 0; i < b.entries.size(); ++i) {
            std::uint8_t* p = buf.data() + 4 + i * es;
            put_le32(p, b.branch ? b.entries[i].child : 0);
            put_le32(p + 4, b.branch ? 0 : b.entries[i].record);
            std::memcpy(p + 8, b.entries[i].key.data(),
                        std::min(b.entries[i].key.size(), static_cast<std::size_t>(key_length)));
        }
        if (b.branch) put_le32(buf.data() + 4 + b.entries.size() * es, b.last_child);
        return buf;
    }

    NdxResult read_block(std::uint32_t n, const Block*& out) {
        if (n == 0 || n >= next_block)
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return damaged(n, n == 0 ? N_("Is the header") : N_("Lies beyond the end of the file"));
        auto it = blocks.find(n);
        if (it == blocks.end()) {
            // A last block cut short by the end of the file reads as if padded with zeros.
            Bytes buf{};
            if (file->read_at(std::int64_t{n} * block_size, buf.data(), buf.size()) < 0)
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                return failed_io(table_error::reading_file, N_("Block: ") + std::to_string(n));
            Block b;
            if (NdxResult r = decode(n, buf, b); !r) return r;
            it = blocks.emplace(n, std::move(b)).first;
        }
        out = &it->second;
        return {};
    }

    NdxResult write_block(std::uint32_t n, const Block& b) {
        Bytes buf = encode(b);
        if (!file->write_at(std::int64_t{n} * block_size, buf.data(), buf.size())) {
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            NdxResult r = failed_io(table_error::writing_file, N_("Block: ") + std::to_string(n));
            blocks.erase(n);  // what the file now holds there is unknown
            return r;
        }
        blocks[n] = b;
        return {};
    }

    // Adds a block at the end of the file; the block count grows only once it is written.
    NdxResult append_block(const Block& b, std::uint32_t& n) {
        if (next_block >= table_limits::most_index_blocks)
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failure(table_error::writing_file, N_("The index file is full"));
        n = next_block;
        if (NdxResult r = write_block(n, b); !r) return r;
        ++next_block;
        return {};
    }

    NdxResult write_header() {
        put_le32(header.data(), root);
        put_le32(header.data() + 4, next_block);
        put_le16(header.data() + 20, counter);
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        if (!file->write_at(0, header.data(), header.size())) return failed_io(table_error::writing_file, N_("Header"));
        return {};
    }

    void mark_changed() {
        if (!changed) counter = (counter + 1) & 0xFFFF;
        changed = true;
    }

    // Takes the header's values, refusing any that no index can have.
    NdxResult load_header(std::uint64_t file_blocks, const std::vector<DbfField>& fields) {
        const std::uint8_t* h = header.data();
        root = get_le32(h);
        next_block = get_le32(h + 4);
        key_length = static_cast<int>(get_le16(h + 12));
        max_entries = static_cast<int>(get_le16(h + 14));
        numeric = get_le16(h + 16) != 0;
        entry_size = static_cast<int>(get_le16(h + 18));
        counter = get_le16(h + 20);
        unique = get_le16(h + 22) != 0;
        if (key_length < 1 || key_length > max_key_length)
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failure(table_error::not_an_index, N_("Key length: ") + std::to_string(key_length));
        if (max_entries < min_block_entries || max_entries > max_block_entries)
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failure(table_error::not_an_index, N_("Entries per block: ") + std::to_string(max_entries));
        // Four entries and a branch's last child must fit in a block.
        if (entry_size < key_length + 8 || 8 + min_block_entries * entry_size > static_cast<int>(block_size))
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failure(table_error::not_an_index, N_("Entry size: ") + std::to_string(entry_size));
        if (next_block > file_blocks)
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failure(table_error::not_an_index, N_("Block count: ") + std::to_string(next_block));
        if (root < 1 || root >= next_block)
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failure(table_error::not_an_index, N_("Root block: ") + std::to_string(root));

        std::size_t length = 0;
        if (NdxResult r = check_expression(trimmed_expression(h), fields, expr, length); !r) return r;
        bool text_key = expr.type == 'C';
        if (text_key == numeric || length != static_cast<std::size_t>(key_length))
            return failure(table_error::key_changed);
        return {};
    }

    // (Re)reads the header and forgets every block read before: the file may
    // have changed under the index since.
    NdxResult read_header() {
        blocks.clear();
        trail.clear();
        positioned = false;
        changed = false;
        error = {};
        std::int64_t size = file->size();
        if (size < 0 || !file->read_whole_at(0, header.data(), header.size()))
            // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
            return failed_io(table_error::reading_file, N_("Header"));
        if (size > table_limits::largest_file)
            return failure(table_error::not_an_index, kit_line(kit_lines::larger_than, {std::to_string(table_limits::largest_file)}));
        std::uint64_t file_blocks = (static_cast<std::uint64_t>(size) + block_size - 1) / block_size;
        return load_header(file_blocks, fields);
    }

    // ---- The cursor

    // Reads block n as the next step down the path, refusing cycles and depth.
    bool enter(std::uint32_t n, const Block*& b) {
        if (trail.size() >= max_depth) {
            error = damaged(n, kit_line(kit_lines::deeper_than, {std::to_string(max_depth)}));
            return false;
        }
        for (const Step& s : trail)
            if (s.block == n) {
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                error = damaged(n, N_("Points back into its own path"));
                return false;
            }
        error = read_block(n, b);
        return static_cast<bool>(error);
    }

    const Block& block_at(std::size_t level) {
        // Every block on the path was read when the path was made, so it is cached.
        return blocks.at(trail[level].block);
    }

    int slot_for(const Block& b, Aim aim, const std::string& key, std::size_t length) const {
        const int n = static_cast<int>(b.entries.size());
        switch (aim) {
            case Aim::first: return 0;
            case Aim::last: return b.branch ? n : n - 1;
            case Aim::at_least:
            case Aim::beyond: break;
        }
        int i = 0;
        while (i < n) {
            int c = compare(b.entries[static_cast<std::size_t>(i)].key, key, length);
            if (aim == Aim::at_least ? c >= 0 : c > 0) break;
            ++i;
        }
        return i;
    }

    // Walks from the root to a leaf; the leaf's slot may lie past its last entry.
    bool descend(Aim aim, const std::string& key = {}, std::size_t length = 0) {
        trail.clear();
        positioned = false;
        error = {};
        std::uint32_t n = root;
        for (;;) {
            const Block* b = nullptr;
            if (!enter(n, b)) return false;
            int slot = slot_for(*b, aim, key, length);
            trail.push_back({n, slot});
            if (!b->branch) return true;
            n = b->child(static_cast<std::size_t>(slot));
        }
    }

    // How many steps one move may take before the blocks are taken for a
    // damaged file whose children are shared between branches.
    std::size_t step_budget() const { return 4 * std::size_t{next_block} + 4 * max_depth; }

    bool walk_too_long(std::size_t& steps) {
        if (++steps <= step_budget()) return false;
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        error = damaged(root, N_("The blocks do not form a tree"));
        return true;
    }

    // Moves the path from wherever its last step points to the nearest entry
    // at or after it (forward) or at or before it (backward). False at the
    // end of the index or on an error.
    bool settle(bool forward) {
        std::size_t steps = 0;
        for (;;) {
            if (walk_too_long(steps)) return false;
            const Block& b = block_at(trail.size() - 1);
            const int last = static_cast<int>(b.entries.size()) - (b.branch ? 0 : 1);
            int& slot = trail.back().slot;
            slot = forward ? std::max(slot, 0) : std::min(slot, last);
            if (slot < 0 || slot > last) {  // this block is done: on to its neighbour
                trail.pop_back();
                if (trail.empty()) return false;
                trail.back().slot += forward ? 1 : -1;
                continue;
            }
            if (!b.branch) return true;
            std::uint32_t child = b.child(static_cast<std::size_t>(slot));
            const Block* c = nullptr;
            if (!enter(child, c)) return false;
            const int child_last = static_cast<int>(c->entries.size()) - (c->branch ? 0 : 1);
            trail.push_back({child, forward ? 0 : child_last});
        }
    }

    bool position(Aim aim, const std::string& key = {}, std::size_t length = 0) {
        positioned = descend(aim, key, length) && settle(aim != Aim::last);
        return positioned;
    }

    bool step(bool forward) {
        error = {};
        if (!positioned) return false;
        std::vector<Step> before = trail;
        trail.back().slot += forward ? 1 : -1;
        if (settle(forward)) return true;
        if (failed()) positioned = false;
        else trail = before;  // the end: stay on the last entry reached
        return false;
    }

    NdxEntry current() const {
        if (!positioned) return {};
        const Entry& e = blocks.at(trail.back().block).entries[static_cast<std::size_t>(trail.back().slot)];
        return {e.key, e.record};
    }

    bool seek(const std::string& key) {
        std::size_t length = numeric ? 8 : std::min(key.size(), static_cast<std::size_t>(key_length));
        return position(Aim::at_least, key, length);
    }

    bool go_to(const std::string& key, std::uint32_t record) {
        const auto length = static_cast<std::size_t>(key_length);
        // Equal keys are passed one by one; no sound index holds more entries
        // than its blocks can, so a longer run means shared blocks.
        std::size_t limit = std::size_t{next_block} * static_cast<std::size_t>(max_entries) + 1;
        for (bool found = seek(key); found; found = step(true)) {
            NdxEntry e = current();
            if (compare(e.key, key, length) != 0) break;
            if (e.record == record) return true;
            if (--limit == 0) {
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                error = damaged(root, N_("The blocks do not form a tree"));
                break;
            }
        }
        positioned = false;
        return false;
    }

    // ---- Upkeep

    // Splits an overfull block: the lower half goes to `left`, and `up_key`
    // bounds the keys that stay in it.
    static void split(Block& b, Block& left, std::string& up_key) {
        std::size_t m = b.entries.size() / 2;
        left.branch = b.branch;
        left.entries.assign(b.entries.begin(), b.entries.begin() + static_cast<std::ptrdiff_t>(m));
        if (b.branch) {
            // The middle entry moves up; its child becomes the left half's last child.
            left.last_child = b.entries[m].child;
            up_key = b.entries[m].key;
            b.entries.erase(b.entries.begin(), b.entries.begin() + static_cast<std::ptrdiff_t>(m) + 1);
        } else {
            up_key = left.entries.back().key;
            b.entries.erase(b.entries.begin(), b.entries.begin() + static_cast<std::ptrdiff_t>(m));
        }
    }

    NdxResult insert(std::string key, std::uint32_t record) {
        key = full_key(std::move(key));
        const auto length = static_cast<std::size_t>(key_length);
        if (unique) {
            if (seek(key) && compare(current().key, key, length) == 0)
                // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                return failure(table_error::key_not_unique, N_("Key:") + ("\n" + key_text(key)));
            if (failed()) return error;  // the seek's own error, not one left by an earlier move
        }
        if (!descend(Aim::beyond, key, length)) return error;
        positioned = false;
        mark_changed();

        std::size_t level = trail.size() - 1;
        std::uint32_t n = trail[level].block;
        Block b = block_at(level);
        b.entries.insert(b.entries.begin() + trail[level].slot, Entry{0, record, key});
        bool header_due = false;
        NdxResult r;
        for (;;) {
            if (b.entries.size() <= (b.branch ? branch_capacity() : leaf_capacity())) {
                r = write_block(n, b);
                break;
            }
            Block left;
            std::string up_key;
            split(b, left, up_key);
            std::uint32_t left_n = 0;
            if (!(r = append_block(left, left_n)) || !(r = write_block(n, b))) break;
            header_due = true;
            Entry up{left_n, 0, up_key};
            if (level == 0) {
                Block top;
                top.branch = true;
                top.entries.push_back(up);
                top.last_child = n;
                std::uint32_t top_n = 0;
                if ((r = append_block(top, top_n))) root = top_n;
                break;
            }
            --level;
            n = trail[level].block;
            b = block_at(level);
            b.entries.insert(b.entries.begin() + trail[level].slot, up);
        }
        // The header goes after the blocks it points at.
        if (header_due) {
            NdxResult h = write_header();
            if (r) r = h;
        }
        trail.clear();
        return r;
    }

    // The subtree below the path's step at `level` now ends with `last`: the
    // branch key bounding it, in the nearest block above where that subtree
    // is not the last child, takes it (a last child has no key of its own).
    NdxResult bound_above(std::size_t level, const std::string& last) {
        while (level-- > 0) {
            Block b = block_at(level);
            auto slot = static_cast<std::size_t>(trail[level].slot);
            if (slot == b.entries.size()) continue;
            if (b.entries[slot].key == last) return {};
            b.entries[slot].key = last;
            return write_block(trail[level].block, b);
        }
        return {};
    }

    NdxResult remove(const std::string& wanted, std::uint32_t record) {
        std::string key = full_key(wanted);
        if (!go_to(key, record)) {
            if (failed()) return error;
            return failure(table_error::missing_key,
                           // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
                           N_("Key:") + ("\n" + key_text(key) + "\n") + N_("Record Number:") + "\n" + std::to_string(record));
        }
        positioned = false;
        mark_changed();
        std::size_t level = trail.size() - 1;
        std::uint32_t n = trail[level].block;
        Block b = block_at(level);
        auto slot = static_cast<std::size_t>(trail[level].slot);
        b.entries.erase(b.entries.begin() + static_cast<std::ptrdiff_t>(slot));
        // Set when the subtree under the path's step at `level` ends with
        // another key than before: the branch keys above that bounded it follow.
        std::optional<std::string> last;
        if (slot == b.entries.size() && !b.entries.empty()) last = b.entries.back().key;
        NdxResult r;
        // An emptied block is taken out of its parent; the file keeps it unused.
        while (b.entries.empty() && level > 0) {
            --level;
            n = trail[level].block;
            b = block_at(level);
            slot = static_cast<std::size_t>(trail[level].slot);
            if (slot < b.entries.size()) {
                b.entries.erase(b.entries.begin() + static_cast<std::ptrdiff_t>(slot));
            } else {
                // The child before it is the last now, and its key the branch's last.
                b.last_child = b.entries.back().child;
                last = b.entries.back().key;
                b.entries.pop_back();
            }
            if (!b.entries.empty()) break;
            // A branch left with one child gives way to it.
            std::uint32_t lone = b.last_child;
            if (level == 0) {
                root = lone;
                r = write_header();
                trail.clear();
                return r;
            }
            --level;
            n = trail[level].block;
            b = block_at(level);
            slot = static_cast<std::size_t>(trail[level].slot);
            b.set_child(slot, lone);
            if (last && slot < b.entries.size()) {
                b.entries[slot].key = *last;
                last.reset();
            }
        }
        if (b.entries.empty()) b.branch = false;  // an empty root is an empty leaf
        r = write_block(n, b);
        if (r && last) r = bound_above(level, *last);
        trail.clear();
        return r;
    }

    // ---- Checking

    // Walks the subtree under block n in key order, setting `last` to the
    // last key met so far; the first branch key that is not the last key of
    // the subtree it leads to goes to `fault`.
    NdxResult check_subtree(std::uint32_t n, std::size_t depth, std::vector<bool>& seen, std::string& last,
                            NdxBranchKeyFault& fault) {
        if (depth >= max_depth) return damaged(n, kit_line(kit_lines::deeper_than, {std::to_string(max_depth)}));
        const Block* read = nullptr;
        if (NdxResult r = read_block(n, read); !r) return r;
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        if (seen[n]) return damaged(n, N_("The blocks do not form a tree"));
        seen[n] = true;
        const Block& b = *read;  // the cache's elements stay where they are as it grows
        if (!b.branch) {
            if (!b.entries.empty()) last = b.entries.back().key;
            return {};
        }
        for (std::size_t slot = 0; slot <= b.entries.size(); ++slot) {
            if (NdxResult r = check_subtree(b.child(slot), depth + 1, seen, last, fault); !r) return r;
            if (slot == b.entries.size() || fault.block != 0 || last.empty()) continue;
            const std::string& key = b.entries[slot].key;
            if (compare(key, last, static_cast<std::size_t>(key_length)) != 0) fault = {n, key_text(key), key_text(last)};
        }
        return {};
    }
};
NdxIndex::NdxIndex() : impl_(std::make_unique<Impl>()) {}

NdxIndex::~NdxIndex() {
    if (impl_->changed) impl_->write_header();  // nobody is left to hear of a failure
}

NdxResult NdxIndex::open(const std::string& path, const std::vector<DbfField>& fields,
                         std::unique_ptr<NdxIndex>& out) {
    return open(path, fields, out, FileAccess::read_or_write);
}

NdxResult NdxIndex::open(const std::string& path, const std::vector<DbfField>& fields,
                         std::unique_ptr<NdxIndex>& out, FileAccess access) {
    out.reset();
    std::unique_ptr<NdxIndex> index(new NdxIndex());
    Impl& x = *index->impl_;
    x.path = path;
    // Opened for reading only when writing is not allowed: writes then fail with 160.
    if (!TableFile::open(path, access, x.file)) return failed_io(table_error::opening_file);
    x.fields = fields;
    if (NdxResult r = x.read_header(); !r) return r;
    out = std::move(index);
    return {};
}

NdxResult NdxIndex::reload() { return impl_->read_header(); }

NdxResult NdxIndex::create(const std::string& path, const std::vector<DbfField>& fields,
                           const std::string& expression, bool unique,
                           const std::vector<std::vector<std::uint8_t>>& records) {
    std::array<std::uint8_t, header_size> text_bytes{};
    std::memcpy(text_bytes.data() + expression_offset, expression.data(),
                std::min(expression.size(), header_size - expression_offset));
    const std::string text = trimmed_expression(text_bytes.data());
    KeyExpression expr;
    std::size_t length = 0;
    if (NdxResult r = check_expression(text, fields, expr, length); !r) return r;
    // The expression and its NUL end within the header's first 280 bytes.
    if (expression.size() >= header_size - expression_offset)
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return failure(key_error_too_long, N_("Expression:") + ("\n" + expression));
    if (length < 1 || length > static_cast<std::size_t>(max_key_length))
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        return failure(key_error_too_long, N_("Key length: ") + std::to_string(length));

    const auto key_length = static_cast<std::uint32_t>(length);
    const std::uint32_t entry_size = (key_length + 3) / 4 * 4 + 8;
    // As many entries as a branch holds beside its last child, at most 50.
    const std::uint32_t per_block = std::min<std::uint32_t>(max_block_entries, (block_size - 8) / entry_size);
    std::vector<std::uint8_t> bytes(2 * block_size, 0);  // the header and an empty root leaf
    put_le32(bytes.data(), 1);
    put_le32(bytes.data() + 4, 2);
    put_le16(bytes.data() + 12, key_length);
    put_le16(bytes.data() + 14, per_block);
    put_le16(bytes.data() + 16, expr.type == 'N' ? 1 : 0);
    put_le16(bytes.data() + 18, entry_size);
    // Old readers take only byte 23 as the unique flag; as a 16-bit value it is not 0 either.
    bytes[23] = unique ? 1 : 0;
    std::memcpy(bytes.data() + expression_offset, text.data(), text.size());
    {
        std::unique_ptr<TableFile> out;
        if (!TableFile::open(path, FileAccess::create, out)) return failed_io(table_error::opening_file);
        // TRANSLATORS: a line under an error page's title, at most 70 columns with what follows it.
        if (!out->write_at(0, bytes.data(), bytes.size())) return failed_io(table_error::writing_file, N_("Header"));
    }

    std::unique_ptr<NdxIndex> index;
    NdxResult r = open(path, fields, index);
    const std::vector<std::uint8_t> blank = blank_record(fields);
    for (std::size_t i = 0; r && i < records.size(); ++i) {
        const std::vector<std::uint8_t>* record = &records[i];
        std::vector<std::uint8_t> padded;
        if (record->size() < blank.size()) {  // a short buffer is read as if blank-filled
            padded = *record;
            padded.resize(blank.size(), ' ');
            record = &padded;
        }
        r = index->insert({index->key_of(record->data()), static_cast<std::uint32_t>(i + 1)});
    }
    if (r) r = index->flush();
    if (!r) {
        index.reset();
        // No half-built index is left behind; inside a change, dropping the change undoes it.
        if (!table_writes_held()) ::unlink(path.c_str());
    }
    return r;
}

const std::string& NdxIndex::path() const { return impl_->path; }
bool NdxIndex::character_key() const { return !impl_->numeric; }
int NdxIndex::key_length() const { return impl_->key_length; }
bool NdxIndex::unique() const { return impl_->unique; }

std::string NdxIndex::key_of(const std::uint8_t* record) const { return evaluate_key(impl_->expr, record); }

std::string NdxIndex::search_key(const std::string& text) const {
    return impl_->numeric ? double_key(dbase_number(text.data(), text.size())) : text;
}

int NdxIndex::compare_key(const std::string& entry_key, const std::string& search) const {
    return impl_->compare(entry_key, search, search.size());
}

std::string NdxIndex::key_text(const std::string& key) const { return impl_->key_text(key); }

bool NdxIndex::go_first() { return impl_->position(Aim::first); }
bool NdxIndex::go_last() { return impl_->position(Aim::last); }
bool NdxIndex::go_to(const NdxEntry& entry) {
    return impl_->go_to(impl_->full_key(entry.key), entry.record);
}
bool NdxIndex::seek(const std::string& key) { return impl_->seek(key); }
bool NdxIndex::next() { return impl_->step(true); }
bool NdxIndex::prev() { return impl_->step(false); }
NdxEntry NdxIndex::current() const { return impl_->current(); }

NdxResult NdxIndex::insert(const NdxEntry& entry) {
    impl_->error = impl_->insert(entry.key, entry.record);
    return impl_->error;
}

NdxResult NdxIndex::remove(const NdxEntry& entry) {
    impl_->error = impl_->remove(entry.key, entry.record);
    return impl_->error;
}

NdxResult NdxIndex::flush() {
    Impl& x = *impl_;
    if (!x.changed) return {};
    NdxResult r = x.write_header();
    if (r) x.changed = false;
    return r;
}

const NdxResult& NdxIndex::last_error() const { return impl_->error; }

NdxResult NdxIndex::check_branch_keys(NdxBranchKeyFault& fault) {
    Impl& x = *impl_;
    fault = {};
    x.positioned = false;
    std::vector<bool> seen(x.next_block, false);
    std::string last;
    return x.check_subtree(x.root, 0, seen, last, fault);
}

const char* NdxIndex::own_error_text(int number) { return key_expression_error_text(number); }
