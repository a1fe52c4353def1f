/*
 * Reads GNU .mo message catalogs into a map of translations and works out which plural form a
 * count takes. PluralFormula::parse runs a recursive-descent parser that appends each node after
 * its operands, so form values every node in one forward pass and the root comes last.
 * Catalog::read uses MoReader to find the byte order and bounds-check each text, and refuses any
 * translation that is not UTF-8. The empty original's translation goes to read_header, which sets
 * the plural count and formula; every other text is keyed by its original's singular. find and
 * plural_form then only read what read stored.
 */
#include "platform/catalog.h"

#include <cstdint>

#include "platform/utf8.h"

// ---- The plural formula -----------------------------------------------------

namespace {

// A recursive-descent reader of C's operators as far as gettext uses them,
// with C's precedence; nodes are appended, operands before their node.
class FormulaParser {
public:
    // Nodes go straight into the caller's vector, which is the formula's own nodes_ in
    // PluralFormula::parse.
    FormulaParser(std::string_view text, std::vector<PluralFormula::Node>& nodes) : text_(text), nodes_(nodes) {}

    // Text left after a whole expression fails the parse: for "n==1 x", choice stops before "x",
    // so pos_ is short of the end.
    bool parse_all() {
        if (choice() < 0) return false;
        skip_blanks();
        return pos_ == text_.size();
    }

private:
    using Node = PluralFormula::Node;
    // Limits how deeply ?:, ! and parentheses may nest, so a deeply nested text fails instead of
    // recursing without limit.
    static constexpr int too_deep = 64;

    std::string_view text_;
    std::vector<Node>& nodes_;
    std::size_t pos_ = 0;
    int depth_ = 0;

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
    }
    // Takes the operator at the cursor when it is one of ops (longest first).
    std::string take(std::initializer_list<std::string_view> ops) {
        skip_blanks();
        for (std::string_view op : ops)
            if (text_.substr(pos_, op.size()) == op) {
                // Without this check, the "!" of "!=" could be taken as a negation.
                if (op == "!" && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=') continue;  // "!=" is no "!"
                pos_ += op.size();
                return std::string(op);
            }
        return {};
    }
    // Returns the new node's index. Its operands were added earlier, so their indexes are always
    // smaller.
    int add(Node node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size()) - 1;
    }

    // One level of left-associative binary operators over the next level.
    template <typename Next>
    int binary_level(std::initializer_list<std::string_view> ops, Next next) {
        int left = (this->*next)();
        while (left >= 0) {
            std::string op = take(ops);
            if (op.empty()) break;
            int right = (this->*next)();
            if (right < 0) return -1;
            // For "n%10" the nodes become [variable, number 10, binary % with a=0, b=1].
            left = add({Node::binary, op, 0, left, right, -1});
        }
        return left;
    }

    // Both branches call choice again, so "a ? b : c ? d : e" nests the second choice in the no
    // branch. depth_ counts each level, including each pair of parentheses.
    int choice() {
        if (++depth_ > too_deep) return -1;
        int condition = logical_or();
        if (condition >= 0 && !take({"?"}).empty()) {
            int yes = choice();
            if (yes < 0 || take({":"}).empty()) return -1;
            int no = choice();
            if (no < 0) return -1;
            condition = add({Node::choice, {}, 0, condition, yes, no});
        }
        --depth_;
        return condition;
    }
    int logical_or() { return binary_level({"||"}, &FormulaParser::logical_and); }
    int logical_and() { return binary_level({"&&"}, &FormulaParser::equality); }
    int equality() { return binary_level({"==", "!="}, &FormulaParser::relation); }
    // Two-character operators come first, so "<=" is never read as "<" followed by "=".
    int relation() { return binary_level({"<=", ">=", "<", ">"}, &FormulaParser::sum); }
    int sum() { return binary_level({"+", "-"}, &FormulaParser::product); }
    int product() { return binary_level({"*", "/", "%"}, &FormulaParser::unary); }

    int unary() {
        if (!take({"!"}).empty()) {
            if (++depth_ > too_deep) return -1;
            int operand = unary();
            --depth_;
            return operand < 0 ? -1 : add({Node::negate, {}, 0, operand, -1, -1});
        }
        skip_blanks();
        if (pos_ >= text_.size()) return -1;
        const char ch = text_[pos_];
        if (ch == 'n') {
            ++pos_;
            return add({Node::variable, {}, 0, -1, -1, -1});
        }
        if (ch >= '0' && ch <= '9') {
            unsigned long value = 0;
            // The value stops growing at 1,000,000,000. Any digits still left stay unread, and the
            // parse then fails because text remains.
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && value < 1'000'000'000)
                value = value * 10 + static_cast<unsigned long>(text_[pos_++] - '0');
            return add({Node::number, {}, value, -1, -1, -1});
        }
        // A parenthesised part starts again at the lowest precedence. No node is added for it; the
        // inner root's index stands in its place.
        if (ch == '(') {
            ++pos_;
            int inner = choice();
            if (inner < 0 || take({")"}).empty()) return -1;
            return inner;
        }
        return -1;
    }
};

// Division or remainder by zero gives 0. Unsigned arithmetic wraps, so "0-1" gives the largest
// unsigned long. The last line serves "%", the only operator the parser makes that is left by
// then.
unsigned long apply(const std::string& op, unsigned long x, unsigned long y) {
    if (op == "||") return x || y;
    if (op == "&&") return x && y;
    if (op == "==") return x == y;
    if (op == "!=") return x != y;
    if (op == "<=") return x <= y;
    if (op == ">=") return x >= y;
    if (op == "<") return x < y;
    if (op == ">") return x > y;
    if (op == "+") return x + y;
    if (op == "-") return x - y;
    if (op == "*") return x * y;
    if (op == "/") return y == 0 ? 0 : x / y;
    return y == 0 ? 0 : x % y;
}

}  // namespace

std::optional<PluralFormula> PluralFormula::parse(std::string_view text) {
    PluralFormula formula;
    if (!FormulaParser(text, formula.nodes_).parse_all()) return std::nullopt;
    return formula;
}

// For "n==1 ? 0 : 1" and n=3, the nodes [n, 1, ==, 0, 1, choice] take the values [3, 1, 0, 0, 1,
// 1], so the form is 1.
unsigned long PluralFormula::form(unsigned long n) const {
    // Operands come before their nodes, so one pass in order values them all.
    std::vector<unsigned long> values(nodes_.size());
    auto at = [&](int i) { return values[static_cast<std::size_t>(i)]; };
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        switch (node.kind) {
        case Node::number: values[i] = node.value; break;
        case Node::variable: values[i] = n; break;
        case Node::negate: values[i] = !at(node.a); break;
        case Node::binary: values[i] = apply(node.op, at(node.a), at(node.b)); break;
        case Node::choice: values[i] = at(node.a) ? at(node.b) : at(node.c); break;
        }
    }
    return values.empty() ? 0 : values.back();
}

// ---- The catalog --------------------------------------------------------------

namespace {

constexpr std::uint32_t mo_magic = 0x950412de;
constexpr std::size_t mo_header_size = 28;

class MoReader {
public:
    explicit MoReader(std::string_view bytes) : bytes_(bytes) {}

    // The 28-byte minimum keeps the header reads at offsets 0 to 16 in bounds. Little-endian is
    // tried first; otherwise the magic must match once its bytes are swapped.
    bool read_order() {
        if (bytes_.size() < mo_header_size) return false;
        if (word_le(0) == mo_magic) return true;
        big_endian_ = true;
        return word_le(0) != 0 && number(0) == mo_magic;
    }
    std::uint32_t number(std::size_t at) const {
        std::uint32_t le = word_le(at);
        if (!big_endian_) return le;
        // Swaps the four bytes: 0xde120495 becomes 0x950412de.
        return (le >> 24) | ((le >> 8) & 0xFF00) | ((le << 8) & 0xFF0000) | (le << 24);
    }
    // The text table entry i of the table at offset names, if it lies in the file.
    std::optional<std::string_view> text(std::uint32_t table, std::uint32_t i) const {
        const std::size_t entry = static_cast<std::size_t>(table) + 8 * static_cast<std::size_t>(i);
        // entry < table catches a sum that wrapped around.
        if (entry + 8 > bytes_.size() || entry < table) return std::nullopt;
        const std::size_t length = number(entry), offset = number(entry + 4);
        // The length must leave a byte for the NUL. With 100 bytes and offset 90, a length of 10
        // is refused.
        if (offset > bytes_.size() || length >= bytes_.size() - offset) return std::nullopt;  // room for the NUL
        return bytes_.substr(offset, length);
    }

private:
    std::string_view bytes_;
    bool big_endian_ = false;

    // Callers keep at + 4 within the bytes, through the header size check and the entry + 8 check.
    std::uint32_t word_le(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes_[at + static_cast<std::size_t>(i)]);
        return v;
    }
};

// NULs are skipped because plural forms are separated by them. Any other byte must start a
// sequence that utf8::next accepts.
bool valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    char32_t ch = 0;
    while (pos < text.size())
        if (text[pos] == '\0')
            ++pos;
        else if (!utf8::next(text, pos, ch))
            return false;
    return true;
}

// The value after "name" up to the line's end (or the end of a clause for nplurals).
std::string_view header_value(std::string_view header, std::string_view name) {
    std::size_t at = header.find(name);
    if (at == std::string_view::npos) return {};
    std::string_view rest = header.substr(at + name.size());
    return rest.substr(0, rest.find('\n'));
}

bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}
std::optional<Catalog> refuse(std::string* why, const char* text) {
    fail(why, text);
    return std::nullopt;
}

}  // namespace

// An empty context gives the text alone. Otherwise the context and the text are joined by 0x04, as
// the file keys them.
std::string catalog_key(std::string_view context, std::string_view text) {
    if (context.empty()) return std::string(text);
    std::string key(context);
    key += '\x04';
    key += text;
    return key;
}

std::optional<Catalog> Catalog::read(std::string_view bytes, std::string* why) {
    MoReader mo(bytes);
    if (!mo.read_order()) return refuse(why, "not a compiled message catalog");
    // Only revisions 0 and 1 in the high 16 bits are accepted.
    if ((mo.number(4) >> 16) > 1) return refuse(why, "a catalog revision this program does not know");
    const std::uint32_t count = mo.number(8), originals = mo.number(12), translations = mo.number(16);
    // Each text needs two 8-byte table entries, 16 bytes in all. A larger count cannot fit in the
    // file, and this also caps the loop.
    if (count > bytes.size() / 16) return refuse(why, "more texts than the file can hold");
    Catalog catalog;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto original = mo.text(originals, i);
        const auto translation = mo.text(translations, i);
        if (!original || !translation) return refuse(why, "a text lies outside the file");
        if (!valid_utf8(*translation)) return refuse(why, "a translation is not UTF-8");
        if (original->empty()) {
            // read_header has already set why, so the failure is passed on as it stands.
            if (!catalog.read_header(*translation, why)) return std::nullopt;
            continue;
        }
        // The key is the original's singular: a plural's English comes after its NUL.
        catalog.entries_[std::string(original->substr(0, original->find('\0')))] = std::string(*translation);
    }
    return catalog;
}

bool Catalog::read_header(std::string_view header, std::string* why) {
    const std::string_view charset = header_value(header, "charset=");
    // A header without a charset is accepted.
    if (!charset.empty() && charset != "UTF-8" && charset != "utf-8")
        return fail(why, "the catalog is not in UTF-8");
    const std::string_view forms = header_value(header, "Plural-Forms:");
    // Without Plural-Forms, the default of two forms and the English rule in plural_form stay.
    if (forms.empty()) return true;
    const std::string_view count = header_value(forms, "nplurals=");
    const std::string_view formula = header_value(forms, "plural=");
    // Only the leading digits count. With "nplurals=2; plural=(n != 1);" the count reads as 2 and
    // the formula as "(n != 1)", cut at the ';'.
    plural_count_ = 0;
    for (std::size_t i = 0; i < count.size() && count[i] >= '0' && count[i] <= '9'; ++i)
        plural_count_ = plural_count_ * 10 + static_cast<std::size_t>(count[i] - '0');
    auto parsed = PluralFormula::parse(formula.substr(0, formula.find(';')));
    // A formula that does not parse, or a count outside 1 to 6, fails the whole catalog.
    if (!parsed || plural_count_ == 0 || plural_count_ > 6) return fail(why, "the Plural-Forms line cannot be read");
    plural_ = std::make_shared<const PluralFormula>(std::move(*parsed));
    return true;
}

const std::string* Catalog::find(std::string_view context, std::string_view text) const {
    auto it = entries_.find(catalog_key(context, text));
    // An empty translation counts as no translation.
    return it == entries_.end() || it->second.empty() ? nullptr : &it->second;
}

std::size_t Catalog::plural_form(unsigned long n) const {
    // A form at or beyond the count falls back to 0. With no header, n=1 gives 0 and n=5 gives 1.
    const unsigned long form = plural_ ? plural_->form(n) : (n == 1 ? 0 : 1);  // English's, when no header says
    return form < plural_count_ ? form : 0;
}
