/*
 * Tests the CSV and JSON readers on small inputs: which rows, fields, values and source lines they
 * give, which separator a CSV header row chooses, and the error line and text for input they
 * refuse.
 */
#include <gtest/gtest.h>

#include "formats/csv.h"
#include "formats/json.h"

TEST(Csv, ReadsQuotedFieldsWithCommasQuotesAndLineBreaks) {
    std::vector<CsvRow> rows;
    CsvError error;
    ASSERT_TRUE(parse_csv("\xEF\xBB\xBFh1,h2,h3\r\n\r\n\"a, b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\nx,,\n", rows, error)) << error.text;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"h1", "h2", "h3"}));
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"a, b", "say \"hi\"", "two\nlines"}));
    EXPECT_EQ(rows[2].line, 5);
    // Two trailing commas give two empty fields.
    EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"x", "", ""}));
}

// Spreadsheets where the decimal mark is a comma save with semicolons; others save with tabs.
TEST(Csv, SeparatesFieldsAsTheHeaderRowDoes) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> second_row;
    } cases[] = {
        {"question;a;b\nPi?;3,14;\"x;\"\"y\"\"\"\n", ';', {"Pi?", "3,14", "x;\"y\""}},
        {"question\ta\tb\r\nPi?\t3,14; 3.14\t\"x\ty\"\r\n", '\t', {"Pi?", "3,14; 3.14", "x\ty"}},
        // A byte order mark and an empty line first; separators inside quotes do not count.
        {"\xEF\xBB\xBF\r\n\"a;b;c\",d\nx;y,z\n", ',', {"x;y", "z"}},
        {"\"q,1\";\"a,2\";b\n1,5;2,5;3\n", ';', {"1,5", "2,5", "3"}},
        {"question\nPi; or 3,14?\n", ',', {"Pi; or 3", "14?"}},
    };
    // The last case has no separator in its header, so the comma is used and splits "3,14?". In
    // the fourth case the commas inside the quoted header cells do not count, so ';' wins.
    for (const Case& c : cases) {
        EXPECT_EQ(csv_separator(c.text), c.separator) << c.text;
        std::vector<CsvRow> rows;
        CsvError error;
        ASSERT_TRUE(parse_csv(c.text, rows, error)) << c.text << ": " << error.text;
        ASSERT_EQ(rows.size(), 2u) << c.text;
        EXPECT_EQ(rows[1].fields, c.second_row) << c.text;
    }
}

TEST(Csv, RefusesBrokenQuotingWithTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* error;
    } cases[] = {
        {"a,b\n\"open,c\n\nmore", 2, "a quoted field is not closed"},
        {"a,b\nx,\"q\"z\n", 2, "text follows the closing quote of a field"},
        {"a,b\nx\n1,2 \"inch\"\n", 3, "a quote inside a field that does not start with one"},
    };
    // An unclosed quote is reported at the line where its field opened, not where the text ends.
    for (const Case& c : cases) {
        std::vector<CsvRow> rows;
        CsvError error;
        EXPECT_FALSE(parse_csv(c.text, rows, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.text, c.error) << c.text;
    }
}

TEST(Csv, WritesWhatItReadsBack) {
    std::vector<std::string> fields{"plain", "a, b", "say \"hi\"", "two\nlines", " padded ", ""};
    std::vector<CsvRow> rows;
    CsvError error;
    // csv_line quotes only what needs it and ends each line with CRLF; the padding blanks and the
    // empty field survive the round trip.
    ASSERT_TRUE(parse_csv(csv_line(fields) + csv_line({"x"}), rows, error));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fields, fields);
    EXPECT_EQ(csv_line({"plain", "x"}), "plain,x\r\n");
}

TEST(Json, ReadsValuesWithTheirLines) {
    JsonValue v;
    JsonError error;
    ASSERT_TRUE(parse_json("{\"a\": [1, -2.5e1, true, false, null],\n \"s\": \"x\\\"\\u00e9\\ud83d\\ude00\\n\",\n \"o\": {}}", v, error))
        << error.text;
    const JsonValue* a = v.find("a");
    ASSERT_TRUE(a && a->kind == JsonValue::array && a->items.size() == 5);
    EXPECT_EQ(a->items[1].value, -25.0);
    EXPECT_TRUE(a->items[2].flag);
    EXPECT_EQ(a->items[3].kind, JsonValue::boolean);
    EXPECT_FALSE(a->items[3].flag);
    EXPECT_EQ(a->items[4].kind, JsonValue::null);
    EXPECT_EQ(v.find("s")->text, "x\"\u00e9\U0001F600\n");
    EXPECT_EQ(v.find("s")->line, 2);
    EXPECT_EQ(v.find("o")->line, 3);
    EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(Json, RefusesWhatIsNotJson) {
    const char* bad[] = {"{\"a\": }", "[1, 2", "{\"a\" 1}", "\"open", "[1] x", "{\"s\": \"\\q\"}", "\"\\ud800\"",
                         "\"tab\tinside\"", ""};
    // Among these, a lone high surrogate, a raw tab inside a string and empty input are each
    // refused with some error text.
    for (const char* text : bad) {
        JsonValue v;
        JsonError error;
        EXPECT_FALSE(parse_json(text, v, error)) << text;
        EXPECT_FALSE(error.text.empty()) << text;
    }
    // A hundred open brackets pass the nesting limit before the missing closers are noticed, so
    // the error names the depth.
    std::string deep(100, '[');
    JsonValue v;
    JsonError error;
    EXPECT_FALSE(parse_json(deep, v, error));
    EXPECT_EQ(error.text, "nesting too deep");
}
