/*
 * Follows values from the application data stores into the shared attributes attached to them,
 * across several object trees. storeValue() writes the item to its store at once, but the
 * attributes change only when the posted updates are delivered, so tests call loop->pump() between
 * a write and the check of its effect. An item is chosen by its name and by local or global store,
 * and bridgesOf() counts what is attached to it. Separate CLocalData and CGlobalData objects over
 * the same folders play the part of an earlier or later run of the program.
 */
#include "Core/CSharedAttribute.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CSystem.h"
#include "Platform/AtomicFile.h"

#include "BridgedTreeTestSupport.h"

#include <cstdlib>
#include <filesystem>

using namespace tml;
using namespace tml::bridgedtest;

namespace {

// The program's store folder. Every test uses items of its own, since the stores also keep what
// they read.
const filetest::ScratchFolder& storeFolder() {
    return filetest::programStoreFolder();
}

// The data of a 'dstr' item: one string in the stream encoding.
CMemoryBlock textBlock(const std::string& text) {
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(takeMessage(buffer.writeString(CString(text.c_str()))), "");
    CMemoryBlock block;
    buffer.getData(block, true);
    return block;
}

// The reverse of textBlock(): reads one string in the stream encoding and returns it as UTF-8.
std::string decoded(const CMemoryBlock& block) {
    CMemoryReader reader(block.data(), block.size());
    CString text;
    EXPECT_EQ(takeMessage(reader.readString(text)), "");
    return utf8(text);
}

class SharedAttributeTest : public BridgedTreeTest {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test writes to the stores without a
        // scratch folder.
        ASSERT_FALSE(storeFolder().path().empty());
        // Done before the base class sets up, so that the stores already use the scratch folder
        // when the test environment is built.
        filetest::pointStoresAt(storeFolder());
        BridgedTreeTest::SetUp();
    }
    void TearDown() override {
        // A limit left in place would make the store writes of later tests fail; -1 lifts it.
        atomicFile::setSpaceLimitForTesting(-1);
        BridgedTreeTest::TearDown();
    }

    CSharedAttribute* addShared(CObject* parent, const char* name,
                                const std::vector<std::pair<const char*, const char*>>& attributes) {
        return add<CSharedAttribute>(parent, "core:shared-attribute", name, attributes);
    }
    static std::string attr(const CObject* object, const char* name) {
        return utf8(object->getAttrString(CString(name)));
    }
    // Counts the shared attributes attached to an item. The store looks them up by a key derived
    // from the item's name, so the name has to go through itemKeySource() first.
    static int bridgesOf(CApplicationData& store, const char* item) {
        const CString name(item);
        return store.bridgeCount(store.getBridgeKey(CApplicationData::itemKeySource(name)));
    }
};

TEST_F(SharedAttributeTest, AWriteReachesTheSharedAttributesOfEveryTreeWithinOnePump) {
    CObject* uiA = makeTree();
    CObject* uiB = makeTree();
    CObject* dataA = add(uiA, "core:object", "local-data", {});
    CObject* dataB = add(uiB, "core:object", "local-data", {});
    // The attribute is present but empty, and still starts as "1.0": with nothing stored, the
    // default replaces the text from the description.
    const std::vector<std::pair<const char*, const char*>> scale = {
        {"attribute", "scale"}, {"scale", ""}, {"def-value", "1.0"}};
    CSharedAttribute* sharedA = addShared(dataA, "ui-scale", scale);
    CSharedAttribute* sharedB = addShared(dataB, "ui-scale", scale);
    // Another item of the same store, which hears nothing of the write.
    CSharedAttribute* other = addShared(dataB, "ui-theme", {{"attribute", "theme"}, {"def-value", "plain"}});
    // The path leads to the shared attribute in the same tree as the follower. The follower
    // records the values it is given, which shows whether a change travels on from the attribute.
    TFollower* zoom =
        add<TFollower>(uiB, "test:follower", "zoom", {{"value", "{*/ui.local-data.ui-scale scale}"}});
    ASSERT_TRUE(sharedA && sharedB && other && zoom);
    EXPECT_EQ(attr(sharedA, "scale"), "1.0");
    EXPECT_EQ(attr(sharedB, "scale"), "1.0");
    EXPECT_EQ(zoom->values, std::vector<std::string>{"1.0"});

    EXPECT_EQ(takeMessage(sharedA->storeValue(CString("1.5"))), "");
    // Nothing changes before the posted updates arrive, not even the writer.
    EXPECT_EQ(attr(sharedA, "scale"), "1.0");
    EXPECT_EQ(attr(sharedB, "scale"), "1.0");
    // Both trees are served by the same loop, so one pump is enough for the writer and the other
    // tree.
    loop->pump();
    EXPECT_EQ(attr(sharedA, "scale"), "1.5");
    EXPECT_EQ(attr(sharedB, "scale"), "1.5");
    // Exactly one new entry: the follower heard of the write once, not once for each attached
    // attribute.
    EXPECT_EQ(zoom->values, (std::vector<std::string>{"1.0", "1.5"}));
    EXPECT_EQ(attr(other, "theme"), "plain");

    // A write from the other tree comes back the same way.
    EXPECT_EQ(takeMessage(sharedB->storeValue(CString("2"))), "");
    loop->pump();
    EXPECT_EQ(sharedA->getAttrInt(CString("scale")), 2);
    EXPECT_EQ(zoom->values.back(), "2");

    // A destroyed shared attribute is no longer attached; the rest still follow.
    CObject::destroyTree(sharedA);
    // Two were attached to the item, and only the one in the second tree is left.
    EXPECT_EQ(bridgesOf(CLocalData::instance(), "ui-scale"), 1);
    EXPECT_EQ(takeMessage(sharedB->storeValue(CString("0.75"))), "");
    loop->pump();
    EXPECT_EQ(attr(sharedB, "scale"), "0.75");
}

TEST_F(SharedAttributeTest, TheItemIsNamedAfterDataNameOrTheObjectAndStartsFromTheDefault) {
    CObject* ui = makeTree();
    CSharedAttribute* theme = addShared(ui, "theme", {{"attribute", "colour"}, {"def-value", ""}});
    // Another object name and another attribute name, but data-name leads to the same item as the
    // object above.
    CSharedAttribute* style =
        addShared(ui, "style", {{"attribute", "look"}, {"data-name", "theme"}, {"def-value", "plain"}});
    ASSERT_TRUE(theme && style);
    EXPECT_EQ(utf8(theme->dataName()), "theme");
    EXPECT_EQ(utf8(style->dataName()), "theme");
    // Checked apart from its value, because an empty default must still create the attribute, not
    // leave it out.
    ASSERT_NE(theme->findAttr(CString("colour")), nullptr);
    EXPECT_TRUE(theme->findAttr(CString("colour"))->isEmpty());
    // Each object falls back to its own default. The defaults are not written to the item, or
    // these two would show the same text.
    EXPECT_EQ(attr(style, "look"), "plain");

    EXPECT_EQ(takeMessage(theme->storeValue(CString("dark"))), "");
    loop->pump();
    EXPECT_EQ(attr(theme, "colour"), "dark");
    EXPECT_EQ(attr(style, "look"), "dark");

    // A stored text with references is expanded when it is applied, like a description attribute.
    EXPECT_EQ(takeMessage(style->storeValue(CString("{@name}-mode"))), "");
    loop->pump();
    // The item holds the text unexpanded. Each object puts in its own name, so one stored value
    // gives two different results.
    EXPECT_EQ(attr(theme, "colour"), "theme-mode");
    EXPECT_EQ(attr(style, "look"), "style-mode");

    struct Case {
        const char* isGlobal; // null: missing
        bool global;
    };
    // Of these values only "true" and "1" choose the global store; a missing or unknown value
    // means the local one.
    const Case cases[] = {{nullptr, false}, {"maybe", false}, {"false", false}, {"true", true}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isGlobal ? c.isGlobal : "(missing)");
        std::vector<std::pair<const char*, const char*>> attributes = {{"attribute", "v"}};
        // A null entry leaves the attribute out altogether, which is not the same as giving it an
        // empty value.
        if (c.isGlobal) attributes.push_back({"is-global", c.isGlobal});
        CSharedAttribute* shared = addShared(ui, "store-choice", attributes);
        ASSERT_NE(shared, nullptr);
        // Both branches are cast to the common base, since a conditional expression needs one type
        // for its two results.
        CApplicationData* expected = c.global ? static_cast<CApplicationData*>(&CGlobalData::instance())
                                              : static_cast<CApplicationData*>(&CLocalData::instance());
        EXPECT_EQ(shared->store(), expected);
        // Removed in each round so that the next object has the name to itself.
        CObject::destroyTree(shared);
    }
}

TEST_F(SharedAttributeTest, TheValuePersistsInTheStoresFolders) {
    const std::string local = storeFolder() / "user/Tarmilo/Audio Plug-Ins/Orlan Compressor/";
    // The global folder is the parent of the local one, so the same item name leads to a different
    // file in each store.
    const std::string global = storeFolder() / "user/Tarmilo/Audio Plug-Ins/";
    // Written before the library reads it: a shared attribute starts from it, not from the default.
    {
        // A store object of its own, so the shared instance does not know the value yet. This
        // relies on no other test using "window-size": once read, an item is kept in memory.
        CLocalData earlier;
        ASSERT_TRUE(earlier.writeData(CString("window-size"), textBlock("640x480"), nullptr,
                                      CApplicationData::kTypeString));
    }
    CObject* ui = makeTree();
    CSharedAttribute* size =
        addShared(ui, "size", {{"attribute", "v"}, {"data-name", "window-size"}, {"def-value", "800x600"}});
    CSharedAttribute* meter =
        addShared(ui, "meter-mode", {{"attribute", "v"}, {"is-global", "true"}, {"def-value", "peak"}});
    ASSERT_TRUE(size && meter);
    EXPECT_EQ(attr(size, "v"), "640x480");
    EXPECT_EQ(attr(meter, "v"), "peak");

    EXPECT_EQ(takeMessage(size->storeValue(CString("1024x768"))), "");
    EXPECT_EQ(takeMessage(meter->storeValue(CString("rms \xE4"))), "");
    // Checked without a pump: the file is written within storeValue(), and only the notification
    // waits for the loop.
    EXPECT_TRUE(std::filesystem::is_regular_file(local + "window-size"));
    EXPECT_TRUE(std::filesystem::is_regular_file(global + "meter-mode"));
    EXPECT_FALSE(std::filesystem::exists(local + "meter-mode"));

    // Another store over the same folders, as in the next run, reads what was written.
    CLocalData nextRunLocal;
    CGlobalData nextRunGlobal;
    CMemoryBlock block;
    // This store has read nothing so far, so the value can only come from the file.
    nextRunLocal.readData(CString("window-size"), block, CApplicationData::kTypeString, false);
    EXPECT_EQ(decoded(block), "1024x768");
    nextRunGlobal.readData(CString("meter-mode"), block, CApplicationData::kTypeString, false);
    // The single unit 0xE4 given above comes back as the two UTF-8 bytes C3 A4.
    EXPECT_EQ(decoded(block), "rms \xC3\xA4");
}

TEST_F(SharedAttributeTest, AWriteThatFailsNotifiesNobody) {
    CObject* ui = makeTree();
    CSharedAttribute* mode = addShared(ui, "routing", {{"attribute", "v"}, {"def-value", "stereo"}});
    // A second object on the same item, to show that others are not notified either.
    CSharedAttribute* twin = addShared(
        ui, "routing-twin", {{"attribute", "v"}, {"data-name", "routing"}, {"def-value", "stereo"}});
    ASSERT_TRUE(mode && twin);
    RecordingLog log;
    atomicFile::setSpaceLimitForTesting(0);
    // The caller gets no error although the write failed; only the log tells of it.
    EXPECT_EQ(takeMessage(mode->storeValue(CString("mid-side"))), "");
    atomicFile::setSpaceLimitForTesting(-1);
    EXPECT_TRUE(log.contains("Unable to write data item file"));
    // An update posted in spite of the failure would be delivered here and turn both values into
    // "mid-side".
    loop->pump();
    EXPECT_EQ(attr(mode, "v"), "stereo");
    EXPECT_EQ(attr(twin, "v"), "stereo");
    EXPECT_EQ(loop->pendingMessageCount(), 0);
}

TEST_F(SharedAttributeTest, OnlyAnInitialisedObjectIsAttachedAndDestructionAlwaysDetaches) {
    CObject* ui = makeTree();
    CSharedAttribute* nameless = nullptr;
    // There is a data-name but no "attribute" entry, which is what makes the initialisation fail.
    CAttrMap attributes;
    attributes.setFromText("data-name", CString("unattached"));
    EXPECT_EQ(takeMessage(ui->createChild(nameless, CString("core:shared-attribute"), CString("nameless"),
                                          false, nullptr, &attributes)),
              "No attached attribute name specified.");
    EXPECT_EQ(bridgesOf(CLocalData::instance(), "unattached"), 0);
    // createChild() hands the object back even though it reports an error, so it still has to be
    // destroyed.
    ASSERT_NE(nameless, nullptr);
    CObject::destroyTree(nameless);

    CSharedAttribute* attached = addShared(ui, "attached", {{"attribute", "v"}});
    EXPECT_EQ(bridgesOf(CLocalData::instance(), "attached"), 1);
    // Detaching happens in deinit() already; destroying the object afterwards must cope with that.
    ASSERT_EQ(takeMessage(attached->deinit()), "");
    EXPECT_EQ(bridgesOf(CLocalData::instance(), "attached"), 0);
    CObject::destroyTree(attached);

    // Deleted without deinit.
    CSharedAttribute* loose = new CSharedAttribute();
    // As a root the object belongs to no tree, so the test deletes it itself. The attributes are
    // set before init(), which needs them to attach.
    loose->initAsRoot();
    ASSERT_EQ(takeMessage(loose->setAttribute(CString("attribute"), CString("v"), true)), "");
    ASSERT_EQ(takeMessage(loose->setAttribute(CString("data-name"), CString("loose"), true)), "");
    ASSERT_EQ(takeMessage(loose->init()), "");
    EXPECT_EQ(bridgesOf(CLocalData::instance(), "loose"), 1);
    delete loose;
    // Without detaching in the destructor, the store would keep a bridge to a deleted object and
    // use it at the next write.
    EXPECT_EQ(bridgesOf(CLocalData::instance(), "loose"), 0);
}

} // namespace
