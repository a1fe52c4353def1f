// Just enough JSON to read a trivia download: objects, arrays, strings,
// numbers, true, false and null, each value with the line it starts on.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    int line = 0;
    bool flag = false;
    double value = 0;
    std::string text;                         // string (UTF-8); number: as written
    std::vector<JsonValue> items;             // array
    std::map<std::string, JsonValue> fields;  // object; a repeated name keeps its last value

    // The member of an object, or nullptr.
    const JsonValue* find(const std::string& name) const;
};

struct JsonError {
    int line = 0;
    std::string text;
};

bool parse_json(std::string_view text, JsonValue& out, JsonError& error);
