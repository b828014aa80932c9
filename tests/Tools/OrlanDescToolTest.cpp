// Runs the built orlan-desc tool: compiling description sources, dumping compiled descriptions
// and compiling the dump again.
#include "Core/CDescriptionReader.h"
#include "Core/CDescriptionStrings.h"
#include "Core/CErrorList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tml;

namespace {

using Bytes = std::vector<unsigned char>;

// The build defines this directory without a closing slash, so the tests append "/full.xml" and
// the like.
const std::string kFixtures = ORLAN_DESC_FIXTURES;

// Tests write XML sources into a temporary directory or take them from the fixtures, run the
// tool's compile and dump commands through the shell, and examine exit code, messages and output
// files. Some also read the compiled bytes directly.
class OrlanDescTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The array must be writable, because mkdtemp puts the final name in place of the X
        // characters.
        char pattern[] = "/tmp/orlan-desc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string writeText(const std::string& name, const std::string& text) {
        const std::string p = path(name);
        // The name may contain a directory, as "sub/b.xml" does in the cycle test, so missing
        // parents are created first.
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        // The temporary stream closes at the end of the statement, so the whole text is on disk
        // before the tool runs.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // A file that cannot be opened reads as an empty string and raises no failure, so tests check
    // the tool's exit code before relying on the contents.
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Going through unsigned char makes a byte such as 0xFF compare as 255 whether or not plain
    // char is signed.
    static Bytes bytesOf(const std::string& p) {
        const std::string s = slurp(p);
        return Bytes(s.begin(), s.end());
    }

    struct Result {
        int status;
        std::string out, err;
    };
    // The arguments go into the command line as they are, so callers must put quotes around each
    // path. Output and messages are captured in two files that the next call overwrites.
    Result run(const std::string& arguments) {
        const std::string out = path("stdout"), err = path("stderr");
        const std::string command = std::string(ORLAN_DESC_TOOL) + " " + arguments + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        // An exit code has to be extracted from the wait status; -1 marks a command that did not
        // exit normally.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    Result compile(const std::string& source, const std::string& output) {
        return run("compile '" + source + "' '" + output + "'");
    }

    std::string m_dir;
};

// Writes the 16-bit units of a string as decimal numbers, each followed by a space: "ab" becomes
// "97 98 ". The closing space is part of the result, so expected texts need it too.
std::string units(const CString& s) {
    std::string out;
    for (int i = 0; i < s.length(); ++i) out += std::to_string(s.unitAt(i)) + " ";
    return out;
}

} // namespace

TEST_F(OrlanDescTool, CompileDumpCompileGivesTheSameBytes) {
    const std::string first = path("full.bin");
    Result r = run("compile '" + kFixtures + "/full.xml' '" + first + "' --depfile '" + path("full.d") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The dependency file names the source and both included files.
    const std::string depfile = slurp(path("full.d"));
    // The dependency file has to open with the output path exactly as it was given, followed by a
    // colon, as in a make rule.
    EXPECT_EQ(depfile.rfind(first + ":", 0), 0u) << depfile;
    EXPECT_NE(depfile.find("/full.xml"), std::string::npos) << depfile;
    EXPECT_NE(depfile.find("/parts/extra.xml"), std::string::npos) << depfile;
    EXPECT_NE(depfile.find("/parts/leaf.xml"), std::string::npos) << depfile;

    r = run("dump '" + first + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dumped = r.out;
    // The included files are spliced in place, in order; values keep their braces.
    const size_t include = dumped.find("<core:object name=\"from-include\" x=\"1\">\n"
                                       "    <content name=\"leaf\" where=\"parts/leaf.xml\"/>\n"
                                       "  </core:object>\n"
                                       "  <content name=\"second\"/>\n");
    // The position of the spliced block also serves as a marker: the template must stand before it
    // and the instance after it, which shows that the include keeps its place among its
    // neighbours.
    EXPECT_NE(include, std::string::npos) << dumped;
    EXPECT_LT(dumped.find("<template name=\"fancy\""), include);
    EXPECT_GT(dumped.find("<fancy name=\"instance\""), include);
    EXPECT_NE(dumped.find("value=\"{/{window-full-name} title-message}\""), std::string::npos) << dumped;
    // The attributes z, a and m are expected in this unsorted order, so neither the compiler nor
    // the dump may rearrange them.
    EXPECT_NE(dumped.find("<core:object name=\"inner\" z=\"last\" a=\"first\" m=\"{*/^ is-shadow-hidden}\">"),
              std::string::npos)
        << dumped;
    // Tab, line feed and carriage return must come out as character references, since an XML
    // parser turns them into spaces when they stand literally in an attribute. The apostrophe may
    // stay, because double quotes enclose the value.
    EXPECT_NE(dumped.find("escaped=\"&lt;&amp;&quot;&#9;&#10;&#13;'&gt;\""), std::string::npos) << dumped;

    const std::string again = path("again.bin");
    r = compile(writeText("dumped.xml", dumped), again);
    ASSERT_EQ(r.status, 0) << r.err;
    // Equal bytes show that the dump loses nothing the compiled form holds. The dumped text has no
    // includes left, so a spliced element also has to compile like one written in place.
    EXPECT_EQ(bytesOf(again), bytesOf(first));
}

TEST_F(OrlanDescTool, CompiledStringsDecodeToTheSourceText) {
    const std::string compiled = path("full.bin");
    ASSERT_EQ(compile(kFixtures + "/full.xml", compiled).status, 0);
    const Bytes bytes = bytesOf(compiled);
    ASSERT_EQ(CDescriptionReader::check(bytes.data(), bytes.size()), nullptr);
    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    // On success parseHeader hands over a string table, which the test releases at its end, and
    // the position of the top node.
    ASSERT_EQ(CDescriptionReader::parseHeader(bytes.data(), bytes.size(), strings, top), nullptr);
    // Latin-1 text stays 8-bit; text beyond it becomes 16-bit, above U+FFFF as a surrogate pair.
    std::vector<std::string> found;
    for (int i = 0; i < strings->count(); ++i) found.push_back(units(strings->string(uint32_t(i))));
    auto has = [&found](const std::string& u) {
        return std::find(found.begin(), found.end(), u) != found.end();
    };
    // The units 252 and 223 alone would fit into 8 bits, but 8594 and 38899 do not, so this string
    // needs 16-bit units throughout.
    EXPECT_TRUE(has("71 114 252 223 101 32 8594 32 38899 "));
    // U+1D11E less 0x10000 is 0xD11E. Its upper ten bits, 0x34, give 0xD834 = 55348 and its lower
    // ten, 0x11E, give 0xDD1E = 56606.
    EXPECT_TRUE(has("55348 56606 "));
    // These are the characters behind the references in the dump test: < & " tab, line feed,
    // carriage return, ' and >. They are stored as plain characters, without any escaping.
    EXPECT_TRUE(has("60 38 34 9 10 13 39 62 "));
    EXPECT_TRUE(has("123 63 49 46 48 125 "));
    // Index 0 belongs to the empty string, which is used as the tag of the top node.
    EXPECT_EQ(strings->string(0).length(), 0);
    strings->release();
}

// Compares the smallest fixture byte by byte. The second number, 76, is 40 bytes of offsets plus
// 36 bytes of strings, and the offsets count from the end of the 8-byte header. The string x has
// index 2, whose offset 74 points to the last two bytes of the area: the letter and its zero.
TEST_F(OrlanDescTool, CompiledBytesFollowTheFormat) {
    const std::string compiled = path("tiny.bin");
    const Result r = compile(kFixtures + "/tiny.xml", compiled);
    ASSERT_EQ(r.status, 0) << r.err;
    // Indices in order of first use: "" (the top tag), b, x, core:object, k, a, template, t, c, d.
    // The string area holds them in ascending byte order: "", a, b, c, core:object, d, k, t,
    // template, x, starting at 4 x 10 = 40 bytes into the offset table.
    // clang-format off
    const Bytes expected = {
        10, 0, 0, 0, 76, 0, 0, 0,                                          // N, S
        40, 0, 0, 0, 43, 0, 0, 0, 74, 0, 0, 0, 47, 0, 0, 0, 61, 0, 0, 0,   // offsets of 0..4
        41, 0, 0, 0, 65, 0, 0, 0, 63, 0, 0, 0, 45, 0, 0, 0, 59, 0, 0, 0,   // offsets of 5..9
        0, 'a', 0, 'b', 0, 'c', 0, 'c', 'o', 'r', 'e', ':', 'o', 'b', 'j', 'e', 'c', 't', 0,
        'd', 0, 'k', 0, 't', 0, 't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 'x', 0, // the string area
        0, 0, 0, 0,                                 // the top node's tag index
        0, 1, 0, 1, 0, 2, 0,                        // element, 1 pair b="x"
        2, 0,                                       // 2 children
        3, 0, 4, 0, 0, 1, 0, 5, 0, 1, 0, 0, 0,      // core:object "k": a="b", no children
        6, 0, 7, 0, 1, 3, 0, 13, 0, 0, 0,           // template "t": base core:object, 13 bytes
        3, 0, 0, 0, 0, 1, 0, 8, 0, 9, 0, 0, 0,      // body: the tag, content c="d"
    };
    // clang-format on
    EXPECT_EQ(bytesOf(compiled), expected);
}

TEST_F(OrlanDescTool, SourceErrorsNameTheFileAndLine) {
    struct Case {
        const char* label;
        const char* source;
        const char* error; // after "file:"
    };
    const Case cases[] = {
        {"unknown tag",
         "<description>\n  <core:object>\n    <ui:nonexistent name='a'/>\n  </core:object>\n</description>\n",
         "3: unknown tag <ui:nonexistent>"},
        {"syntax", "<description>\n  <core:object a='1' a='2'/>\n</description>\n", "2: duplicate attribute"},
        {"root", "<core:object/>\n", "1: the root element must be <description>"},
        {"text", "<description>\n  words\n</description>\n", "2: text is not allowed here"},
        {"template without content",
         "<description>\n<template name='t' base='core:object'/>\n</description>\n",
         "2: <template> holds exactly one element, <content>"},
        {"template base",
         "<description>\n<template name='t' base='ui:none'><content/></template>\n</description>\n",
         "2: unknown base tag 'ui:none'"},
        {"include without file", "<description>\n\n<include/>\n</description>\n",
         "3: <include> needs a file attribute"},
        {"missing include", "<description>\n<include file='none.xml'/>\n</description>\n",
         "2: cannot read the included file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = writeText("bad.xml", c.source);
        const Result r = compile(file, path("bad.bin"));
        EXPECT_EQ(r.status, 1);
        // The message must begin with the path as it was given, then line and reason. More text
        // may follow, as after "duplicate attribute".
        EXPECT_EQ(r.err.rfind(file + ":" + c.error, 0), 0u) << r.err;
        // A failed compile must leave no output. The same name serves every case, so a file left
        // by one would also show up in those after it.
        EXPECT_FALSE(std::filesystem::exists(path("bad.bin")));
    }
}

TEST_F(OrlanDescTool, IncludeCycleFailsAtTheIncludeThatClosesIt) {
    const std::string a =
        writeText("a.xml", "<description>\n  <include file='sub/b.xml'/>\n</description>\n");
    // Include paths are relative to the file that holds them: b.xml lies in sub and needs "../" to
    // get back to a.xml.
    const std::string b =
        writeText("sub/b.xml", "<description>\n\n  <include file='../a.xml'/>\n</description>\n");
    const Result r = compile(a, path("a.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(b + ":3: include cycle: a.xml -> b.xml -> a.xml", 0), 0u) << r.err;

    // Including the same file twice without a cycle is fine.
    writeText("c.xml", "<description>\n  <content name='c'/>\n</description>\n");
    const std::string twice =
        writeText("twice.xml", "<description><include file='c.xml'/><include file='c.xml'/></description>");
    // The second include of c.xml begins after the first has ended, so the file is never inside
    // itself. Having been read before is no reason to refuse it.
    EXPECT_EQ(compile(twice, path("twice.bin")).status, 0);
}

TEST_F(OrlanDescTool, StringTableHoldsAtMost65536Strings) {
    // "" and the tag "content" with 32767 pairs of distinct names and values: 65536 strings.
    auto source = [](int pairs, const char* extra) {
        std::string s = "<description";
        for (int i = 0; i < pairs; ++i) s += " n" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
        return s + ">\n<content" + extra + "/>\n</description>\n";
    };
    const std::string full = writeText("full.xml", source(32767, ""));
    Result r = compile(full, path("full.bin"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes bytes = bytesOf(path("full.bin"));
    // The count is stored lowest byte first, so 65536 appears as 0, 0, 1. The highest index is
    // then 65535, the largest a 2-byte index can hold.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16, 65536);
    EXPECT_EQ(run("dump '" + path("full.bin") + "'").status, 0);

    // The name "more" is the one new string, number 65537. Its empty value is already in the table
    // and adds nothing.
    const std::string over = writeText("over.xml", source(32767, " more=\"\""));
    r = compile(over, path("over.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(over + ":2: more than 65536 strings", 0), 0u) << r.err;
}

TEST_F(OrlanDescTool, DumpRejectsADamagedFile) {
    const std::string compiled = path("tiny.bin");
    ASSERT_EQ(compile(kFixtures + "/tiny.xml", compiled).status, 0);
    Bytes bytes = bytesOf(compiled);
    bytes.resize(bytes.size() - 3);
    // Opening the stream for output empties the existing file, so the shortened bytes replace it
    // instead of covering just its beginning.
    std::ofstream(compiled, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const Result r = run("dump '" + compiled + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Compiled description 'tiny.bin' is damaged"), std::string::npos) << r.err;
    // Nothing may be printed before the damage is noticed, so a reader of the output never
    // receives half a description.
    EXPECT_EQ(r.out, "");
}
