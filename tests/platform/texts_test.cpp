// The catalogs of the program's words: the reader of compiled catalogs, the
// plural formulas, the look-up in a set's code page, and the locale's choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/catalog.h"
#include "platform/code_pages.h"
#include "platform/languages.h"
#include "platform/texts.h"

namespace {

// One catalog entry: the original may hold a context joined to its text by 0x04, or a singular and
// a plural joined by a NUL, and the translation then holds each plural form, NUL-separated.
struct Entry {
    std::string original, translation;
};

// A compiled catalog written here by hand from the layout (no hash table),
// in either byte order, so the reader is checked against the format and not
// against itself. The entries must come sorted, as msgfmt sorts them.
std::string mo_bytes(const std::vector<Entry>& entries, bool big_endian = false) {
    // The output is built as the 28-byte header, the originals' table, the translations' table,
    // then the texts. With the four Polish entries the originals' table starts at 28, the
    // translations' table at 28 + 8 × 4 = 60 and the texts at 92.
    std::string out;
    auto word = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            // Little-endian puts byte i at shift 8 × i (0, 8, 16, 24); big-endian reverses it (24
            // down to 0).
            const int shift = big_endian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const auto n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28, translations = originals + 8 * n;
    std::uint32_t text_at = translations + 8 * n;
    std::string texts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
    for (const Entry& e : entries) {
        // The length is the string's size without the NUL written after it, and a plural
        // original's inner NUL counts in it; the offset is from the start of the output.
        table.emplace_back(static_cast<std::uint32_t>(e.original.size()), text_at + static_cast<std::uint32_t>(texts.size()));
        texts += e.original + '\0';
    }
    for (const Entry& e : entries) {
        table.emplace_back(static_cast<std::uint32_t>(e.translation.size()),
                           text_at + static_cast<std::uint32_t>(texts.size()));
        texts += e.translation + '\0';
    }
    // The seven header words: magic, revision 0, count, the two table offsets, a hash table size
    // of 0 and its offset.
    for (std::uint32_t v : {0x950412deu, 0u, n, originals, translations, 0u, text_at}) word(v);
    for (const auto& [length, offset] : table) {
        word(length);
        word(offset);
    }
    // The texts follow the tables directly, since text_at is where the tables end.
    return out + texts;
}

using namespace std::string_literals;

// The translation of the empty original is the catalog's header, giving the charset and the plural
// formula.
const std::string polish_header =
    "Content-Type: text/plain; charset=UTF-8\n"
    "Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n";

// Sorted by their originals, as msgfmt writes them.
std::vector<Entry> polish_entries() {
    // Sorted bytewise: "" first, then "Press…" (P), "WITH…" (W) and "yes…" (lower-case y).
    return {{"", polish_header},
            {"Press any key.", "Naciśnij klawisz."},
            {"WITH %d POINTS\0WITH %d POINTS"s, "Z %d PUNKTEM\0Z %d PUNKTAMI\0Z %d PUNKTÓW"s},
            {"yes and no keys\x04YN", "TN"}};
}

int page_of(int number) { return code_page_of_number(number).value(); }

struct TextsTest : ::testing::Test {
    // The chosen texts are global, so each test goes back to English for the next.
    void TearDown() override { use_english(); }
};

TEST_F(TextsTest, ACatalogInEitherByteOrderGivesItsTextsContextsAndPluralForms) {
    for (bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        std::string why;
        const auto catalog = Catalog::read(mo_bytes(polish_entries(), big_endian), &why);
        ASSERT_TRUE(catalog) << why;
        ASSERT_NE(catalog->find("", "Press any key."), nullptr);
        EXPECT_EQ(*catalog->find("", "Press any key."), "Naciśnij klawisz.");
        ASSERT_NE(catalog->find("yes and no keys", "YN"), nullptr);
        EXPECT_EQ(*catalog->find("yes and no keys", "YN"), "TN");
        // Without the context the key differs and finds nothing.
        EXPECT_EQ(catalog->find("", "YN"), nullptr);  // the context is part of the key
        EXPECT_EQ(catalog->find("", "Not translated"), nullptr);
        // From nplurals=3 in the header.
        EXPECT_EQ(catalog->plural_count(), 3u);
    }
}

// The formulas of the languages we ship, against the forms their grammars give.
TEST_F(TextsTest, PluralFormulasGiveEachCountItsForm) {
    struct Case {
        const char* formula;
        std::vector<std::pair<unsigned long, unsigned long>> forms;  // n -> form
    } cases[] = {
        {"n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2",  // Polish
         {{0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {12, 2}, {21, 2}, {22, 1}, {100, 2}, {104, 1}, {112, 2}}},
        {"(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)",  // Russian
         {{1, 0}, {2, 1}, {5, 2}, {11, 2}, {21, 0}, {22, 1}, {111, 2}, {101, 0}}},
        {"(n != 1)", {{0, 1}, {1, 0}, {2, 1}}},
        {"0", {{1, 0}, {7, 0}}},
        {"!(n > 1)", {{0, 1}, {1, 1}, {2, 0}}},
        {"n*2-n/2+1 <= 4", {{1, 1}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        // The last formula shows integer division: n = 3 gives 6 - 1 + 1 = 6, so form 0, while n =
        // 2 gives 4 - 1 + 1 = 4, so form 1.
        const auto formula = PluralFormula::parse(c.formula);
        ASSERT_TRUE(formula);
        // For Polish n = 22, n % 10 = 2 lies in 2-4 and n % 100 = 22 is at least 20, so form 1;
        // for n = 12, n % 100 = 12 fails both, so form 2.
        for (const auto& [n, form] : c.forms) EXPECT_EQ(formula->form(n), form) << "n = " << n;
    }
    // Two hundred open brackets must be refused.
    const std::string too_deep(200, '(');
    for (std::string_view bad : {std::string_view("n =="), std::string_view(""), std::string_view("(n != 1"),
                                 std::string_view("n != 1)"), std::string_view("x"), std::string_view("n ? 1"),
                                 std::string_view("n % "), std::string_view(too_deep)})
        EXPECT_FALSE(PluralFormula::parse(bad)) << bad;
    // n % 0 evaluates to 0 rather than dividing.
    EXPECT_EQ(PluralFormula::parse("n % 0")->form(5), 0u);  // no division by zero
}

// Each fixture's fault is named beside it; none may crash or give a catalog.
TEST_F(TextsTest, BadCatalogsAreRefusedWithAReason) {
    const std::string good = mo_bytes(polish_entries());
    std::string wrong_magic = good;
    wrong_magic[0] = 'X';
    std::string far_offset = good;
    // The originals' table starts at 28, its second entry's offset word at 28 + 8 + 4 = 40, and
    // little-endian byte 43 is that word's top byte, so 0x7F there puts the offset at 0x7F000000
    // or more.
    far_offset[28 + 8 + 4 + 3] = '\x7F';  // the second original's offset far past the end
    std::string huge_count = good;
    // Byte 11 is the top byte of the count word at 8-11, making the count at least 0x7F000000,
    // whose tables would need far more bytes than the catalog has.
    huge_count[11] = '\x7F';
    const struct {
        const char* fault;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 20)},
        {"not a catalog's magic number", wrong_magic},
        {"a text's offset past the end", far_offset},
        {"more texts than bytes", huge_count},
        {"cut inside the texts", good.substr(0, good.size() - 5)},
        {"a translation not in UTF-8", mo_bytes({{"Press any key.", "Naci\xB6nij"}})},
        {"a header in another charset", mo_bytes({{"", "Content-Type: text/plain; charset=ISO-8859-2\n"}})},
        {"a plural formula that cannot be read", mo_bytes({{"", "Plural-Forms: nplurals=2; plural=n >;\n"}})},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(Catalog::read(c.bytes, &why)) << c.fault;
        // Each refusal must also give a reason.
        EXPECT_FALSE(why.empty()) << c.fault;
    }
}

TEST_F(TextsTest, TextsComeInTheSetsPageWithTheirPluralFormsAndEnglishOtherwise) {
    EXPECT_STREQ(tr("Press any key."), "Press any key.");
    const auto catalog = Catalog::read(mo_bytes(polish_entries()));
    ASSERT_TRUE(catalog);
    const int cp852 = page_of(852);
    // Choosing a catalog sets its language and the code page its texts are turned into.
    ASSERT_TRUE(use_catalog(*catalog, "pl", cp852));
    EXPECT_EQ(texts_language(), "pl");
    EXPECT_EQ(texts_page(), cp852);
    // "ś" is 0x98 in code page 852.
    EXPECT_EQ(std::string(tr("Press any key.")), "Naci\x98nij klawisz.");
    EXPECT_STREQ(trc("yes and no keys", "YN"), "TN");
    EXPECT_STREQ(tr("Not translated"), "Not translated");
    // Ó is 0xE0 in 852.
    const std::pair<unsigned long, std::string> counts[] = {
        {1, "Z %d PUNKTEM"}, {3, "Z %d PUNKTAMI"}, {5, "Z %d PUNKT\xE0W"}, {22, "Z %d PUNKTAMI"}};
    // 1 gives form 0, 3 and 22 form 1 and 5 form 2, and the Ó of form 2 is turned into code page
    // 852.
    for (const auto& [n, text] : counts) EXPECT_EQ(trn("WITH %d POINTS", "WITH %d POINTS", n), text) << n;

    use_english();
    EXPECT_EQ(texts_page(), cp437_page);
    EXPECT_STREQ(tr("Press any key."), "Press any key.");
    // English plurals take the singular for 1 and the plural otherwise.
    EXPECT_STREQ(trn("%d point", "%d points", 1), "%d point");
    EXPECT_STREQ(trn("%d point", "%d points", 2), "%d points");
}

// Polish's ś is in no Cyrillic page: English stays, and the letter is named.
TEST_F(TextsTest, ACatalogWhosePageLacksALetterLeavesEnglish) {
    const auto catalog = Catalog::read(mo_bytes({{"", polish_header}, {"Press any key.", "Naciśnij klawisz."}}));
    ASSERT_TRUE(catalog);
    std::string missing;
    // The catalog is refused as a whole when one letter has no place in code page 866.
    EXPECT_FALSE(use_catalog(*catalog, "pl", page_of(866), &missing));
    EXPECT_EQ(missing, "ś");
    EXPECT_EQ(texts_language(), "");
    EXPECT_STREQ(tr("Press any key."), "Press any key.");
}

// A translation that would give printf other values than the English's is
// not used, whatever the catalog holds: the English is.
TEST_F(TextsTest, ATranslationWithOtherValuesThanItsEnglishIsNotUsed) {
    const auto catalog = Catalog::read(mo_bytes({{"%s, select.", "%d, wybierz."},
                                                 {"Ok %d%%", "Dobrze %d%%"},
                                                 {"WITH %d POINTS\0WITH %d POINTS"s, "Z %d\0Z %s\0Z %d"s}}));
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(use_catalog(*catalog, "pl", page_of(852)));
    // "%d" in place of "%s" would change the value printf reads, so the English stays.
    EXPECT_STREQ(tr("%s, select."), "%s, select.");
    // The translation has the same %d and the literal %%, so it is used.
    EXPECT_STREQ(tr("Ok %d%%"), "Dobrze %d%%");
    // One of the three forms has %s, so the whole entry falls back to English.
    EXPECT_STREQ(trn("WITH %d POINTS", "WITH %d POINTS", 1), "WITH %d POINTS");
}

TEST(LocaleLanguagesTest, TheLocalesVariablesAskForLanguagesAsGettextReadsThem) {
    const struct {
        const char *language, *lc_all, *lc_messages, *lang;
        std::vector<std::string> wanted;
    } cases[] = {
        {nullptr, nullptr, nullptr, "pl_PL.UTF-8", {"pl_PL", "pl"}},
        {nullptr, nullptr, "ru_RU.KOI8-R", "pl_PL.UTF-8", {"ru_RU", "ru"}},
        {nullptr, "el_GR.UTF-8", "ru_RU.UTF-8", "pl_PL.UTF-8", {"el_GR", "el"}},
        {"tr:de_AT", "pl_PL.UTF-8", nullptr, nullptr, {"tr", "de_AT", "de"}},
        {"", "", "", "de_DE@euro", {"de_DE", "de"}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, "POSIX", nullptr, "pl_PL.UTF-8", {}},
        {"pl", "C", nullptr, nullptr, {"pl"}},  // the game needs no locale's charset
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"../../etc:pl", nullptr, nullptr, nullptr, {"pl"}},  // no code names a path
    };
    // Going by the rows, a non-empty LANGUAGE wins and may list codes split by colons; otherwise
    // LC_ALL, then LC_MESSAGES, then LANG, with empty values skipped. The charset and the @ part
    // are dropped, a territory adds its bare language after it, C and POSIX ask for nothing, and a
    // code naming a path is dropped.
    for (const auto& c : cases)
        EXPECT_EQ(locale_languages(c.language, c.lc_all, c.lc_messages, c.lang), c.wanted)
            << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
    // A language given as a path reads no catalog and yields the empty text.
    EXPECT_EQ(read_message_catalog({"/nonexistent"}, "../pl"), "");
}

}  // namespace
