/*
 * Checks the key-expression parser and evaluator against one six-field record layout.
 * parse_key_expression turns text into a KeyExpression with a key type, or returns an error code
 * and fills a detail string. evaluate_key then builds the key bytes from a raw record.
 * dbase_number reads field text as a number, and double_key and key_double convert between numbers
 * and 8-byte numeric keys. Refusals are matched by their code and by a phrase that must appear in
 * the detail.
 */
#include "platform/tables/key_expression.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Each field's offset is the previous offset plus its width, starting at 1 because byte 0 is the
// record flag. BORN ends at 26 + 8 = 34, the record length that record() uses.
std::vector<DbfField> fields() {
    return {
        {"NAME", 'C', 6, 0, 1},  {"CITY", 'C', 4, 0, 7},  {"POINTS", 'N', 8, 0, 11},
        {"RATE", 'F', 6, 2, 19}, {"ACTIVE", 'L', 1, 0, 25}, {"BORN", 'D', 8, 0, 26},
    };
}

std::vector<std::uint8_t> record(const std::string& text) {
    // Text shorter than 34 bytes is padded with blanks and longer text is cut, so every field
    // reads a full width.
    std::vector<std::uint8_t> r(34, ' ');
    std::memcpy(r.data(), text.data(), std::min(text.size(), r.size()));
    return r;
}

TEST(KeyExpression, EvaluatesFieldsUpperAndJoins) {
    //                                 NAME  CITY POINTS  RATE  L BORN
    std::vector<std::uint8_t> r = record(" alice Rome     -42 12.50T19991231");
    struct Case {
        const char* text;
        char type;
        std::string key;
    } cases[] = {
        {"NAME", 'C', "alice "},
        {"  name ", 'C', "alice "},          // blanks around, lower-case name
        {"UPPER(Name)", 'C', "ALICE "},
        {"upper ( name + city )", 'C', "ALICE ROME"},
        {"NAME+UPPER(CITY)", 'C', "alice ROME"},
        {"UPPER(UPPER(NAME))", 'C', "ALICE "},
        {"POINTS", 'N', double_key(-42.0)},
        {"RATE", 'N', double_key(12.5)},
        {"ACTIVE", 'L', "T"},
    };
    // Both N and F fields give type 'N' and an 8-byte double key, while C and L fields give their
    // bytes as stored or upper-cased.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeyExpression expr;
        std::string detail;
        ASSERT_EQ(parse_key_expression(c.text, fields(), expr, detail), 0) << detail;
        EXPECT_EQ(expr.type, c.type);
        EXPECT_EQ(evaluate_key(expr, r.data()), c.key);
    }
}

TEST(KeyExpression, RefusesWhatItDoesNotEvaluate) {
    struct Case {
        const char* text;
        int error;
        const char* in_detail;
    } cases[] = {
        {"", key_error_unsupported, "A field name is missing at the end"},
        {"NAME+", key_error_unsupported, "A field name is missing at the end"},
        {"STR(POINTS)", key_error_unsupported, "Function not supported: STR()"},
        {"UPPER(NAME", key_error_unsupported, "A closing bracket is missing"},
        {"NAME CITY", key_error_unsupported, "Not understood: CITY"},
        {"NAME-CITY", key_error_unsupported, "Not understood: -CITY"},
        {"DTOS(BORN)", key_error_unsupported, "Function not supported: DTOS()"},
        {"UPPER(UPPER(UPPER(UPPER(UPPER(UPPER(UPPER(UPPER(UPPER(NAME)))))))))", key_error_unsupported,
         "nested too deeply"},
        {"SURNAME", key_error_unknown_field, "No such field: SURNAME"},
        {"NAME+POINTS", key_error_type, "+ joins only character fields: POINTS"},
        {"UPPER(POINTS)", key_error_type, "UPPER() takes only character fields: POINTS"},
        {"NAME+ACTIVE", key_error_type, "+ joins only character fields: ACTIVE"},
        {"BORN", key_error_type, "Date keys are not supported: BORN"},
    };
    // Only a phrase of the detail is checked, not its whole text. Every code tested must also have
    // a message from key_expression_error_text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeyExpression expr;
        std::string detail;
        EXPECT_EQ(parse_key_expression(c.text, fields(), expr, detail), c.error);
        EXPECT_NE(detail.find(c.in_detail), std::string::npos) << detail;
        EXPECT_NE(key_expression_error_text(c.error), nullptr);
    }
}

TEST(KeyExpression, ReadsNumbersAsTheOldKitDid) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"      ", 0.0},   {"   12", 12.0},  {"  -3.25", -3.25}, {" +7", 7.0},
        {"12abc", 12.0},   {" 1 2", 1.0},    {".5", 0.5},        {"2.", 2.0},
        {"1e3", 1000.0},   {"1e", 1.0},      {" inf", 0.0},      {"nan", 0.0},
        {"-", 0.0},        {"1e999", 0.0},
    };
    // The cases show the rules: leading blanks and a sign are read, and reading stops at the first
    // character that cannot continue the number, so "1e" gives 1. Infinity, NaN, a lone sign and
    // an overflowing exponent all give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dbase_number(c.text, std::strlen(c.text)), c.value);
    }
    // The width ends the number even without a terminator.
    EXPECT_EQ(dbase_number("12345", 2), 12.0);
}

TEST(KeyExpression, NumericKeysAreLittleEndianDoubles) {
    // The expected bytes follow the test's name: the eight bytes of the double, lowest byte first.
    std::string key = double_key(1.0);
    EXPECT_EQ(key, std::string("\0\0\0\0\0\0\xF0\x3F", 8));
    EXPECT_EQ(key_double(key), 1.0);
    EXPECT_EQ(key_double(double_key(-1234.5)), -1234.5);
    // A key cut short (a foreign file's) reads as if zeros followed it.
    EXPECT_EQ(key_double(std::string("\0\0\0\0\0\0\xF0", 7)),
              std::bit_cast<double>(std::uint64_t{0x00F0'0000'0000'0000}));
    EXPECT_EQ(key_double(""), 0.0);
}

}  // namespace
