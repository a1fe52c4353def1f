#include "formats/xml_stream.h"

#include <expat.h>

#include <functional>

namespace {
// Names come as "namespace\nlocal" from a namespace-aware parser.
constexpr char namespace_separator = '\n';

std::string_view local_name(const char* name) {
    std::string_view n(name);
    std::size_t cut = n.rfind(namespace_separator);
    return cut == std::string_view::npos ? n : n.substr(cut + 1);
}

// The parser's state between expat's calls, and the first reason to stop.
struct Reading {
    XML_Parser parser;
    XmlHandler& handler;
    int depth = 0;
    std::string refused;

    void stop(std::string why) {
        if (refused.empty()) refused = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

// A parser always stops on a refusal; expat goes on to call nothing more.
void on_start(void* data, const char* name, const char** attributes) {
    Reading& r = *static_cast<Reading*>(data);
    if (++r.depth > max_xml_depth) return r.stop("elements nest deeper than " + std::to_string(max_xml_depth) + " levels");
    r.handler.line = static_cast<int>(XML_GetCurrentLineNumber(r.parser));
    // Attribute names are local too, for the handler's lookups.
    if (!r.handler.start(local_name(name), attributes)) r.stop(r.handler.reason);
}

void on_end(void* data, const char* name) {
    Reading& r = *static_cast<Reading*>(data);
    --r.depth;
    if (!r.handler.end(local_name(name))) r.stop(r.handler.reason);
}

void on_text(void* data, const char* text, int length) {
    Reading& r = *static_cast<Reading*>(data);
    if (!r.handler.text(std::string_view(text, static_cast<std::size_t>(length)))) r.stop(r.handler.reason);
}

// No spreadsheet writer puts a DOCTYPE in a part; without one no entity can be
// declared, so none can be expanded (a billion laughs) or fetched.
void on_doctype(void* data, const char*, const char*, const char*, int) {
    static_cast<Reading*>(data)->stop("the XML has a DOCTYPE, which no workbook or quiz export has");
}
}  // namespace

const char* xml_attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; a && a[0]; a += 2) {
        if (local_name(a[0]) == name) return a[1];
    }
    return nullptr;
}

namespace {
// Reads what feed gives, piece by piece, into the handler; feed returns false
// with its reason when the source fails, or when a piece is refused.
bool read_xml(const std::function<bool(const std::function<bool(std::string_view)>&, std::string&)>& feed, XmlHandler& handler,
              std::string& refused, int& line, std::string& reason) {
    // The XML's own declaration says its encoding (UTF-8 or UTF-16, as XML allows); expat gives UTF-8.
    XML_Parser parser = XML_ParserCreateNS(nullptr, namespace_separator);
    if (!parser) {
        reason = "out of memory";
        return false;
    }
    Reading r{parser, handler, 0, {}};
    XML_SetUserData(parser, &r);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    bool read = feed([&](std::string_view piece) {
        if (XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), XML_FALSE) == XML_STATUS_OK) return true;
        if (r.refused.empty()) r.refused = std::string("bad XML: ") + XML_ErrorString(XML_GetErrorCode(parser));
        return false;
    }, reason);
    if (read && XML_Parse(parser, "", 0, XML_TRUE) != XML_STATUS_OK && r.refused.empty()) {
        r.refused = std::string("bad XML: ") + XML_ErrorString(XML_GetErrorCode(parser));
    }
    refused = r.refused;
    line = static_cast<int>(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return read && refused.empty();
}
}  // namespace

bool read_xml_part(const ZipReader& archive, const std::string& part, XmlHandler& handler, std::string& reason) {
    std::string refused;
    int line = 0;
    auto feed = [&](const std::function<bool(std::string_view)>& piece, std::string& why) { return archive.read(part, piece, why); };
    bool ok = read_xml(feed, handler, refused, line, reason);
    if (!refused.empty()) reason = part + ": " + refused + " (line " + std::to_string(line) + ")";
    return ok;
}

bool read_xml_text(std::string_view xml, XmlHandler& handler, std::string& reason) {
    std::string refused;
    int line = 0;
    // expat takes at most INT_MAX bytes a call; the input is bounded far below that.
    auto feed = [&](const std::function<bool(std::string_view)>& piece, std::string&) { return piece(xml); };
    bool ok = read_xml(feed, handler, refused, line, reason);
    if (!refused.empty()) reason = "line " + std::to_string(line) + ": " + refused;
    return ok;
}
