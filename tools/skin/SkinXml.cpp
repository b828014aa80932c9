/*
 * Reads a whole XML file into memory and feeds it to expat in one call, whose start and end
 * callbacks build a tree of XmlElement nodes. The callbacks share one ParseState, reached through
 * expat's user data pointer. Each node keeps its file and line, so the attribute accessors can
 * later throw errors that point at the source. Numbers from attributes and from lists go through
 * the same strict conversion.
 */
#include "SkinXml.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <expat.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace skin {

namespace {

struct ParseState {
    XML_Parser parser = nullptr;
    std::string file;
    std::unique_ptr<XmlElement> root;
    // Path from the root to the innermost unclosed element. The pointers do not own: each element
    // belongs to its parent's children or to root.
    std::vector<XmlElement*> open;
};

void onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* state = static_cast<ParseState*>(data);
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    element->file = state->file;
    element->line = int(XML_GetCurrentLineNumber(state->parser));
    // expat passes names and values alternately, ended by a null pointer, hence the step of two.
    for (int i = 0; attrs[i]; i += 2) element->attrs[attrs[i]] = attrs[i + 1];
    // Taken before the move below empties the unique_ptr.
    XmlElement* raw = element.get();
    if (state->open.empty())
        state->root = std::move(element);
    else
        state->open.back()->children.push_back(std::move(element));
    state->open.push_back(raw);
}

void onEnd(void* data, const XML_Char*) {
    static_cast<ParseState*>(data)->open.pop_back();
}

// The whole text must convert: "12px" and "12 " fail on the leftover characters, "" on end ==
// begin, "1e999" on errno. isfinite is there because strtod accepts "inf" and "nan".
double parseNumber(const std::string& text, bool& ok) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    ok = end != begin && *end == '\0' && errno == 0 && std::isfinite(value);
    return value;
}

} // namespace

const std::string& XmlElement::text(const std::string& attr) const {
    auto it = attrs.find(attr);
    if (it == attrs.end()) throw error("<" + name + "> needs the attribute \"" + attr + "\"");
    return it->second;
}

std::string XmlElement::text(const std::string& attr, const std::string& fallback) const {
    auto it = attrs.find(attr);
    return it == attrs.end() ? fallback : it->second;
}

double XmlElement::number(const std::string& attr) const {
    bool ok = false;
    const double value = parseNumber(text(attr), ok);
    if (!ok) throw error("\"" + attr + "\" is not a number: \"" + text(attr) + "\"");
    return value;
}

// The fallback covers only a missing attribute; a malformed one still throws.
double XmlElement::number(const std::string& attr, double fallback) const {
    return has(attr) ? number(attr) : fallback;
}

int XmlElement::integer(const std::string& attr) const {
    const double value = number(attr);
    // "3.0" passes as 3 and "2.5" throws. The 1e9 limit keeps the cast below within a 32-bit int.
    if (value != std::floor(value) || std::fabs(value) > 1e9)
        throw error("\"" + attr + "\" is not an integer: \"" + text(attr) + "\"");
    return int(value);
}

int XmlElement::integer(const std::string& attr, int fallback) const {
    return has(attr) ? integer(attr) : fallback;
}

SkinError XmlElement::error(const std::string& message) const {
    return SkinError(file + ":" + std::to_string(line) + ": " + message);
}

std::unique_ptr<XmlElement> parseXmlFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SkinError(path + ": cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParseState state;
    state.file = path;
    state.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, onStart, onEnd);
    const bool ok = XML_Parse(state.parser, bytes.data(), int(bytes.size()), 1) == XML_STATUS_OK;
    // Built before the parser is freed, since the line number and error code come from it.
    std::string message;
    if (!ok)
        message = path + ":" + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ": " +
                  XML_ErrorString(XML_GetErrorCode(state.parser));
    XML_ParserFree(state.parser);
    if (!ok) throw SkinError(message);
    if (!state.root) throw SkinError(path + ": no root element");
    return std::move(state.root);
}

// Blank text gives an empty vector; where only supplies the position for the error.
std::vector<double> parseNumbers(const std::string& text, const XmlElement& where) {
    std::istringstream words(text);
    std::vector<double> numbers;
    for (std::string word; words >> word;) {
        bool ok = false;
        const double value = parseNumber(word, ok);
        if (!ok) throw where.error("\"" + word + "\" is not a number");
        numbers.push_back(value);
    }
    return numbers;
}

} // namespace skin
