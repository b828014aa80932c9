/*
 * Checks how CSV files become tables and back, and the line reader that cuts the bytes of such
 * files into decoded lines. The table tests write bytes to a scratch file, load it into a
 * CCsvTable and compare its rows as plain vectors of UTF-8 strings. The remaining tests build
 * tables in memory to check text output, cell access and sorting, or drive CTextReaderLine
 * directly to see encodings, line endings and error messages. A load can fail after it has added
 * rows, so tests of damaged files look at both the returned flag and the rows.
 */
#include "Core/CCsvTable.h"
#include "Core/CTextReaderLine.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

using namespace tml;
using namespace tml::filetest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies the cells out as UTF-8, so 8-bit and 16-bit cells compare alike. A row without cells
// becomes an empty vector, which differs from a row holding one empty cell.
Rows rowsOf(const CCsvTable& table) {
    Rows rows;
    for (int r = 0; r < table.count(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < table.row(r)->count(); ++c) cells.push_back(utf8(table.row(r)->cell(c)));
        rows.push_back(cells);
    }
    return rows;
}

// Loads a file of these bytes into a fresh table.
Rows load(const std::string& bytes, bool* complete = nullptr) {
    ScratchFolder dir;
    writeFile(dir / "t.csv", bytes);
    CCsvTable table;
    const bool ok = table.load((dir / "t.csv").c_str());
    // The flag is optional: tests that care just about the rows leave the pointer out.
    if (complete) *complete = ok;
    return rowsOf(table);
}

// One result of readLine: the text as UTF-8, the character that ended the line (10 for a line
// feed, 0 for the end of the data) and whether the string used 16-bit units.
struct Line {
    std::string text;
    int last;
    bool wide;
};

// Every line of a file as the line reader gives it, up to and including the one ended by 0.
std::vector<Line> readLines(const std::string& bytes, int encoding = CTextReaderLine::kUTF8) {
    ScratchFolder dir;
    writeFile(dir / "t.txt", bytes);
    CTextReaderLine reader;
    reader.setEncoding(encoding);
    EXPECT_EQ(takeMessage(reader.open((dir / "t.txt").c_str())), "");
    std::vector<Line> lines;
    // The normal way out is the line ended by 0. The bound keeps a reader that does not report the
    // end from looping forever and filling memory.
    for (int guard = 0; guard < 100000; ++guard) {
        CString line;
        // Neither 10 nor 0, so a reader that leaves this argument unset is noticed.
        int last = -1;
        if (CErrorList* error = reader.readLine(line, last)) {
            ADD_FAILURE() << takeMessage(error);
            break;
        }
        lines.push_back({utf8(line), last, line.isWide()});
        if (last == 0) break;
    }
    return lines;
}

} // namespace

// Blanks are cut at the start of a line and before a comment or the line end, but kept beside
// commas: "  x ,  y  # note" gives "x " and "  y". Quotes have no special meaning, a # starts a
// comment even inside a cell, and carriage returns vanish. Blank and comment lines add no row,
// whereas a single comma makes two empty cells.
TEST(CCsvTable, LinesBecomeRows) {
    struct Case {
        std::string line;
        Rows rows;
    } cases[] = {
        {"a,b,c\r\n", {{"a", "b", "c"}}},
        {"a,b,c\n", {{"a", "b", "c"}}},
        {"  x ,  y  # note\n", {{"x ", "  y"}}},
        {"# comment\n", {}},
        {"\n", {}},
        {" \t \t\n", {}},
        {"a,,b\n", {{"a", "", "b"}}},
        {"a,\n", {{"a", ""}}},
        {",\n", {{"", ""}}},
        {"a\rb\n", {{"ab"}}},
        {"\"x,y\",z\n", {{"\"x", "y\"", "z"}}},
        {"single\n", {{"single"}}},
        {"1,2#,3\n", {{"1", "2"}}},
        // The last line counts whether or not a line feed ends it.
        {"a,b", {{"a", "b"}}},
        {"x\n\nlast,one\r", {{"x"}, {"last", "one"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Starts false, so the check below passes just when load reports success.
        bool complete = false;
        EXPECT_EQ(load(c.line, &complete), c.rows) << "line: " << c.line;
        EXPECT_TRUE(complete);
    }
}

TEST(CCsvTable, CharactersAreDecodedFromUtf8) {
    // é keeps the cell 8-bit, € makes the line 16-bit, a character beyond 16 bits takes two units.
    CCsvTable table;
    ScratchFolder dir;
    // The literal is split after \xAC because a hex escape takes every hex digit that follows and
    // would swallow the 5.
    writeFile(dir / "t.csv", "caf\xC3\xA9,1\n\xE2\x82\xAC"
                             "5,2\n\xF0\x9F\x98\x80\n");
    ASSERT_TRUE(table.load((dir / "t.csv").c_str()));
    ASSERT_EQ(table.count(), 3);
    const CString& cafe = table.row(0)->cell(0);
    EXPECT_FALSE(cafe.isWide());
    EXPECT_EQ(cafe.length(), 4);
    EXPECT_EQ(cafe.unitAt(3), 0xE9u);
    EXPECT_TRUE(table.row(1)->cell(0).isWide());
    EXPECT_EQ(table.row(1)->cell(0).unitAt(0), 0x20ACu);
    // This cell holds a plain "2" yet is wide: the width is settled for the whole line and its
    // cells take it over.
    EXPECT_TRUE(table.row(1)->cell(1).isWide());
    const CString& face = table.row(2)->cell(0);
    ASSERT_EQ(face.length(), 2);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(face.unitAt(0), 0xD83Du);
    EXPECT_EQ(face.unitAt(1), 0xDE00u);

    // Bytes that begin no character are skipped; a sequence cut off by the end is dropped.
    EXPECT_EQ(load("a\x80"
                   "b\xFF"
                   "c,\xBF"
                   "d\n"),
              (Rows{{"abc", "d"}}));
    // The two bytes start a three-byte character whose last byte is absent. The text before them
    // still makes a row.
    EXPECT_EQ(load("ab\xE2\x82"), (Rows{{"ab"}}));
}

TEST(CCsvTable, ReadingAcrossTheBufferBoundary) {
    // Rows of 100 bytes up to the last byte of the first 32 KiB read, where the two bytes of é and
    // the three of € begin.
    const std::string line(99, 'x');
    // With a buffer of 32768 bytes the loop stops at 32700, that is after 327 rows.
    std::string pad;
    while (pad.size() + 100 < size_t(CTextReaderLine::kBufferSize)) pad += line + "\n";
    // Fills up to the last byte of the buffer: 32768 - 1 - 32700 = 67 characters. The first byte
    // of the tested character then lands at offset 32767 and the rest of it comes with the next
    // read.
    const std::string head(size_t(CTextReaderLine::kBufferSize) - 1 - pad.size(), 'y');
    for (const char* character : {"\xC3\xA9", "\xE2\x82\xAC"}) {
        SCOPED_TRACE(character);
        Rows rows = load(pad + head + character + ",z\n");
        // The 327 padding rows and the one that spans the boundary.
        ASSERT_EQ(rows.size(), pad.size() / 100 + 1);
        EXPECT_EQ(rows.back(), (std::vector<std::string>{head + character, "z"}));
    }

    // More than a buffer of bytes that begin nothing does not end the data.
    EXPECT_EQ(load(std::string(3 * CTextReaderLine::kBufferSize, '\x80') + "ok\n"), (Rows{{"ok"}}));
}

// Loading stops at the damaged line: the rows before it stay, the line itself adds nothing, not
// even the cells before the zero, and the lines after it are not reached.
TEST(CCsvTable, AZeroCharacterOrAnOverlongLineMakesTheFileDamaged) {
    const struct {
        const char* what;
        // A string with an embedded zero needs its length given, here 10 bytes, or it would end at
        // the zero.
        std::string bytes;
        Rows rows;
    } cases[] = {
        {"a zero byte", std::string("a\nb,c\0d\ne\n", 10), {{"a"}}},
        {"a zero in two bytes", "a\nb,\xC0\x80\ne\n", {{"a"}}},
        {"a line longer than a row can be",
         "a\n" + std::string(CCsvTable::kMaxLineChars + 1, '1') + "\ne\n",
         {{"a"}}},
        {"one megabyte in one line", std::string(1 << 20, '2'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts true, so the false expected below must come from load.
        bool complete = true;
        EXPECT_EQ(load(c.bytes, &complete), c.rows);
        EXPECT_FALSE(complete);
    }
    // The longest line that may be is read whole.
    bool complete = false;
    // Exactly kMaxLineChars characters pass, and one more is refused by the case above. The line
    // feed does not count towards the limit.
    EXPECT_EQ(load(std::string(CCsvTable::kMaxLineChars, '3') + "\n", &complete),
              (Rows{{std::string(CCsvTable::kMaxLineChars, '3')}}));
    EXPECT_TRUE(complete);
}

TEST(CCsvTable, LoadFailuresKeepTheRowsThereAre) {
    ScratchFolder dir;
    writeFile(dir / "t.csv", "1,2\n");
    CCsvTable table;
    ASSERT_TRUE(table.load((dir / "t.csv").c_str()));
    EXPECT_FALSE(table.load((dir / "missing.csv").c_str()));
    // A folder is refused like a missing file, and the table keeps its row in both cases.
    EXPECT_FALSE(table.load(dir.path().c_str()));
    // Loading appends.
    ASSERT_TRUE(table.load((dir / "t.csv").c_str()));
    EXPECT_EQ(rowsOf(table), (Rows{{"1", "2"}, {"1", "2"}}));
    // A file that cannot be read (address 0 of this process) ends the load with false.
    EXPECT_FALSE(table.load("/proc/self/mem"));
    // Still the two rows from the successful loads.
    EXPECT_EQ(table.count(), 2);
}

// The seed is fixed, so each run gets the same 100000 bytes and a failure can be repeated.
TEST(CCsvTable, ArbitraryBytesLoadWithoutHarm) {
    std::string bytes;
    uint32_t seed = 99;
    for (int i = 0; i < 100000; ++i) {
        // The unsigned product wraps modulo 2^32. The top byte is used because the low bits of
        // such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        const uint8_t b = uint8_t(seed >> 24);
        // Plain zero bytes are replaced, so a zero character can arise here just by decoding a
        // longer sequence.
        bytes += char(b == 0 ? 1 : b);
    }
    // Somewhere its bytes decode to a zero character: the rows before it stay and the file counts
    // as damaged.
    bool complete = true;
    Rows rows = load(bytes, &complete);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(rows.empty());
}

TEST(CCsvTable, TextOfTheTable) {
    CCsvTable table;
    // Old content shows that toText replaces the string instead of appending to it.
    CString text("stale");
    EXPECT_EQ(utf8(table.toText(text)), "");
    COwnedArray<CString> cells;
    cells.add(CString("1"));
    cells.add(CString("2"));
    table.addRow(cells);
    table.addEmptyRow();
    // The row exists but has no cells yet, so setting column 0 creates the cell.
    table.setCell(1, 0, "3");
    table.addEmptyRow();
    table.toText(text);
    EXPECT_FALSE(text.isWide());
    EXPECT_EQ(utf8(text), "1,2\r\n3\r\n\r\n");

    CString euro;
    euro.assignUTF8("\xE2\x82\xAC");
    // Column 1 of an empty row: column 0 is filled with an empty cell, which gives the leading
    // comma in the text. One wide cell makes the whole text wide.
    table.setCell(2, 1, euro);
    table.toText(text);
    EXPECT_TRUE(text.isWide());
    EXPECT_EQ(utf8(text), "1,2\r\n3\r\n,\xE2\x82\xAC\r\n");
    // Written text loads back to the same rows.
    ScratchFolder dir;
    // The round trip works because the third row now has content. As an empty row it would be
    // written as a blank line, which load skips.
    writeFile(dir / "t.csv", utf8(text));
    CCsvTable back;
    ASSERT_TRUE(back.load((dir / "t.csv").c_str()));
    EXPECT_EQ(rowsOf(back), rowsOf(table));
}

TEST(CCsvTable, CellsByRowAndColumn) {
    CCsvTable table;
    COwnedArray<CString> cells;
    cells.add(CString("a"));
    cells.add(CString("b"));
    table.addRow(cells);
    // addRow copies the cells.
    *cells[0] = "changed";
    EXPECT_EQ(utf8(table.getCell(0, 0)), "a");
    // One past the last column, a negative column, one past the last row and a negative row each
    // read as an empty cell.
    for (auto [row, column] : {std::pair{0, 2}, {0, -1}, {1, 0}, {-1, 0}})
        EXPECT_TRUE(table.getCell(row, column).isEmpty()) << row << "," << column;

    // Writing beyond the end of a row pads it: columns 2 and 3 become empty cells.
    table.setCell(0, 4, "e");
    EXPECT_EQ(rowsOf(table), (Rows{{"a", "b", "", "", "e"}}));
    // Rows are not created this way. A row index equal to the count, like a negative one, leaves
    // the table as it is.
    table.setCell(1, 0, "x");
    table.setCell(-1, 0, "x");
    EXPECT_EQ(table.count(), 1);
    CString wide("w");
    // The text would fit 8 bits, so this shows that setCell keeps the width of the string it is
    // given.
    wide.makeWide();
    table.setCell(0, 1, wide);
    EXPECT_TRUE(table.getCell(0, 1).isWide());
}

TEST(CCsvTable, SortingByTheNumberInAColumn) {
    // Adds cells one by one, so rows may differ in length or have no cells. The caller owns the
    // returned table and deletes it.
    auto tableOf = [](const Rows& rows) {
        CCsvTable* table = new CCsvTable();
        for (const auto& row : rows) {
            CCsvRow* r = table->addEmptyRow();
            for (const auto& cell : row) r->addCell(cell.c_str());
        }
        return table;
    };
    const Rows rows = {{"10"}, {"9.5"}, {"abc"}, {}};
    CCsvTable* table = tableOf(rows);
    table->sortByColumn(0, true);
    // "abc" and the absent cell both count as 0 and keep their order, ahead of 9.5 and 10. As
    // text, "10" would come before "9.5".
    EXPECT_EQ(rowsOf(*table), (Rows{{"abc"}, {}, {"9.5"}, {"10"}}));
    table->sortByColumn(0, false);
    // Descending order does not reverse rows with equal keys: "abc" still comes before the empty
    // row.
    EXPECT_EQ(rowsOf(*table), (Rows{{"10"}, {"9.5"}, {"abc"}, {}}));
    delete table;

    // Only a plain decimal is a number: blanks, a plus sign or an exponent make the key 0.
    table = tableOf(
        {{"p", "3"}, {"q", " 1"}, {"r", "-2", "extra"}, {"s", "+1"}, {"t", "1e3"}, {"u", "0.5"}, {"v"}});
    // Gives the short row a cell holding a comma, which loading would split in two. Its key is not
    // 0: the row ends up between 0.5 and 3.
    table->setCell(6, 1, "1,5");
    table->sortByColumn(1, true);
    EXPECT_EQ(rowsOf(*table), (Rows{{"r", "-2", "extra"},
                                    {"q", " 1"},
                                    {"s", "+1"},
                                    {"t", "1e3"},
                                    {"u", "0.5"},
                                    {"v", "1,5"},
                                    {"p", "3"}}));
    delete table;
}

TEST(CTextReaderLine, LinesAndTheirLastCharacter) {
    std::vector<Line> lines = readLines("one\r\ntwo\nthree");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "one");
    EXPECT_EQ(lines[0].last, 10);
    EXPECT_EQ(lines[1].text, "two");
    EXPECT_EQ(lines[2].text, "three");
    EXPECT_EQ(lines[2].last, 0);

    // A line feed at the very end is followed by one more, empty line that carries the 0.
    lines = readLines("end\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "");
    EXPECT_EQ(lines[1].last, 0);
}

TEST(CTextReaderLine, FixedWidthEncodings) {
    // Only the first line is compared, as UTF-8 text. The UTF-16 and UTF-32 cases give explicit
    // lengths, since their bytes contain zeros.
    struct Case {
        int encoding;
        std::string bytes;
        std::string first;
        bool wide;
    } cases[] = {
        {CTextReaderLine::kUTF16LE, std::string("A\0\xAC\x20\n\0B\0", 8), "A\xE2\x82\xAC", true},
        {CTextReaderLine::kUTF16LE, std::string("A\0\xE9\0\r\0\n\0", 8), "A\xC3\xA9", false},
        {CTextReaderLine::kUTF32LE, std::string("A\0\0\0\x00\xF6\x01\0\n\0\0\0", 12), "A\xF0\x9F\x98\x80",
         true},
        {CTextReaderLine::kBytes, "A\xE9\n", "A\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines = readLines(c.bytes, c.encoding);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].text, c.first) << c.encoding;
        // Width follows the characters, not the encoding: é from UTF-16 fits 8 bits, so that line
        // stays 8-bit.
        EXPECT_EQ(lines[0].wide, c.wide) << c.encoding;
        EXPECT_EQ(lines[0].last, 10) << c.encoding;
    }
    // A unit cut off by the end of the data is dropped.
    std::vector<Line> lines = readLines(std::string("A\0B", 3), CTextReaderLine::kUTF16LE);
    // The lone third byte is half a unit, so "A" is ended by the end of the data.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "A");
    EXPECT_EQ(lines[0].last, 0);
}

TEST(CTextReaderLine, ErrorsCarryTheFileReadersMessages) {
    CTextReaderLine reader;
    std::vector<std::string> entries = takeEntries(reader.open("/tmp/orlan-no-such-folder/x.csv"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0],
              "Unable to open file '/tmp/orlan-no-such-folder/x.csv' for reading (error 2, flags 0).");
    // The last of the three entries names the source file in which the error was raised.
    EXPECT_NE(entries[2].find("CTextReaderLine.cpp( "), std::string::npos) << entries[2];

    // Opening succeeds and the first read fails, which separates the read message from the open
    // message.
    ASSERT_EQ(takeMessage(reader.open("/proc/self/mem")), "");
    CString line;
    int last = -1;
    EXPECT_EQ(takeMessage(reader.readLine(line, last)),
              "Unable to read from file '/proc/self/mem' (error 5).");

    // Its own: a zero character and a line over the limit, each naming the line.
    ScratchFolder dir;
    writeFile(dir / "t.txt", std::string("ok\nab\0c\n", 8));
    ASSERT_EQ(takeMessage(reader.open((dir / "t.txt").c_str())), "");
    ASSERT_EQ(takeMessage(reader.readLine(line, last)), "");
    EXPECT_EQ(takeMessage(reader.readLine(line, last)),
              "File '" + (dir / "t.txt") + "' holds a zero character in line 2: it is damaged or not text.");
    // The characters before the zero are left in the line even though the call fails.
    EXPECT_EQ(utf8(line), "ab");
    reader.setLineLimit(3);
    writeFile(dir / "t.txt", "abc\nabcd\n");
    ASSERT_EQ(takeMessage(reader.open((dir / "t.txt").c_str())), "");
    ASSERT_EQ(takeMessage(reader.readLine(line, last)), "");
    EXPECT_EQ(takeMessage(reader.readLine(line, last)),
              "Line 2 of file '" + (dir / "t.txt") + "' is longer than 3 characters.");
}
