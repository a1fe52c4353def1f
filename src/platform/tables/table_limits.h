// How large the table kit lets its files grow: the tables and indexes it makes
// or reads, and from them the journal of a change of a set of them. Every
// place where bytes come in from outside checks them against these.
#pragma once

#include <cstdint>

namespace table_limits {

// A dBASE III table's header and record are each at most this long (their
// lengths are 16-bit numbers that some readers take as signed).
constexpr int largest_header = 32767;
constexpr int largest_record = 32767;

// Every byte of a table or an index lies at an offset a 32-bit number holds,
// as dBASE III kept them: a table's record offsets, an index's 32-bit block
// numbers times its 512-byte blocks. A larger file is refused as it is
// opened, and an append that would make one fails. So a table holds at most
// (largest_file - header - 1) / record length records, fewer than 2^31.
constexpr std::int64_t largest_file = 0xFFFFFFFF;
constexpr std::int64_t index_block_size = 512;
constexpr std::int64_t most_index_blocks = largest_file / index_block_size;

// A change's intent is opaque to the kit; the longest it keeps.
constexpr std::int64_t largest_intent = 64 * 1024;
// The longest name a journal gives a file (the longest file name on Linux).
constexpr std::int64_t longest_name = 255;

// A journal names each of a set's files at most once; for each, its name, its
// size and a count (14 bytes and the name), then its regions, which neither
// overlap nor are empty: at most one per byte of a file, each 12 bytes and
// its bytes. Then the hash.
constexpr std::int64_t largest_journal(std::int64_t files) {
    constexpr std::int64_t head = 8 + 4 + largest_intent + 4, tail = 8;
    constexpr std::int64_t per_file = 14 + longest_name + 13 * largest_file;
    return head + files * per_file + tail;
}

}  // namespace table_limits
