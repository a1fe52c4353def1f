// One open .NDX index file: a B-tree of 512-byte blocks over the records of a
// table. Knows nothing of the error page: failures come back as a kit error
// number (table_errors.h) and a detail text for the caller to report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/dbf_field.h"
#include "platform/tables/table_file.h"

struct NdxResult {
    int error = 0;             // 0, or the kit's error number (120, 140, 160, 320, 330, 340, 350, 360, own ones)
    std::string detail;        // the detail lines, newline-separated, without the file name
    int cause = 0;             // the errno of a failed open, read or write; 0 when none tells
    explicit operator bool() const { return error == 0; }
};

struct NdxEntry {
    std::string key;           // key_length bytes: the text, or the 8-byte double as stored
    std::uint32_t record = 0;
};

// A branch key that is not the last key of the subtree it leads to.
struct NdxBranchKeyFault {
    std::uint32_t block = 0;  // the branch holding it; 0: none found
    std::string key;          // the key as the branch holds it, as key_text shows it
    std::string last;         // the subtree's last key, shown the same way
};

class NdxIndex {
public:
    // Opens path and checks its header against the table's fields (key length,
    // entry size, entries per block, key expression and its type and length).
    static NdxResult open(const std::string& path, const std::vector<DbfField>& fields,
                          std::unique_ptr<NdxIndex>& out);
    // FileAccess::write: a file that cannot be written fails with error 120.
    static NdxResult open(const std::string& path, const std::vector<DbfField>& fields,
                          std::unique_ptr<NdxIndex>& out, FileAccess access);
    // Writes a new index for the expression over the given records (record numbers 1..n).
    static NdxResult create(const std::string& path, const std::vector<DbfField>& fields,
                            const std::string& expression, bool unique,
                            const std::vector<std::vector<std::uint8_t>>& records);
    ~NdxIndex();

    const std::string& path() const;
    bool character_key() const;
    int key_length() const;
    bool unique() const;

    // The key of a record buffer as the index stores it.
    std::string key_of(const std::uint8_t* record) const;
    // A search key for a character index given as text (no padding applied).
    // Numeric indexes take the text as a number.
    std::string search_key(const std::string& text) const;
    // Compares an entry's key with a search key as seek() does: character keys
    // byte by byte over the search key's length (at most the key length),
    // numeric keys as numbers. Negative, 0 or positive.
    int compare_key(const std::string& entry_key, const std::string& search) const;
    // A key as a reader wants it on the error page: the text, or the number.
    std::string key_text(const std::string& key) const;

    // The cursor. Each returns false when there is no such entry (or on a
    // read error, left in last_error()).
    bool go_first();
    bool go_last();
    bool go_to(const NdxEntry& entry);          // exactly this key and record
    bool seek(const std::string& key);          // first entry >= key compared over key.size() bytes
    bool next();
    bool prev();
    NdxEntry current() const;
    // A next() or prev() that finds no entry leaves the cursor where it was;
    // insert() and remove() leave it unpositioned (current() is then empty).

    // Upkeep. insert puts the entry behind all equal keys; a unique index
    // refuses an equal key with error 340. Blocks are written before the header
    // that points at them.
    NdxResult insert(const NdxEntry& entry);
    NdxResult remove(const NdxEntry& entry);
    NdxResult flush();                          // header written back when changed
    // Walks every block: the first branch key that is not the last key of
    // the subtree it leads to, as an index built afresh has it, goes to
    // fault (fault.block 0: none). Upkeep keeps every branch key so; another
    // writer's file, or one written before, may not, and readers that seek
    // down the tree without stepping on to the next leaf then miss entries.
    // The cursor is left unpositioned.
    NdxResult check_branch_keys(NdxBranchKeyFault& fault);
    // Reads the header again and forgets every block read so far (the file
    // may have changed under the index); the cursor is left unpositioned.
    NdxResult reload();
    const NdxResult& last_error() const;

    // The text of this module's own error numbers (1001 and up); nullptr for others.
    static const char* own_error_text(int number);

private:
    NdxIndex();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
