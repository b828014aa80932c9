#pragma once
// A small element tree of an XML source file (expat), for the skin manifests: elements with their
// attributes, children and source lines. Text between elements is ignored.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace skin {

// An error in a source file or a failed step of the generator; the message names the file.
class SkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string file;
    int line = 0;

    bool has(const std::string& attr) const { return attrs.count(attr) != 0; }
    // The attribute's text; a missing attribute is an error.
    const std::string& text(const std::string& attr) const;
    // The attribute's text, or fallback when it is missing.
    std::string text(const std::string& attr, const std::string& fallback) const;
    // The attribute as a number or an integer; a missing or malformed one is an error.
    double number(const std::string& attr) const;
    double number(const std::string& attr, double fallback) const;
    int integer(const std::string& attr) const;
    int integer(const std::string& attr, int fallback) const;
    // "file:line: message" as an error to throw.
    SkinError error(const std::string& message) const;
};

// Parses the file; the root element is returned.
std::unique_ptr<XmlElement> parseXmlFile(const std::string& path);

// The numbers of a text of blank-separated numbers.
std::vector<double> parseNumbers(const std::string& text, const XmlElement& where);

} // namespace skin
