// A compiled message catalog as GNU msgfmt writes it (a .mo file), read by
// the program itself so that the terminal, the tests and the browser look
// texts up alike.
//
// Layout (every number 32 bits, in the byte order the magic number shows):
//   offset  size  what
//   0       4     magic 0x950412de
//   4       4     revision: 0 or 1 in its high 16 bits
//   8       4     N, the number of texts
//   12      4     offset of the table of original texts
//   16      4     offset of the table of translations
//   20      8     the hash table's size and offset (not used here)
// Each table holds N pairs (length, offset) of a text that ends in a NUL the
// length leaves out. An original with a context is "context\x04text"; one
// with a plural is "singular\0plural", its translation the forms one after
// another, each ending in a NUL. The empty original's translation is the
// header, whose Plural-Forms line says which form a count takes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A Plural-Forms formula ("n==1 ? 0 : 1"), the C expression gettext keeps.
class PluralFormula {
public:
    // nullopt when the text is not such a formula.
    static std::optional<PluralFormula> parse(std::string_view text);
    unsigned long form(unsigned long n) const;

    // One operation of the formula; operands are indexes of earlier nodes.
    struct Node {
        enum Kind { number, variable, negate, binary, choice } kind;
        std::string op;  // a binary node's operator
        unsigned long value = 0;
        int a = -1, b = -1, c = -1;
    };

private:
    std::vector<Node> nodes_;  // the root last
};

class Catalog {
public:
    // nullopt, with why, for bytes that are not a whole catalog in UTF-8.
    static std::optional<Catalog> read(std::string_view bytes, std::string* why = nullptr);

    // The translation of a text (with a context, if not empty); nullptr when it has none.
    const std::string* find(std::string_view context, std::string_view text) const;
    // The plural form a count takes, and how many forms there are.
    std::size_t plural_form(unsigned long n) const;
    std::size_t plural_count() const { return plural_count_; }

    // Every translation, keyed as the file keys it ("context\x04text", NULs between plural forms).
    const std::unordered_map<std::string, std::string>& entries() const { return entries_; }

private:
    bool read_header(std::string_view header, std::string* why);

    std::unordered_map<std::string, std::string> entries_;
    std::shared_ptr<const PluralFormula> plural_;
    std::size_t plural_count_ = 2;
};

// The key of a text with a context, as catalogs keep it.
std::string catalog_key(std::string_view context, std::string_view text);
