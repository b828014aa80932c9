/*
 * Drives the data item stores through real files in a scratch folder and checks what a read
 * returns, what lies on the disk afterwards, what was logged and which bridges were told. The
 * fixture redirects the stores before a test makes one; tests then plant files with itemFileBytes,
 * or resources with embed, and get answers as text through read. A store keeps what it has read,
 * so a test that wants the disk asked again makes a new store or forces the read. The space limit
 * and the resource map outlive a test and are reset after it.
 */
#include "Core/CApplicationDataBridge.h"
#include "Core/CFileReader.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "FileTestSupport.h"
#include "LogTestSupport.h"
#include "Platform/AtomicFile.h"
#include "Platform/LocalClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// Handed to posix_spawn, so that the child process inherits the environment with kChildSwitch in
// it.
extern char** environ;

using namespace tml;
using namespace tml::filetest;
using tml::logtest::LogRecorder;

namespace {

constexpr uint32_t kString = CApplicationData::kTypeString;
constexpr uint32_t kList = CApplicationData::kTypePresetList;
// Its presence selects the child's part of the two-process test; its value is the folder the child
// has to use.
constexpr const char* kChildSwitch = "ORLAN_APPDATA_CHILD";

CMemoryBlock blockOf(const std::string& text) {
    CMemoryBlock block;
    block.assign(text.data(), int(text.size()));
    return block;
}

// The length comes from the block and not from a terminator, so zero bytes inside compressed
// content survive the copy.
std::string textOf(const CMemoryBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.data()), size_t(block.size()));
}

// The bytes of an item file: one compressed data block.
std::string itemFileBytes(const std::string& content, uint32_t type) {
    // Uses the program's own writer, so comparing a stored file with these bytes shows that the
    // store wrote this one block and nothing around it. It does not check the block format
    // independently.
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(takeMessage(buffer.writeCompressedData(blockOf(content), type)), "");
    CMemoryBlock bytes;
    buffer.getData(bytes, true);
    return textOf(bytes);
}

// Keeps the notifications in the order they arrive. It has to outlive the bridge that points to
// it, which is why tests declare it first.
struct Owner {
    std::vector<CBridgeNotification> received;
};

class ItemBridge : public CApplicationDataBridge<Owner> {
public:
    using CApplicationDataBridge<Owner>::CApplicationDataBridge;
    // Detaches while the object is still an ItemBridge. Once this destructor has finished, a
    // notification could no longer reach the override below.
    ~ItemBridge() override { detach(); }
    void onBridgeNotify(const CBridgeNotification* notification) override {
        owner()->received.push_back(*notification);
    }
};

// Points the stores at a scratch folder: the user's folder, the all-users folder and the module
// folder lie below it, and nothing reaches the real home folder.
class ApplicationDataTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds its paths from an
    // empty scratch path.
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        filetest::pointStoresAt(scratch);
    }
    // Runs after a test that stopped at a failed assertion too. The map has to be emptied before
    // the fixture goes, because its entries point into m_blobs and m_names.
    void TearDown() override {
        atomicFile::setSpaceLimitForTesting(-1);
        CResourceMap::clear();
    }

    std::string userFile(const std::string& name) const {
        return scratch / ("user/Tarmilo/Audio Plug-Ins/Orlan Compressor/" + name);
    }
    std::string commonFile(const std::string& name) const {
        return scratch / ("common/Tarmilo/Audio Plug-Ins/Orlan Compressor/" + name);
    }
    // Unlike the two folders above, this one has the product folder directly below it, with no
    // maker or product group between.
    std::string moduleFile(const std::string& name) const {
        return scratch / ("module/Orlan Compressor/" + name);
    }
    // Directory order is unspecified, hence the sort. The iterator throws if the folder does not
    // exist, so call this after something has been written there.
    std::vector<std::string> userFolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(scratch / "user/Tarmilo/Audio Plug-Ins/Orlan Compressor"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Embeds resources for the test; the blobs live as long as the fixture.
    void embed(const std::vector<std::pair<std::string, std::string>>& resources) {
        // Adds to what earlier calls embedded and fills the map with the whole collection again.
        for (const auto& [name, bytes] : resources) {
            std::string blob(4, '\0');
            // Puts the length in front of the content, lowest byte first: 300 bytes (0x12C) give
            // 2C 01 00 00.
            for (int i = 0; i < 4; ++i) blob[size_t(i)] = char((bytes.size() >> (8 * i)) & 0xFF);
            blob += bytes;
            // The table keeps raw pointers into these strings. Holding each string by pointer
            // keeps its address fixed when the vector grows; a short string stored directly in the
            // vector would move along with its characters.
            m_blobs.push_back(std::make_unique<std::string>(blob));
            m_names.push_back(std::make_unique<std::string>(name));
            m_table.push_back(
                {reinterpret_cast<const uint8_t*>(m_blobs.back()->data()), m_names.back()->c_str()});
        }
        // The end row goes into a copy. Appended to m_table itself, it would stand in front of the
        // entries of the next call and cut them off.
        std::vector<CResourceTableEntry> table = m_table;
        table.push_back({nullptr, ""});
        CResourceMap::fill(table.data());
    }

    // The block starts out as "stale", so a read that finds nothing and forgets to empty its
    // output shows up as a wrong text instead of passing for an empty answer.
    std::string read(CApplicationData& store, const char* name, uint32_t type = kString, bool force = false) {
        CMemoryBlock out = blockOf("stale");
        store.readData(name, out, type, force);
        return textOf(out);
    }

    ScratchFolder scratch;

private:
    std::vector<std::unique_ptr<std::string>> m_blobs, m_names;
    std::vector<CResourceTableEntry> m_table;
};

} // namespace

TEST_F(ApplicationDataTest, AWrittenItemIsReadBackAndNotifiesOnlyItsOwnBridges) {
    CLocalData store;
    Owner scaleOwner, otherOwner;
    ItemBridge scale(&scaleOwner), other(&otherOwner);
    scale.attachItem(&store, "ui-scale");
    other.attachItem(&store, "colour-scheme");
    // Keys are given out per item in the order of attaching, starting from 1 in a new store.
    EXPECT_EQ(scale.key(), 1);
    EXPECT_EQ(other.key(), 2);

    // The test compares the source as an address and nothing else, so the address of an int is
    // enough; it must not be used as an object.
    int sourceObject = 0;
    CObject* source = reinterpret_cast<CObject*>(&sourceObject);
    EXPECT_TRUE(store.writeData("ui-scale", blockOf("1.5"), source, kString));
    ASSERT_EQ(scaleOwner.received.size(), 1u);
    EXPECT_EQ(scaleOwner.received[0].source, source);
    EXPECT_EQ(scaleOwner.received[0].key, 1);
    EXPECT_TRUE(otherOwner.received.empty());
    EXPECT_EQ(utf8(store.userFolder()), scratch / "user/Tarmilo/Audio Plug-Ins/Orlan Compressor/");
    EXPECT_EQ(utf8(store.commonFolder()), scratch / "common/Tarmilo/Audio Plug-Ins/Orlan Compressor/");

    // The file holds exactly one block of the item's type.
    EXPECT_EQ(readFile(userFile("ui-scale")), itemFileBytes("1.5", kString));
    EXPECT_EQ(userFolderEntries(), std::vector<std::string>{"ui-scale"});

    EXPECT_EQ(read(store, "ui-scale"), "1.5");
    // A second store has nothing cached, so its answer has to come from the file and not from the
    // memory of the one that wrote it.
    CLocalData second;
    EXPECT_EQ(read(second, "ui-scale"), "1.5");
    EXPECT_EQ(read(second, "ui-scale", kList), "");

    // Writing again replaces the file and keeps the key.
    EXPECT_TRUE(store.writeData("ui-scale", blockOf("2.0"), nullptr, kString));
    EXPECT_EQ(scaleOwner.received.back().key, 1);
    // The second store still has "1.5" cached from above; without forcing the read it would not
    // see what the first store wrote.
    EXPECT_EQ(read(second, "ui-scale", kString, true), "2.0");
}

// Runs twice: as the parent, which writes an item, runs this test again in a fresh process and
// reads that process's answer; and as that child (kChildSwitch set to the parent's user folder),
// which reads the parent's item there and writes its answer beside it.
TEST_F(ApplicationDataTest, AFreshProcessReadsTheItemAndAnswers) {
    // The child's own SetUp has already pointed the stores at a scratch folder of its own, so the
    // parent's folder has to be put in before the store is made.
    if (const char* parentFolder = std::getenv(kChildSwitch)) {
        ::setenv("XDG_CONFIG_HOME", parentFolder, 1);
        CLocalData store;
        // A failed expectation in the child reaches the parent as a non-zero exit status, which is
        // checked after waitpid.
        EXPECT_EQ(read(store, "shared-item"), "from the parent");
        EXPECT_TRUE(
            store.writeData("answer", blockOf("child read " + read(store, "shared-item")), nullptr, kString));
        return;
    }
    {
        CLocalData store;
        ASSERT_TRUE(store.writeData("shared-item", blockOf("from the parent"), nullptr, kString));
    }
    ::setenv(kChildSwitch, (scratch / "user").c_str(), 1);
    std::string self = "/proc/self/exe";
    // Limits the child to this one test; without the filter it would run the whole suite.
    std::string filter = "--gtest_filter=ApplicationDataTest.AFreshProcessReadsTheItemAndAnswers";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    // The child gets its copy of the environment here, so the switch can be removed straight
    // afterwards, before an assertion can leave the test with it still set.
    const int spawned = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
    ::unsetenv(kChildSwitch);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit; a child ended by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    CLocalData store;
    EXPECT_EQ(read(store, "answer"), "child read from the parent");
}

TEST_F(ApplicationDataTest, ReadingFallsBackFromTheUserToAllUsersToTheModuleFolderToTheEmbeddedDefault) {
    struct Place {
        std::string label;
        std::string path; // empty: the embedded resource
    };
    const std::string name = "eq-presets";
    // Listed in the order in which the store is expected to search. Each place holds its own label
    // as content, so the text that comes back names the place that answered.
    const Place places[] = {
        {"user", userFile(name)},
        {"all users", commonFile(name)},
        {"module folder", moduleFile(name)},
        {"embedded", ""},
    };
    embed({{"AppDataLocal_" + name, itemFileBytes("embedded", kList)}});
    for (const Place& p : places)
        if (!p.path.empty()) writeFile(p.path, itemFileBytes(p.label, kList));

    // Each round removes the place that answered the one before.
    for (const Place& p : places) {
        // Round one finds the user's file and deletes it, round two finds the all-users file, and
        // so on. Each round needs a new store, since the old one would answer from its cache.
        SCOPED_TRACE(p.label);
        CLocalData store;
        EXPECT_EQ(read(store, name.c_str(), kList), p.label);
        EXPECT_TRUE(store.isCached(name.c_str()));
        if (!p.path.empty()) std::filesystem::remove(p.path);
    }
    CResourceMap::clear();
    CLocalData store;
    EXPECT_EQ(read(store, name.c_str(), kList), "");
    // An empty answer is not remembered as one, so an item that appears later can still be found.
    EXPECT_FALSE(store.isCached(name.c_str()));

    // The maker-level store looks in the module folder itself and under its own prefix.
    CGlobalData global;
    writeFile(scratch / "module/routing-presets", itemFileBytes("module", kList));
    EXPECT_EQ(read(global, "routing-presets", kList), "module");
    // The collection still holds the "AppDataLocal_" resource from above, so both are embedded now
    // and the prefix decides which store gets which.
    embed({{"AppDataGlobal_matrix", itemFileBytes("global default", kList)}});
    EXPECT_EQ(read(global, "matrix", kList), "global default");
}

TEST_F(ApplicationDataTest, AnUnreadableOrDamagedUserFileIsKeptAsideReportedAndTheNextSourceAnswers) {
    // A fixed clock makes the name of the kept file predictable: these values give
    // 20260309-070504. The fourth one, 1, does not appear in it.
    setLocalTimeSource([](LocalTime& out) {
        out = LocalTime{2026, 3, 9, 1, 7, 5, 4};
        return true;
    });
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
    };
    const std::string good = itemFileBytes("user", kString);
    std::string huge = good;
    // Claims 2 GiB, with the header's own checksum right.
    for (int i = 4; i < 8; ++i) huge[size_t(i)] = i == 7 ? '\x7F' : '\xFF';
    // Bytes 4 to 7 are now FF FF FF 7F, lowest first, which is 2147483647. Their Adler-32 is
    // 0x097A037D, stored in bytes 8 to 11 as 7D 03 7A 09. With a wrong sum the file could be
    // turned down for that, and the claimed size would not be put to the test.
    const uLong sum = ::adler32(::adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(&huge[4]), 4);
    for (int i = 0; i < 4; ++i) huge[size_t(8 + i)] = char((sum >> (8 * i)) & 0xFF);
    const Case cases[] = {
        {"random bytes", [](const std::string& path) { writeFile(path, "not a compressed block at all"); }},
        {"empty", [](const std::string& path) { writeFile(path, ""); }},
        {"header only", [&](const std::string& path) { writeFile(path, good.substr(0, 12)); }},
        {"truncated block",
         [&](const std::string& path) { writeFile(path, good.substr(0, good.size() - 3)); }},
        {"damaged deflate",
         [&](const std::string& path) {
             std::string bytes = good;
             // Byte 14 lies behind the twelve bytes of the header, which stays intact. An XOR with
             // a non-zero value is certain to change the byte, whatever the compressor produced.
             bytes[14] = char(bytes[14] ^ 0x55);
             writeFile(path, bytes);
         }},
        {"huge claimed size", [&](const std::string& path) { writeFile(path, huge); }},
        {"block of another type",
         [](const std::string& path) { writeFile(path, itemFileBytes("user", kList)); }},
        {"a folder in its place", [](const std::string& path) { std::filesystem::create_directories(path); }},
        // Opening a pipe for reading waits for a writer: the read must not.
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to an endless device",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    writeFile(commonFile("setting"), itemFileBytes("all users", kString));
    const std::string kept = userFile("setting.damaged-20260309-070504");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither mkfifo nor create_symlink makes missing parent folders.
        std::filesystem::create_directories(std::filesystem::path(userFile("setting")).parent_path());
        c.spoil(userFile("setting"));
        // Looks at the link itself and not at its target; otherwise the link to /dev/zero would
        // count as a device.
        const auto before = std::filesystem::symlink_status(userFile("setting")).type();
        // Only regular files are read for the later comparison: the pipe would block the test
        // itself and the device would not end.
        const std::string bytes =
            before == std::filesystem::file_type::regular ? readFile(userFile("setting")) : std::string();
        LogRecorder log;
        CLocalData store;
        // A hang is a failure, not a test that never ends.
        ::alarm(20);
        EXPECT_EQ(read(store, "setting"), "all users");
        ::alarm(0);
        EXPECT_TRUE(log.contains("Data item 'setting' cannot be read from '" + userFile("setting") + "'."));
        EXPECT_TRUE(log.contains("is kept as '" + kept + "'."));

        // Never deleted: the same thing under the new name, and the item's name free for a write.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(userFile("setting"))));
        // The type has to survive as well: a pipe is still a pipe and a link still a link, which a
        // copy of the content would not achieve.
        EXPECT_EQ(std::filesystem::symlink_status(kept).type(), before);
        if (before == std::filesystem::file_type::regular) {
            EXPECT_EQ(readFile(kept), bytes);
        }
        CString keptAs;
        EXPECT_TRUE(store.takeDamageReport(CString("setting"), keptAs));
        EXPECT_EQ(utf8(keptAs), kept);
        // Taking a report removes it, so the user is told about one damaged file once.
        EXPECT_FALSE(store.takeDamageReport(CString("setting"), keptAs)) << "reported once";
        EXPECT_TRUE(store.writeData(CString("setting"), blockOf("new"), nullptr, kString));
        EXPECT_EQ(read(store, "setting", kString, true), "new");
        // The fixed clock gives every case the same kept name, so it must be free again before the
        // next round or that file would get a suffix. One of the cases leaves a folder, hence
        // remove_all.
        std::filesystem::remove_all(kept);
        std::filesystem::remove(userFile("setting"));
    }

    // A second damage within the same second does not take the first one's place.
    writeFile(kept, "first");
    // Plain text is not a valid block, so this file counts as damaged, and the name it would be
    // kept under is already taken.
    writeFile(userFile("setting"), "second");
    CLocalData store;
    EXPECT_EQ(read(store, "setting"), "all users");
    EXPECT_EQ(readFile(kept), "first");
    EXPECT_EQ(readFile(kept + "-2"), "second");
    // TearDown does not restore the clock, so this line has to be reached: an assertion that
    // leaves the test earlier would pass the fixed time on to later tests.
    setLocalTimeSource(nullptr);
}

TEST_F(ApplicationDataTest, AnOwnerThatFindsTheContentDamagedKeepsOnlyTheUsersFileAside) {
    CLocalData store;
    // Read from the all-users folder: not the user's to move.
    writeFile(commonFile("banks"), itemFileBytes("common", kList));
    EXPECT_EQ(read(store, "banks", kList), "common");
    CString keptAs;
    // The right to move a file depends on where the item was read from. This one came from the
    // all-users folder, so the call refuses and the file stays.
    EXPECT_FALSE(store.keepDamagedFile(CString("banks"), keptAs));
    EXPECT_TRUE(std::filesystem::exists(commonFile("banks")));

    // Written by the user: moved aside once, its bytes unchanged.
    ASSERT_TRUE(store.writeData(CString("banks"), blockOf("mine"), nullptr, kList));
    const std::string bytes = readFile(userFile("banks"));
    ASSERT_TRUE(store.keepDamagedFile(CString("banks"), keptAs));
    EXPECT_EQ(readFile(utf8(keptAs)), bytes);
    EXPECT_FALSE(std::filesystem::exists(userFile("banks")));
    // The real clock is in use here, so just the beginning of the name can be compared; rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(utf8(keptAs).rfind(userFile("banks.damaged-"), 0), 0u) << utf8(keptAs);
    EXPECT_FALSE(store.keepDamagedFile(CString("banks"), keptAs)) << "nothing more to keep";
    EXPECT_FALSE(store.takeDamageReport(CString("banks"), keptAs)) << "its owner tells";

    // An owner that cannot tell leaves a report saying what it made of the item, taken once.
    ASSERT_TRUE(store.writeData(CString("map"), blockOf("mine"), nullptr, kList));
    const std::string mapBytes = readFile(userFile("map"));
    ASSERT_TRUE(store.keepDamagedFileAndReport(CString("map"), CApplicationData::Damage::kPartlyRead));
    COwnedArray<CApplicationData::DamageReport> reports;
    // Listing the reports does not use them up: the same one can still be taken below.
    store.damageReports(reports);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(utf8(reports[0]->item), "map");
    EXPECT_EQ(readFile(utf8(reports[0]->keptAs)), mapBytes);
    // Starts with a value other than the expected one, so a call that leaves it unset fails the
    // comparison.
    CApplicationData::Damage damage = CApplicationData::Damage::kUnreadable;
    ASSERT_TRUE(store.takeDamageReport(CString("map"), keptAs, &damage));
    EXPECT_EQ(damage, CApplicationData::Damage::kPartlyRead);
    EXPECT_FALSE(store.takeDamageReport(CString("map"), keptAs));
}

TEST_F(ApplicationDataTest, AFailedWriteKeepsThePreviousFileReportsAndLogsIt) {
    struct Case {
        const char* what;
        std::string name;
        std::function<void()> breakDisk;
    };
    // The second case needs a name that is valid itself but leaves little room: with the usual
    // limit of 255 bytes, 250 characters leave five for whatever a temporary name adds.
    const Case cases[] = {
        {"the disk fills up part-way", "window-position", [] { atomicFile::setSpaceLimitForTesting(20); }},
        // No temporary file can be made beside it: its name would be too long.
        {"no temporary file", std::string(250, 'n'), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string previous = itemFileBytes("previous, good", kString);
        writeFile(userFile(c.name), previous);
        CLocalData store;
        Owner owner;
        ItemBridge bridge(&owner);
        bridge.attachItem(&store, c.name.c_str());
        // Puts the old content into the cache before the disk is broken, so the reads at the end
        // can show that the failed write replaced neither the cache nor the file.
        EXPECT_EQ(read(store, c.name.c_str()), "previous, good");

        c.breakDisk();
        LogRecorder log;
        const std::string larger(5000, 'x');
        EXPECT_FALSE(store.writeData(c.name.c_str(), blockOf(larger), nullptr, kString));
        // Lifted before the checks, so that the limit affects this one write and nothing after it.
        atomicFile::setSpaceLimitForTesting(-1);

        EXPECT_TRUE(log.contains("Unable to write data item file '" + userFile(c.name) + "'"));
        EXPECT_EQ(readFile(userFile(c.name)), previous);
        EXPECT_EQ(userFolderEntries(), std::vector<std::string>{c.name}); // no temporary file left
        // Bridges hear of a change only once it is stored; a failed write must not make them take
        // over a value that is not there.
        EXPECT_TRUE(owner.received.empty());
        EXPECT_EQ(read(store, c.name.c_str()), "previous, good");
        EXPECT_EQ(read(store, c.name.c_str(), kString, true), "previous, good");
        // The next round expects its own file to be the folder's single entry.
        std::filesystem::remove(userFile(c.name));
    }
}

TEST_F(ApplicationDataTest, TheCacheAnswersPlainReadsAndForcedReadsGoToTheDisk) {
    CLocalData store;
    // Nothing anywhere: empty, nothing cached, and the next read looks again.
    EXPECT_EQ(read(store, "history"), "");
    EXPECT_FALSE(store.isCached("history"));
    writeFile(userFile("history"), itemFileBytes("one", kString));
    EXPECT_EQ(read(store, "history"), "one");

    // Changes the file without the store's knowledge, so the cache and the disk now disagree and
    // each answer shows which one was asked.
    writeFile(userFile("history"), itemFileBytes("two", kString));
    EXPECT_EQ(read(store, "history"), "one");                // cached
    // A read with another type gets nothing, and it must neither drop the cached block nor move
    // the file: the two reads after it still find "one" in the cache and "two" on the disk.
    EXPECT_EQ(read(store, "history", kList), "");            // another type
    EXPECT_EQ(read(store, "history"), "one");                // the cache is unchanged
    EXPECT_EQ(read(store, "history", kString, true), "two"); // forced
    std::filesystem::remove(userFile("history"));
    EXPECT_EQ(read(store, "history", kString, true), "two"); // forced, file gone: the cache
}

TEST_F(ApplicationDataTest, AStoreWhoseFolderCannotBeMadeStillReadsTheOtherPlaces) {
    struct Case {
        const char* what;
        // Both cases meet the same blocking file. In the first it has the name of the settings
        // folder itself, in the second that of its parent.
        std::string userFolder; // the user's settings folder; a file lies at it or above it
    };
    const Case cases[] = {
        {"a file in its place", scratch / "blocked"},
        {"a file in place of a parent", scratch / "blocked/below"},
    };
    writeFile(scratch / "blocked", "a file where the folder should be");
    writeFile(commonFile("setting"), itemFileBytes("all users", kString));
    writeFile(moduleFile("window-position"), itemFileBytes("module folder", kString));
    embed({{"AppDataLocal_eq-presets", itemFileBytes("embedded", kList)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("XDG_CONFIG_HOME", c.userFolder.c_str(), 1);
        CLocalData store;
        // Before the first write the folder has not been tried.
        EXPECT_EQ(read(store, "setting"), "all users");

        LogRecorder log;
        EXPECT_FALSE(store.writeData("setting", blockOf("new"), nullptr, kString));
        EXPECT_TRUE(log.contains("Data item 'setting' cannot be stored"));
        // The second attempt has to fail like the first; a store must not take the folder for
        // usable because it has been tried once.
        EXPECT_FALSE(store.writeData("setting", blockOf("new"), nullptr, kString));

        // From then on every place but the user's folder still answers, cached or not.
        EXPECT_EQ(read(store, "setting", kString, true), "all users");
        // This item was not read before the failed write, so its answer comes from the module
        // folder and not from the cache.
        EXPECT_EQ(read(store, "window-position"), "module folder");
        EXPECT_EQ(read(store, "eq-presets", kList), "embedded");
        EXPECT_EQ(read(store, "triode-presets", kList), "");
        EXPECT_EQ(readFile(scratch / "blocked"), "a file where the folder should be");
    }
}

TEST_F(ApplicationDataTest, ANameThatWouldLeaveTheFolderIsRefused) {
    // A good item lies in the folder above the store's, where "../" would lead.
    const std::string outside = scratch / "user/Tarmilo/Audio Plug-Ins/escape";
    writeFile(outside, itemFileBytes("outside", kString));
    // This file and the resource below really exist under the refused name. An empty answer
    // therefore means that the name was turned down, not that nothing was found, and that the
    // refusal covers the embedded defaults too.
    writeFile(scratch / "user/Tarmilo/Audio Plug-Ins/Orlan Compressor/sub/item",
              itemFileBytes("sub", kString));
    embed({{"AppDataLocal_sub/item", itemFileBytes("embedded", kString)}});
    // Backslashes count as separators here as well, and two dots in a row are refused even inside
    // a name, as in "a..b", where they would not lead out of the folder.
    const char* const names[] = {"../escape",  "..",   "sub/item", "sub\\item",
                                 "..\\escape", "a..b", "/tmp/item"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CLocalData store;
        LogRecorder log;
        EXPECT_EQ(read(store, name), "");
        EXPECT_EQ(read(store, name, kString, true), "");
        EXPECT_FALSE(store.writeData(name, blockOf("written"), nullptr, kString));
        EXPECT_TRUE(log.contains(std::string("Data item name '") + name + "' is refused"));
        EXPECT_FALSE(store.isCached(name));
    }
    EXPECT_EQ(readFile(outside), itemFileBytes("outside", kString));

    // A name with single dots is an ordinary file name.
    CLocalData store;
    // Dots at the start, in the middle and at the end are allowed as long as no two stand side by
    // side.
    EXPECT_TRUE(store.writeData(".window.position.", blockOf("kept"), nullptr, kString));
    EXPECT_EQ(readFile(userFile(".window.position.")), itemFileBytes("kept", kString));
}
