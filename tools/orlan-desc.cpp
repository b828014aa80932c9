// The object description compiler: compiles an XML description source into the compiled form that
// the framework loads from its embedded resources, and prints a compiled description back as
// source. The source form is described by kHelp below.
//
//   orlan-desc compile SRC.xml OUT [--depfile DEPFILE]
//   orlan-desc dump FILE
//   orlan-desc tags
//
// Exit status: 0 success, 1 a source or compiled description with an error (printed as
// "file:line: message", or "file: message" for compiled files), 2 a usage or file error.
#include "Core/CArray.h"
#include "Core/CClassTagTable.h"
#include "Core/CDescriptionReader.h"
#include "Core/CDescriptionStrings.h"
#include "Core/CErrorList.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Goes to stdout when help is asked for and to stderr on a usage error. The parser callbacks,
// Includer and Compiler enforce the source rules given here, so a change to them belongs in this
// text too.
const char* const kHelp = R"(usage:
  orlan-desc compile SRC.xml OUT [--depfile DEPFILE]
      Compiles the description source SRC.xml (with the files it includes) into OUT. With
      --depfile, also writes a make-style dependency file naming SRC.xml and every included file.
  orlan-desc dump FILE
      Checks the compiled description FILE and prints it as one source file (includes spliced in).
      Compiling that output again gives the same bytes as FILE for every file that compile wrote.
  orlan-desc tags
      Prints the registered class tags, one a line.

Source form (UTF-8 XML, without namespace declarations; prefixes such as "ui:" are part of the tag):
  <description attr="value" ...>   The root element. It stands for the top node: its attributes
      ...children...               (all of them, "name" included) and its children become the top
  </description>                   node's, in source order.
  <TAG name="N" attr="value" ...>  An element: an object of class TAG named N (no name: the empty
      ...children...               name). "name" fills the child's name slot; every other
  </TAG>                           attribute is an attribute pair, in source order. TAG must be a
                                   registered class tag, "content", or the name of a template that
                                   the description defines somewhere (loading makes such an
                                   element a plain object: only objects made while the editor
                                   runs are built from templates).
  <template name="T" base="B">     A run-time template named T whose instances have the class tag B
    <content attr="value" ...>     (a registered class tag, "content" or "template"). It holds
      ...children...               exactly one element, <content>: the template's content. All
    </content>                     attributes of <content> ("name" included) are attribute pairs of
  </template>                      the content; its children are the content's children.
  <include file="PATH"/>           Splices in the children of the root element of the file PATH
                                   (relative to the including file), whose root must be a
                                   <description> without attributes. An include that leads back to a
                                   file being included is an error.
Attribute values pass through verbatim, braces included ("{?1.0}", "{/path attr}"). Text between
elements must be blank; comments are ignored; document type declarations are not accepted.

Compiled form (integers little-endian): u32 N, u32 S, N x u32 string offsets (from the offset
table's start), the NUL-terminated UTF-8 strings, u32 0 (the top node's tag index), the top node.
String 0 is the empty string; indices follow the first use in the output; the strings lie in the
string area in ascending byte order.
)";

// A parsed source element.
struct Element {
    std::string tag;
    // A vector and not a map, because the compiled pairs keep the source order.
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Element> children;
    // Where the element was parsed. Both values survive the splicing of includes, so an error
    // names the included file, and a nested include is resolved from the file it stands in.
    std::string file;
    int line = 0;

    // Null when the attribute is absent, which differs from an empty value. The pointer goes into
    // attrs and holds only while attrs is unchanged.
    const std::string* attr(const char* key) const {
        for (const auto& a : attrs)
            if (a.first == key) return &a.second;
        return nullptr;
    }
};

// A compile or dump error at a file and line (0: no line).
struct ToolError {
    std::string file;
    int line;
    std::string message;
};

// Being noreturn, it lets callers test a pointer and then use it without another branch.
// compileCommand catches what it throws.
[[noreturn]] void fail(const Element& at, const std::string& message) {
    throw ToolError{at.file, at.line, message};
}

std::string inQuotes(const std::string& s) {
    return "'" + s + "'";
}

// Binary mode keeps the bytes as they are, which the offsets of a compiled description rely on. An
// empty file is no failure here.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// ---- Parsing the source -------------------------------------------------------------------------

struct ParseContext {
    XML_Parser parser;
    std::string file;
    // The elements whose end tag has not come yet, outermost first. The pointers stay valid
    // because only the innermost open element gains children: growing its vector moves closed
    // siblings, whose pointers have already been popped.
    std::vector<Element*> open;
    Element root;
    bool hasRoot = false;
    // Set by the first error. expat may still deliver a callback after it has been told to stop,
    // so the handlers look at this flag.
    bool failed = false;
    ToolError error;

    void stop(const std::string& message) {
        // The first error is the one reported; a later one must not overwrite it.
        if (failed) return;
        failed = true;
        error = {file, int(XML_GetCurrentLineNumber(parser)), message};
        // XML_FALSE makes the stop final. XML_Parse then returns an error of its own, which
        // parseFile passes over in favour of the message kept here.
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* c = static_cast<ParseContext*>(data);
    if (c->failed) return;
    Element* e;
    // No open element means that this is the root. expat itself refuses a second root, so c->root
    // is filled once.
    if (c->open.empty()) {
        c->hasRoot = true;
        e = &c->root;
    } else {
        c->open.back()->children.emplace_back();
        e = &c->open.back()->children.back();
    }
    e->tag = name;
    e->file = c->file;
    e->line = int(XML_GetCurrentLineNumber(c->parser));
    // expat passes names and values in turn, ended by a null: name, value, name, value, null.
    for (int i = 0; attrs[i]; i += 2) e->attrs.emplace_back(attrs[i], attrs[i + 1]);
    c->open.push_back(e);
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto* c = static_cast<ParseContext*>(data);
    // After a failure onStart pushes nothing more, so popping here could take away an element that
    // this end tag does not belong to.
    if (!c->failed) c->open.pop_back();
}

// expat may hand over one run of text in several pieces. Since every character must be blank, each
// piece can be judged alone. The text has no terminating NUL, hence the length.
void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto* c = static_cast<ParseContext*>(data);
    for (int i = 0; i < length; ++i) {
        const char ch = text[i];
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') {
            c->stop("text is not allowed here; values go into attributes");
            return;
        }
    }
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // Without a document type a source can declare no entities, so only the predefined ones and
    // character references are expanded in values.
    static_cast<ParseContext*>(data)->stop("document type declarations are not accepted");
}

// Parses one file without following its includes. includedFrom is the <include> element that asked
// for the file, so that a read failure is reported at its line; it is null for the source itself.
Element parseFile(const std::string& path, const Element* includedFrom) {
    std::string text;
    if (!readFile(path, text)) {
        if (includedFrom) fail(*includedFrom, "cannot read the included file " + inQuotes(path));
        throw ToolError{path, 0, "cannot read the file"};
    }
    ParseContext c;
    c.file = path;
    c.parser = XML_ParserCreate(nullptr);
    XML_SetUserData(c.parser, &c);
    XML_SetElementHandler(c.parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(c.parser, &onText);
    XML_SetStartDoctypeDeclHandler(c.parser, &onDoctype);
    // XML_TRUE marks the text as complete, so an element left open is an error now and not a wait
    // for more input.
    const XML_Status status = XML_Parse(c.parser, text.data(), int(text.size()), XML_TRUE);
    // A message set by stop is kept; expat's own text is used only for errors that expat found.
    if (status != XML_STATUS_OK && !c.failed) {
        c.failed = true;
        c.error = {path, int(XML_GetCurrentLineNumber(c.parser)),
                   XML_ErrorString(XML_GetErrorCode(c.parser))};
    }
    // The line number and error code had to be read before this, and the throws come after it, so
    // that the parser is freed on those paths too.
    XML_ParserFree(c.parser);
    if (c.failed) throw c.error;
    if (!c.hasRoot) throw ToolError{path, 1, "no root element"};
    if (c.root.tag != "description")
        fail(c.root, "the root element must be <description>, not <" + c.root.tag + ">");
    // A member is not moved implicitly on return; without std::move the whole tree would be
    // copied.
    return std::move(c.root);
}

// ---- Includes -----------------------------------------------------------------------------------

class Includer {
public:
    // The files read, the source first.
    std::vector<std::string> files;

    // Returns the source as one tree without <include> elements. The source's own key is on the
    // stack during expand, so a file that includes itself is caught too.
    Element load(const std::string& source) {
        const std::string key = canonical(source);
        Element root = parseFile(source, nullptr);
        files.push_back(source);
        m_stack.push_back(key);
        expand(root);
        m_stack.pop_back();
        return root;
    }

private:
    // Gives one key to different spellings of a path, such as "a/../b.xml" and "b.xml", for the
    // cycle test. weakly_canonical accepts a file that does not exist, which leaves that error to
    // parseFile. If it fails, the path is used as it stands.
    static std::string canonical(const std::string& path) {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
        return ec ? path : p.string();
    }

    // Replaces every <include> among the children of e (and below them) by the children of the
    // included file's root.
    void expand(Element& e) {
        // A new list is built because an include can turn into no child, one or many, which would
        // upset a loop that changed e.children in place.
        std::vector<Element> children;
        children.reserve(e.children.size());
        for (Element& child : e.children) {
            if (child.tag != "include") {
                // Expanded before the move, while child still holds its subtree.
                expand(child);
                children.push_back(std::move(child));
                continue;
            }
            const std::string* file = child.attr("file");
            if (!file || file->empty()) fail(child, "<include> needs a file attribute");
            // The file attribute has been found above, so a count of one means that there is no
            // other.
            if (child.attrs.size() != 1) fail(child, "<include> takes only the file attribute");
            if (!child.children.empty()) fail(child, "<include> has no children");
            // Resolved from the directory of the file that holds the include: "../a.xml" in
            // "ui/main.xml" gives "a.xml". An absolute path replaces the directory.
            const std::string path = (fs::path(child.file).parent_path() / *file).lexically_normal().string();
            const std::string key = canonical(path);
            // Only files still being expanded are on the stack. Including the same file twice side
            // by side is therefore allowed, and its children are then spliced in twice.
            auto it = std::find(m_stack.begin(), m_stack.end(), key);
            if (it != m_stack.end()) {
                std::string chain;
                // The chain starts where the cycle does, not at the source. If a includes b, b
                // includes c and c includes b, it reads "b.xml -> c.xml -> b.xml".
                for (; it != m_stack.end(); ++it) chain += fs::path(*it).filename().string() + " -> ";
                fail(child, "include cycle: " + chain + fs::path(key).filename().string());
            }
            Element root = parseFile(path, &child);
            if (!root.attrs.empty()) fail(root, "the root element of an included file takes no attributes");
            files.push_back(path);
            m_stack.push_back(key);
            expand(root);
            m_stack.pop_back();
            // The included root itself is dropped; its children take the place of the include, in
            // order.
            for (Element& spliced : root.children) children.push_back(std::move(spliced));
        }
        e.children = std::move(children);
    }

    // Canonical keys of the files being expanded, the source at the bottom. Each push in load and
    // expand has its pop once the file's includes are done.
    std::vector<std::string> m_stack;
};

// ---- Compiling ----------------------------------------------------------------------------------

std::set<std::string> registeredTags() {
    tml::CArray<const tml::CClassTagEntry*> rows;
    tml::CClassTagTable::collect(rows);
    std::set<std::string> tags;
    // Rows with a null or empty tag are skipped. The set removes duplicates and gives the tags
    // command its ascending order.
    for (int i = 0; i < rows.count(); ++i)
        if (rows[i]->tag && *rows[i]->tag) tags.insert(rows[i]->tag);
    return tags;
}

// Runs on the expanded tree before anything is compiled, so an element may use a template that is
// defined later or in an included file.
void collectTemplateNames(const Element& e, std::set<std::string>& names) {
    for (const Element& child : e.children) {
        if (child.tag == "template")
            if (const std::string* name = child.attr("name")) names.insert(*name);
        // Templates can also stand inside other elements and inside a template's content.
        collectTemplateNames(child, names);
    }
}

// Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped, so counts are
// checked against 0xFFFF before they come here.
void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

class Compiler {
public:
    Compiler(std::set<std::string> registered, std::set<std::string> templateNames)
        : m_registered(std::move(registered)), m_templateNames(std::move(templateNames)) {}

    // The nodes are written into their own buffer first, because writing them is what collects the
    // strings, while the string table stands before them in the output.
    std::vector<uint8_t> compile(const Element& root) {
        std::vector<uint8_t> nodes;
        // This must be the first call of intern: it gives the empty string index 0, which the
        // format requires.
        putU32(nodes, intern("", root)); // the top node's tag: string 0
        element(nodes, root, false);

        // The string area in ascending byte order; the offsets in index order.
        const uint32_t count = uint32_t(m_strings.size());
        std::vector<uint32_t> order(count);
        for (uint32_t i = 0; i < count; ++i) order[i] = i;
        // std::string compares its characters as unsigned bytes, so UTF-8 bytes from 0x80 up sort
        // after ASCII. The strings are all different, so the result is the same on every run.
        std::sort(order.begin(), order.end(),
                  [this](uint32_t a, uint32_t b) { return m_strings[a] < m_strings[b]; });
        std::vector<uint32_t> offsets(count);
        std::vector<uint8_t> area;
        // Offsets count from the start of the offset table. For the strings "", "b" and "a" in
        // index order the table takes 12 bytes and the area holds "", "a", "b", so the offsets are
        // 12, 15 and 13.
        for (uint32_t i : order) {
            offsets[i] = uint32_t(4 * size_t(count) + area.size());
            area.insert(area.end(), m_strings[i].begin(), m_strings[i].end());
            area.push_back(0);
        }
        std::vector<uint8_t> out;
        putU32(out, count);
        // Covers the offset table and the string area but not the two leading words, so the nodes
        // begin at byte 8 plus this value. Three strings with an area of 5 bytes give 17, and the
        // nodes start at 25.
        putU32(out, uint32_t(4 * size_t(count) + area.size()));
        for (uint32_t offset : offsets) putU32(out, offset);
        out.insert(out.end(), area.begin(), area.end());
        out.insert(out.end(), nodes.begin(), nodes.end());
        return out;
    }

private:
    // Returns the index of s and adds s at its first use, so equal strings share one entry.
    // Indices follow the order of the calls, so callers must intern in the order in which they
    // write. The element at serves only the error message.
    uint32_t intern(const std::string& s, const Element& at) {
        auto it = m_index.find(s);
        if (it != m_index.end()) return it->second;
        // Tested only for a new string: a full table still serves the strings it holds.
        if (m_strings.size() == tml::CDescriptionReader::kMaxStrings)
            fail(at, "more than " + std::to_string(tml::CDescriptionReader::kMaxStrings) + " strings");
        const uint32_t index = uint32_t(m_strings.size());
        m_strings.push_back(s);
        m_index.emplace(s, index);
        return index;
    }

    // An element node; with a name slot the "name" attribute is not a pair.
    void element(std::vector<uint8_t>& out, const Element& e, bool nameSlot) {
        // Kind byte 0 marks an element node; templateNode writes 1.
        out.push_back(0);
        // The count stands before the pairs, so it is found in a pass of its own. Attributes
        // name="N" a="1" give one pair with a name slot and two without.
        size_t pairs = 0;
        for (const auto& a : e.attrs)
            if (!nameSlot || a.first != "name") ++pairs;
        if (pairs > 0xFFFF) fail(e, "more than 65535 attributes");
        putU16(out, uint32_t(pairs));
        for (const auto& a : e.attrs) {
            if (nameSlot && a.first == "name") continue;
            // Separate statements fix the order: the name is interned before the value.
            putU16(out, intern(a.first, e));
            putU16(out, intern(a.second, e));
        }
        if (e.children.size() > 0xFFFF) fail(e, "more than 65535 children");
        putU16(out, uint32_t(e.children.size()));
        for (const Element& child : e.children) this->child(out, child);
    }

    // Writes the tag index, the name index and then the node. Unlike the top node and a template's
    // content, a child has a name slot.
    void child(std::vector<uint8_t>& out, const Element& c) {
        if (c.tag == "template") {
            templateNode(out, c);
            return;
        }
        // Tested before the tag lookup, so that a nested <description> gets this message whatever
        // tags and templates exist.
        if (c.tag == "description") fail(c, "<description> stands only as the root element");
        if (c.tag != "content" && !m_registered.count(c.tag) && !m_templateNames.count(c.tag))
            fail(c, "unknown tag <" + c.tag + ">");
        const std::string* name = c.attr("name");
        putU16(out, intern(c.tag, c));
        // A missing name and name="" both give string 0, so the compiled form does not tell them
        // apart.
        putU16(out, intern(name ? *name : std::string(), c));
        element(out, c, true);
    }

    // Writes the tag "template", the name, kind byte 1, the base index, the body's length in bytes
    // and the body. The body has the form of the top node: a 32-bit tag index, then an element
    // node.
    void templateNode(std::vector<uint8_t>& out, const Element& t) {
        const std::string* name = t.attr("name");
        const std::string* base = t.attr("base");
        if (!name || name->empty()) fail(t, "<template> needs a name");
        if (!base || base->empty()) fail(t, "<template> needs a base tag");
        // Both attributes have been found above, so a count of two leaves no room for another.
        if (t.attrs.size() != 2) fail(t, "<template> takes only the name and base attributes");
        // The template names are not consulted here: a template cannot serve as a base merely
        // because the description defines it.
        if (*base != "content" && *base != "template" && !m_registered.count(*base))
            fail(t, "unknown base tag " + inQuotes(*base));
        if (t.children.size() != 1 || t.children[0].tag != "content")
            fail(t, "<template> holds exactly one element, <content>");
        putU16(out, intern("template", t));
        putU16(out, intern(*name, t));
        out.push_back(1);
        // Interned once and written twice, with 16 bits in the node and with 32 bits at the head
        // of the body.
        const uint32_t baseIndex = intern(*base, t);
        putU16(out, baseIndex);
        // A buffer of its own, because the length stands before the body. Its strings still go
        // into the shared table.
        std::vector<uint8_t> body;
        putU32(body, baseIndex);
        // No name slot here: a "name" on <content> is an ordinary pair.
        element(body, t.children[0], false);
        if (body.size() > 0xFFFFFFFFu) fail(t, "template body too large");
        putU32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }

    std::set<std::string> m_registered;
    std::set<std::string> m_templateNames;
    // m_strings leads from index to string and m_index back; only intern adds to them, and to both
    // together. Neither is cleared, so a Compiler serves for one description.
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_index;
};

std::string depfileEscape(const std::string& path) {
    std::string out;
    for (char ch : path) {
        if (ch == ' ' || ch == '#' || ch == '\\') out += '\\';
        if (ch == '$') out += '$';
        out += ch;
    }
    return out;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    // Written next to the target and renamed, so that a failed run leaves no partial file.
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so that buffered data is handed
        // over first and systems that refuse to rename an open file do not object.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(static_cast<const char*>(data), std::streamsize(size));
        if (!file) return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

// Loads, compiles and only then writes, so an error in the source leaves an existing output as it
// was. An empty depfile means that no dependency file is wanted.
int compileCommand(const std::string& source, const std::string& output, const std::string& depfile) {
    std::vector<uint8_t> bytes;
    Includer includer;
    try {
        Element root = includer.load(source);
        std::set<std::string> templateNames;
        // Must come after load, which splices in the included templates, and before compile, which
        // looks their names up.
        collectTemplateNames(root, templateNames);
        Compiler compiler(registeredTags(), std::move(templateNames));
        bytes = compiler.compile(root);
    } catch (const ToolError& e) {
        if (e.line > 0)
            std::fprintf(stderr, "%s:%d: %s\n", e.file.c_str(), e.line, e.message.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", e.file.c_str(), e.message.c_str());
        return 1;
    }
    if (!writeFile(output, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "orlan-desc: cannot write %s\n", output.c_str());
        return 2;
    }
    if (!depfile.empty()) {
        // One rule with absolute paths, so that it does not depend on the directory make runs in,
        // for example "/w/out: /w/main.xml /w/part.xml". A file included twice is named twice.
        std::string text = depfileEscape(fs::absolute(output).string()) + ":";
        for (const std::string& f : includer.files)
            text += " " + depfileEscape(fs::absolute(f).lexically_normal().string());
        text += "\n";
        // The compiled output is already in place here and stays there if this write fails.
        if (!writeFile(depfile, text.data(), text.size())) {
            std::fprintf(stderr, "orlan-desc: cannot write %s\n", depfile.c_str());
            return 2;
        }
    }
    return 0;
}

// ---- Dumping ------------------------------------------------------------------------------------

std::string errorText(tml::CErrorList* list) {
    tml::CString text;
    tml::CErrorList::takeText(list, text, false);
    tml::CString utf8 = text.toUTF8();
    // Copied by length. Trailing line ends are then cut, because the callers print the message on
    // a line of their own.
    std::string s(utf8.chars8(), size_t(utf8.length()));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Reads the nodes of a checked description back into source elements.
class Dumper {
public:
    // Keeps references to the reader and the strings, so both must outlive the Dumper. Each read
    // moves the shared reader on, so the methods must read in exactly the order in which Compiler
    // writes.
    Dumper(tml::CDescriptionReader& in, const tml::CDescriptionStrings& strings, const std::string& file)
        : m_in(in), m_strings(strings), m_file(file) {}

    Element top() {
        // Read only to move past it: whatever tag index is stored, the top node becomes
        // <description>.
        uint32_t tag;
        check(m_in.readU32(tag));
        Element e;
        e.tag = "description";
        elementBody(e, false);
        return e;
    }

private:
    // For content that the reader accepts but that has no source form. The byte given is where the
    // reader stands now, just after the item in question.
    [[noreturn]] void unwritable(const std::string& message) {
        throw ToolError{m_file, 0,
                        message + " at byte " + std::to_string(m_in.offset()) +
                            "; it cannot be written as source"};
    }

    // Turns the reader's error list, null on success, into the exception that dumpCommand catches.
    void check(tml::CErrorList* error) {
        if (error) throw ToolError{m_file, 0, errorText(error)};
    }

    // Reads an index and returns the stored text for it; the decoded string is not used. The wide
    // form is the 32-bit index at the head of a template body, the others have 16 bits.
    std::string string(bool wide) {
        const tml::CString* decoded;
        uint32_t index;
        check(wide ? m_in.readStringIndex32(decoded, &index) : m_in.readStringIndex(decoded, &index));
        return m_strings.rawString(index);
    }

    // The kind byte and the rest of an element node.
    void elementBody(Element& e, bool nameSlot) {
        uint8_t kind;
        check(m_in.readU8(kind));
        if (kind != 0) unwritable("a template node stands where an element node belongs");
        uint16_t pairs;
        check(m_in.readU16(pairs));
        // An XML element cannot carry the same attribute twice. With a name slot, a pair called
        // "name" would also clash with the slot, which is written as that attribute.
        std::set<std::string> names;
        for (uint16_t i = 0; i < pairs; ++i) {
            std::string name = string(false);
            std::string value = string(false);
            if (nameSlot && name == "name") unwritable("an attribute pair named 'name'");
            if (!names.insert(name).second) unwritable("attribute " + inQuotes(name) + " twice");
            e.attrs.emplace_back(std::move(name), std::move(value));
        }
        uint16_t children;
        check(m_in.readU16(children));
        for (uint16_t i = 0; i < children; ++i) {
            Element child;
            child.tag = string(false);
            const std::string name = string(false);
            // Only peeked at, because elementBody reads the kind byte of an element node itself.
            // At the end of the data 0 is assumed, and the read in elementBody deals with the end.
            uint8_t kind = m_in.remaining() > 0 ? *m_in.position() : 0;
            if (kind != 0) {
                if (child.tag != "template")
                    unwritable("a template node under the tag " + inQuotes(child.tag));
                check(m_in.readU8(kind));
                const std::string base = string(false);
                // The length is read only to get past it, since the body is read in place. The
                // 32-bit tag index after it is dropped too; the base comes from the 16-bit one.
                uint32_t length;
                check(m_in.readU32(length));
                (void)string(true);
                child.attrs = {{"name", name}, {"base", base}};
                Element content;
                content.tag = "content";
                elementBody(content, false);
                child.children.push_back(std::move(content));
            } else {
                // Source elements with these tags have a meaning of their own, so the output would
                // compile to something else.
                if (child.tag == "template" || child.tag == "include")
                    unwritable("an element node under the tag " + inQuotes(child.tag));
                // An empty name is left out, which compiles to the same string 0.
                if (!name.empty()) child.attrs.emplace_back("name", name);
                elementBody(child, true);
            }
            e.children.push_back(std::move(child));
        }
    }

    tml::CDescriptionReader& m_in;
    const tml::CDescriptionStrings& m_strings;
    std::string m_file;
};

// Bytes from 0x80 up are the parts of UTF-8 characters beyond ASCII; they are accepted without
// being decoded.
bool isNameStart(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == ':' || ch >= 0x80;
}

// Digits, "-" and "." may follow but not begin a name: "a1" passes, "1a" does not.
bool isNameChar(unsigned char ch) {
    return isNameStart(ch) || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
}

bool isXmlName(const std::string& s) {
    if (s.empty() || !isNameStart((unsigned char)s[0])) return false;
    for (unsigned char ch : s)
        if (!isNameChar(ch)) return false;
    return true;
}

// True when s is well-formed UTF-8 of characters that XML allows.
bool isXmlText(const std::string& s) {
    // i moves on at the end of the body by the length of the character just decoded.
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = (unsigned char)s[i];
        uint32_t cp;
        int n;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // The lead byte gives the upper bits and each following byte adds six: C3 A9 gives 3,
            // then 3 << 6 | 0x29 = 0xE9.
            cp = b & 0x1F;
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            n = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            n = 4;
        } else {
            return false;
        }
        // Tested before the following bytes are read, so a character cut off at the end of s is
        // refused.
        if (i + size_t(n) > s.size()) return false;
        for (int k = 1; k < n; ++k) {
            const unsigned char c = (unsigned char)s[i + size_t(k)];
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // Refuses values that a shorter form could hold, such as E0 80 80 for 0, and those beyond
        // Unicode's last code point. Two-byte forms need no test, as the lead bytes C0 and C1 are
        // refused above.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        if (cp == 0xFFFE || cp == 0xFFFF) return false;
        // XML 1.0 has no way to write the other control characters, not even as references.
        if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') return false;
        i += size_t(n);
    }
    return true;
}

// Tab, line feed and carriage return become references because a parser turns the plain characters
// into spaces within an attribute value, and the dump would then compile to other bytes.
void writeAttrValue(std::string& out, const std::string& value) {
    for (char ch : value) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += ch;
        }
    }
}

// Appends e and everything below it, two spaces deeper per level. A name or value that XML cannot
// hold is thrown as an error without a line.
void writeElement(std::string& out, const Element& e, int depth, const std::string& file) {
    if (!isXmlName(e.tag))
        throw ToolError{file, 0, "the tag " + inQuotes(e.tag) + " cannot be written as source"};
    const std::string indent(size_t(depth) * 2, ' ');
    out += indent + "<" + e.tag;
    for (const auto& a : e.attrs) {
        if (!isXmlName(a.first))
            throw ToolError{file, 0,
                            "the attribute name " + inQuotes(a.first) + " cannot be written as source"};
        if (!isXmlText(a.second))
            throw ToolError{file, 0,
                            "the value of attribute " + inQuotes(a.first) + " cannot be written as source"};
        out += " " + a.first + "=\"";
        writeAttrValue(out, a.second);
        out += "\"";
    }
    if (e.children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    // The line breaks and indents between elements are blank text, which onText lets pass when the
    // dump is compiled again.
    for (const Element& child : e.children) writeElement(out, child, depth + 1, file);
    out += indent + "</" + e.tag + ">\n";
}

int dumpCommand(const std::string& path) {
    std::string bytes;
    if (!readFile(path, bytes)) {
        std::fprintf(stderr, "orlan-desc: cannot read %s\n", path.c_str());
        return 2;
    }
    // A view into bytes, which must stay unchanged as long as the reader is in use.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const tml::CString name(fs::path(path).filename().string().c_str());
    // Declared outside the try block so that the catch block can release it when a later step
    // throws.
    tml::CDescriptionStrings* strings = nullptr;
    try {
        // The whole description is checked before a node is read; what Dumper refuses after that
        // is sound in form but has no source form.
        if (tml::CErrorList* error = tml::CDescriptionReader::check(data, bytes.size(), name))
            throw ToolError{path, 0, errorText(error)};
        size_t top;
        if (tml::CErrorList* error =
                tml::CDescriptionReader::parseHeader(data, bytes.size(), strings, top, true, name))
            throw ToolError{path, 0, errorText(error)};
        tml::CDescriptionReader in(data, bytes.size(), top, strings, name);
        Dumper dumper(in, *strings, path);
        const Element root = dumper.top();
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        writeElement(out, root, 0, path);
        strings->release();
        // Tells the catch block that there is nothing left to release.
        strings = nullptr;
        // Printed in one go after the whole tree has become text, so a description that fails
        // prints no partial source.
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const ToolError& e) {
        if (strings) strings->release();
        std::fprintf(stderr, "%s: %s\n", e.file.c_str(), e.message.c_str());
        return 1;
    }
    // Buffered output may fail only when it is flushed, for example on a full disk; that counts as
    // a file error.
    return std::fflush(stdout) == 0 ? 0 : 2;
}

// Returns the exit status for wrong usage, so that main can return the call itself.
int usage() {
    std::fputs(kHelp, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help that was asked for is a success and goes to stdout, unlike the same text from usage.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "tags") {
        for (const std::string& tag : registeredTags()) std::printf("%s\n", tag.c_str());
        return 0;
    }
    if (args.size() == 2 && args[0] == "dump") return dumpCommand(args[1]);
    if (args.size() >= 3 && args[0] == "compile") {
        std::string depfile;
        // --depfile is accepted only after OUT and with its value; four arguments, more than five
        // or another word in its place lead to the usage text.
        if (args.size() == 5 && args[3] == "--depfile")
            depfile = args[4];
        else if (args.size() != 3)
            return usage();
        return compileCommand(args[1], args[2], depfile);
    }
    return usage();
}
