/*
 * Runs the file reader and writer against real files in scratch folders and compares both the
 * resulting bytes and the exact error texts. Calls return an error list, which takeMessage turns
 * into a string; an empty string means success. The numbers in the messages are Linux errno
 * values, and some tests also lean on /proc/self/fd, /dev/full and process limits, so the
 * expectations hold for Linux. Several tests chain calls on one stream, so a later expected
 * position depends on the steps before it.
 */
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>

using namespace tml;
using namespace tml::filetest;

namespace {

// The total includes "." and ".." and the descriptor opendir itself uses. These extras are the
// same on each call, so only the difference between two results means anything.
int openDescriptorCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

} // namespace

// Error 2 is ENOENT and error 21 is EISDIR. After a failed open the reader has no name and is not
// open, so the path in the message has to come from the argument.
TEST(CFileStream, OpenFailuresNameTheFileTheErrorAndTheFlags) {
    ScratchFolder dir;
    writeFile(dir / "taken.bin", "x");
    const std::string missing = dir / "missing.txt";
    const std::string noFolder = dir / "no/such/folder/out.bin";

    CFileReader reader;
    EXPECT_EQ(takeMessage(reader.open(missing.c_str(), 0)),
              "Unable to open file '" + missing + "' for reading (error 2, flags 0).");
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.name().isEmpty());
    // A folder is not a file to read.
    EXPECT_EQ(takeMessage(reader.open(dir.path().c_str(), 0)),
              "Unable to open file '" + dir.path() + "' for reading (error 21, flags 0).");

    struct Case {
        bool append;
        const char* mode;
    } cases[] = {{false, "rewriting"}, {true, "appending"}};
    for (const Case& c : cases) {
        CFileWriter writer;
        EXPECT_EQ(takeMessage(writer.open(noFolder.c_str(), 0, c.append)),
                  "Unable to open file '" + noFolder + "' for " + c.mode + " (error 2, flags 0).");
        EXPECT_FALSE(writer.isOpen());
    }
    // Missing folders are not made.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(CFileStream, BackslashesOpenTheSamePathAndStayInTheMessages) {
    ScratchFolder dir;
    writeFile(dir / "sub/data.bin", "0123456789");
    // Only the string handed to the stream has backslashes; the file was made through the slash
    // form, so a successful open shows that both reach the same file.
    const std::string name = backslashed(dir / "sub/data.bin");

    CFileReader reader;
    ASSERT_EQ(takeMessage(reader.open(name.c_str(), 0)), "");
    EXPECT_EQ(utf8(reader.name()), name);
    char buffer[16];
    // The file holds ten bytes, so asking for eleven forces a message that shows the name as it
    // was given.
    EXPECT_EQ(takeMessage(reader.read(buffer, 11)),
              "Unable to read from file '" + name + "' (required 11 bytes, read 10 bytes).");

    CFileWriter writer;
    ASSERT_EQ(takeMessage(writer.open(backslashed(dir / "sub/out.bin").c_str(), 0, false)), "");
    ASSERT_EQ(takeMessage(writer.write("ok", 2)), "");
    ASSERT_EQ(takeMessage(writer.close()), "");
    EXPECT_EQ(readFile(dir / "sub/out.bin"), "ok");
}

TEST(CFileStream, ReadingUpToAndPastTheEnd) {
    ScratchFolder dir;
    const std::string path = dir / "ten.bin";
    writeFile(path, "ABCDEFGHIJ");
    CFileReader reader;
    ASSERT_EQ(takeMessage(reader.open(path.c_str(), 0)), "");

    int64_t size = 0, position = -1;
    ASSERT_EQ(takeMessage(reader.getSize(size)), "");
    EXPECT_EQ(size, 10);
    char buffer[16] = {};
    ASSERT_EQ(takeMessage(reader.read(buffer, 6)), "");
    EXPECT_EQ(std::string(buffer, 6), "ABCDEF");

    // Ten asked, four there: the four arrive and the position stands at the end.
    EXPECT_EQ(takeMessage(reader.read(buffer, 10)),
              "Unable to read from file '" + path + "' (required 10 bytes, read 4 bytes).");
    EXPECT_EQ(std::string(buffer, 4), "GHIJ");
    ASSERT_EQ(takeMessage(reader.getPosition(position)), "");
    EXPECT_EQ(position, 10);
    // The count goes in as the room wanted and comes back as the bytes delivered. At the end of
    // the file that is 0 without an error, unlike read, which fails on any shortfall.
    int count = 5;
    EXPECT_EQ(takeMessage(reader.readStreamed(buffer, &count)), "");
    EXPECT_EQ(count, 0);

    // readStreamed gives what there is.
    ASSERT_EQ(takeMessage(reader.setPosition(7)), "");
    // From position 7 of 10 only three bytes are left, so 100 comes back as 3.
    count = 100;
    ASSERT_EQ(takeMessage(reader.readStreamed(buffer, &count)), "");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 3), "HIJ");
}

TEST(CFileStream, ConsumeAndPositionsBeyondTheEnd) {
    ScratchFolder dir;
    const std::string path = dir / "ten.bin";
    writeFile(path, "ABCDEFGHIJ");
    CFileReader reader;
    ASSERT_EQ(takeMessage(reader.open(path.c_str(), 0)), "");

    char byte = 0;
    // Moving past the end succeeds; the failure shows up only at the next read, which finds 0
    // bytes there.
    ASSERT_EQ(takeMessage(reader.consume(100)), "");
    int64_t position = 0;
    ASSERT_EQ(takeMessage(reader.getPosition(position)), "");
    EXPECT_EQ(position, 100);
    EXPECT_EQ(takeMessage(reader.read(&byte, 1)),
              "Unable to read from file '" + path + "' (required 1 bytes, read 0 bytes).");

    // 100 - 98 = 2, the index of 'C'. Reading that byte moves the position to 3, the value that
    // must survive the two refused moves below.
    ASSERT_EQ(takeMessage(reader.consume(-98)), "");
    ASSERT_EQ(takeMessage(reader.read(&byte, 1)), "");
    EXPECT_EQ(byte, 'C');

    // Before the start is refused, and the position stays.
    EXPECT_EQ(takeMessage(reader.consume(-50)),
              "Unable to increment file's '" + path + "' consume position by -50 (error 22).");
    EXPECT_EQ(takeMessage(reader.setPosition(-1)),
              "Unable to set file's '" + path + "' reading position to -1 (error 22).");
    ASSERT_EQ(takeMessage(reader.getPosition(position)), "");
    EXPECT_EQ(position, 3);

    // 64-bit positions pass through whole.
    ASSERT_EQ(takeMessage(reader.setPosition(int64_t(5) << 32)), "");
    ASSERT_EQ(takeMessage(reader.getPosition(position)), "");
    EXPECT_EQ(position, int64_t(5) << 32);
}

// Rewriting starts at position 0 and drops the old content even if nothing is written. Appending
// starts at the old length: "abcdef" begins at 6, and "XY" brings the size to 8.
TEST(CFileStream, WriterTruncatesOrAppends) {
    struct Case {
        const char* existing; // null: no file
        bool append;
        const char* written;
        const char* expected;
        int64_t startPosition;
    } cases[] = {
        {nullptr, false, "new", "new", 0},     {"abcdef", false, "XY", "XY", 0},
        {"abcdef", false, "", "", 0},          {nullptr, true, "new", "new", 0},
        {"abcdef", true, "XY", "abcdefXY", 6}, {"abcdef", true, "", "abcdef", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing ? c.existing : "(none)") + (c.append ? " append " : " rewrite ") +
                     c.written);
        // A new folder for each case keeps a file from an earlier case from turning up where none
        // should exist.
        ScratchFolder dir;
        const std::string path = dir / "out.bin";
        if (c.existing) writeFile(path, c.existing);
        CFileWriter writer;
        ASSERT_EQ(takeMessage(writer.open(path.c_str(), 0, c.append)), "");
        EXPECT_EQ(utf8(writer.name()), path);
        int64_t position = -1;
        ASSERT_EQ(takeMessage(writer.getPosition(position)), "");
        EXPECT_EQ(position, c.startPosition);
        ASSERT_EQ(takeMessage(writer.write(c.written, int(std::strlen(c.written)))), "");
        int64_t size = -1;
        // The size is asked before close, so it must already count the bytes just written.
        ASSERT_EQ(takeMessage(writer.getSize(size)), "");
        EXPECT_EQ(size, int64_t(std::strlen(c.expected)));
        ASSERT_EQ(takeMessage(writer.close()), "");
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(readFile(path), c.expected);
    }
}

TEST(CFileStream, WriterPositionsAndOverwriting) {
    ScratchFolder dir;
    const std::string path = dir / "gap.bin";
    CFileWriter writer;
    ASSERT_EQ(takeMessage(writer.open(path.c_str(), 0, false)), "");
    // Writing one byte at position 5 of an empty file gives size 6, with zero bytes at 0 to 4. The
    // later "ab" replaces positions 1 and 2 and leaves the length alone.
    ASSERT_EQ(takeMessage(writer.setPosition(5)), "");
    ASSERT_EQ(takeMessage(writer.write("Z", 1)), "");
    int64_t size = 0, position = 0;
    ASSERT_EQ(takeMessage(writer.getSize(size)), "");
    ASSERT_EQ(takeMessage(writer.getPosition(position)), "");
    EXPECT_EQ(size, 6);
    EXPECT_EQ(position, 6);
    ASSERT_EQ(takeMessage(writer.setPosition(1)), "");
    ASSERT_EQ(takeMessage(writer.write("ab", 2)), "");
    EXPECT_EQ(takeMessage(writer.setPosition(-3)),
              "Unable to set file writing position for file '" + path + "' (error 22).");
    ASSERT_EQ(takeMessage(writer.close()), "");
    // The explicit length is needed because the expected content starts with a zero byte, where a
    // plain C string would end.
    EXPECT_EQ(readFile(path), std::string("\0ab\0\0Z", 6));
}

TEST(CFileStream, ClosingTwiceAndUsingAClosedStream) {
    ScratchFolder dir;
    const std::string path = dir / "a.bin";
    writeFile(path, "abc");

    CFileReader reader;
    ASSERT_EQ(takeMessage(reader.open(path.c_str(), 0)), "");
    // Closing also clears the name, which is why the messages below show ''. A second close is a
    // success, while reading, writing or asking the size gives error 9, EBADF.
    EXPECT_EQ(takeMessage(reader.close()), "");
    EXPECT_TRUE(reader.name().isEmpty());
    EXPECT_EQ(takeMessage(reader.close()), "");
    char buffer[4];
    EXPECT_EQ(takeMessage(reader.read(buffer, 1)), "Unable to read from file '' (error 9).");
    int64_t size = 0;
    EXPECT_EQ(takeMessage(reader.getSize(size)), "Unable to get file's '' size (error 9).");

    CFileWriter writer;
    // Append mode keeps "abc" in place, so the final check can show that the write after close
    // changed nothing.
    ASSERT_EQ(takeMessage(writer.open(path.c_str(), 0, true)), "");
    EXPECT_EQ(takeMessage(writer.close()), "");
    EXPECT_EQ(takeMessage(writer.close()), "");
    EXPECT_EQ(takeMessage(writer.write("x", 1)), "Unable to write to file '' (error 9).");
    EXPECT_EQ(readFile(path), "abc");
}

TEST(CFileStream, DestroyedStreamsCloseTheirFiles) {
    ScratchFolder dir;
    const std::string path = dir / "a.bin";
    writeFile(path, "abc");
    const int before = openDescriptorCount();
    // Each round opens three files and never calls close, so a descriptor left behind by a
    // destructor or by the second open would raise the count by at least 50.
    for (int i = 0; i < 50; ++i) {
        CFileReader* reader = new CFileReader();
        ASSERT_EQ(takeMessage(reader->open(path.c_str(), 0)), "");
        CFileWriter* writer = new CFileWriter();
        ASSERT_EQ(takeMessage(writer->open((dir / "b.bin").c_str(), 0, true)), "");
        // Opening again closes the file opened before.
        ASSERT_EQ(takeMessage(reader->open(path.c_str(), 0)), "");
        delete reader;
        delete writer;
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(CFileStream, WriteFailuresReportTheCodeOrTheCount) {
    // A full device refuses the first byte.
    CFileWriter full;
    ASSERT_EQ(takeMessage(full.open("/dev/full", 0, false)), "");
    // Error 28 is ENOSPC. Nothing was written here, so the message has the error code rather than
    // byte counts.
    EXPECT_EQ(takeMessage(full.write("abc", 3)), "Unable to write to file '/dev/full' (error 28).");

    // A file size limit lets part of a write through.
    ScratchFolder dir;
    const std::string path = dir / "limited.bin";
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignoring it lets the
    // write return so that its error can be checked.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without special rights.
    limited.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    CFileWriter writer;
    // Both results are held back until the limit and the signal handler are restored. A failing
    // ASSERT returns from the test at once and would leave the limit on for everything that runs
    // afterwards.
    CErrorList* openError = writer.open(path.c_str(), 0, false);
    CErrorList* writeError = openError ? nullptr : writer.write("0123456789ABCDEFGHIJ", 20);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(takeMessage(openError), "");
    EXPECT_EQ(takeMessage(writeError),
              "Unable to write to file '" + path + "' (required 20 bytes, written 10 bytes).");
}

TEST(CFileStream, FlagsOneOrTwoOpenTheFileAlone) {
    ScratchFolder dir;
    const std::string path = dir / "shared.bin";
    writeFile(path, "keep");

    // Flags 0 share the file among readers and writers.
    CFileReader first, second;
    ASSERT_EQ(takeMessage(first.open(path.c_str(), 0)), "");
    ASSERT_EQ(takeMessage(second.open(path.c_str(), 0)), "");
    CFileReader alone;
    // Error 11 is EAGAIN: the open is refused at once while the two sharing readers hold the file,
    // and works below after both have closed.
    EXPECT_EQ(takeMessage(alone.open(path.c_str(), 1)),
              "Unable to open file '" + path + "' for reading (error 11, flags 1).");
    ASSERT_EQ(takeMessage(first.close()), "");
    ASSERT_EQ(takeMessage(second.close()), "");

    ASSERT_EQ(takeMessage(alone.open(path.c_str(), 2)), "");
    // A writer kept out does not empty the file.
    CFileWriter writer;
    // Opening alone also shuts out a stream that asks with flags 0. The truncation must therefore
    // come after the file has been won, or "keep" would be lost on a refused open.
    EXPECT_EQ(takeMessage(writer.open(path.c_str(), 0, false)),
              "Unable to open file '" + path + "' for rewriting (error 11, flags 0).");
    EXPECT_EQ(readFile(path), "keep");
    ASSERT_EQ(takeMessage(alone.close()), "");
    EXPECT_EQ(takeMessage(writer.open(path.c_str(), 0, false)), "");
    EXPECT_EQ(readFile(path), "");
}

TEST(CFileStream, EncodedValuesRoundTripThroughAFile) {
    ScratchFolder dir;
    const std::string path = dir / "values.bin";
    CString text;
    // The literal is split because a hex escape takes in all hex digits that follow, and the "de"
    // of "del" would be read as part of \xB6.
    text.assignUTF8("Kn\xC3\xB6"
                    "del \xE2\x82\xAC");
    {
        // The inner block destroys the writer, and so closes the file, before the bytes are read
        // back.
        CFileWriter writer;
        ASSERT_EQ(takeMessage(writer.open(path.c_str(), 0, false)), "");
        ASSERT_EQ(takeMessage(writer.writeInt(-2)), "");
        ASSERT_EQ(takeMessage(writer.writeString(text)), "");
        ASSERT_EQ(takeMessage(writer.writeDouble(0.25)), "");
    }
    // First comes -2 as four little-endian bytes, then the string length 0x0B = 11. It counts
    // UTF-8 bytes, not the 8 characters: the second character takes two bytes and the last one
    // three.
    EXPECT_EQ(readFile(path).substr(0, 8), std::string("\xFE\xFF\xFF\xFF\x0B\0\0\0", 8));
    CFileReader reader;
    ASSERT_EQ(takeMessage(reader.open(path.c_str(), 0)), "");
    int32_t value = 0;
    CString back;
    double real = 0;
    ASSERT_EQ(takeMessage(reader.readInt(value)), "");
    ASSERT_EQ(takeMessage(reader.readString(back)), "");
    ASSERT_EQ(takeMessage(reader.readDouble(real)), "");
    EXPECT_EQ(value, -2);
    EXPECT_EQ(back, text);
    EXPECT_EQ(real, 0.25);
    // All values have been read by now, so one more readInt stands at the end of the file and must
    // report an error.
    EXPECT_NE(takeMessage(reader.readInt(value)), "");
}
