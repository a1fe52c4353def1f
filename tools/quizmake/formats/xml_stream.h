// XML read a piece at a time through expat, for the parts of a workbook and
// a quiz tool's export:
// elements and attributes by their local names (the namespace left aside),
// nesting bounded, and no DOCTYPE, so no entity can be declared, expanded or
// fetched from outside.
#pragma once

#include <string>
#include <string_view>

#include "formats/zip_archive.h"

// The deepest elements may nest; a spreadsheet's parts need a dozen levels.
constexpr int max_xml_depth = 100;

// What a reader of one part does with it. Each call may refuse the part by
// setting reason and returning false.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // attributes: name, value, name, value ... ending in nullptr, names local.
    virtual bool start(std::string_view name, const char** attributes) = 0;
    virtual bool end(std::string_view name) = 0;
    virtual bool text(std::string_view text) = 0;
    std::string reason;
    int line = 0;  // the line of the element start being handled
};

// The value of the attribute of that local name, or nullptr.
const char* xml_attribute(const char** attributes, std::string_view name);

// Reads the part of the archive into the handler; false with the reason when
// the part cannot be read, is not well-formed XML, nests too deep, has a
// DOCTYPE, or the handler refuses it.
bool read_xml_part(const ZipReader& archive, const std::string& part, XmlHandler& handler, std::string& reason);
// The same for XML held whole; the reason then names the line.
bool read_xml_text(std::string_view xml, XmlHandler& handler, std::string& reason);
