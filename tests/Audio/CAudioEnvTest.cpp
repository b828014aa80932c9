// The audio environment and the MIDI CC table as objects of an instance's tree: their tags, their
// initialisation, and the CC table's loading of the "ccmap" item, which comes from a file the user
// may have damaged.
#include "AudioTestSupport.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioEnv.h"
#include "Core/CLocalData.h"
#include "Core/CSystem.h"
#include "Core/LogTestSupport.h"
#include "Core/ObjectTestSupport.h"

#include <cstdlib>

using namespace tml;
using namespace tml::audiotest;
using tml::logtest::LogRecorder;

namespace {

// Fixture that gives each test an object tree knowing the audio class tags and a local store kept
// in a scratch folder. A test first writes the "ccmap" item if it needs one, then creates the
// object, because the table reads the item while it is being created.
class AudioObjectTest : public objecttest::TreeTestBase {
protected:
    // The stores are pointed at the scratch folder before any object exists, so the tests don't
    // touch the user's own settings.
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        filetest::pointStoresAt(scratch);
        setUpTrees({CAudioClassTags::rows()});
    }

    // Creates an object by tag below the root with the attributes given, and runs its lifecycle;
    // before its initChilds, prepare runs on it.
    template <typename T>
    T* create(const char* tag, const char* name,
              std::initializer_list<std::pair<const char*, const char*>> attributes,
              void (*prepare)(T*, CApplicationData*) = nullptr) {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString(tag), CString(name), false), nullptr);
        T* typed = dynamic_cast<T*>(object);
        // A tag that yields another type returns null before any lifecycle step, so callers check
        // the pointer first.
        if (!typed) return nullptr;
        // Attributes are set before init, so the lifecycle steps already find their values.
        for (const auto& [attribute, value] : attributes)
            EXPECT_EQ(object->setAttribute(CString(attribute), CString(value), false), nullptr);
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->postInit()), "");
        // The last point at which an object can be given something that its initChilds needs. The
        // store is passed as an argument because a plain function pointer can't capture the
        // fixture.
        if (prepare) prepare(typed, &store);
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        return typed;
    }

    // Hands the table its store between postInit and initChilds. The map must already be written
    // by then.
    CAudioCCTable* createTable() {
        return create<CAudioCCTable>(
            "audio:cctable", "cctable", {},
            [](CAudioCCTable* table, CApplicationData* store) { table->setStore(store); });
    }

    void writeCCMap(const Bytes& bytes) {
        CMemoryBlock block;
        block.assign(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(store.writeData(CString("ccmap"), block, nullptr, CApplicationData::kTypeData));
    }

    // Declared before the store, so it is destroyed after it and the folder outlives the store
    // that uses it.
    filetest::ScratchFolder scratch;
    CLocalData store;
};

} // namespace

TEST_F(AudioObjectTest, TheEnvironmentStartsWithTheHostDefaultsAndItsFrameRate) {
    CAudioEnv* env = create<CAudioEnv>("audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
    ASSERT_NE(env, nullptr);
    EXPECT_FALSE(env->isActive);
    EXPECT_EQ(env->sampleRate, 44100.0);
    EXPECT_EQ(env->blockSize, 512);
    EXPECT_EQ(env->latency, 0);
    EXPECT_EQ(env->streamTime, 0.0);
    EXPECT_EQ(env->vizFps, 30.0);

    // A second environment without the attribute shows that the frame rate is 0 unless set, and
    // that 30 came from "viz-fps".
    CAudioEnv* plain = create<CAudioEnv>("audio:audio-env", "other", {});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->vizFps, 0.0);
}

TEST_F(AudioObjectTest, WithoutACCMapEveryControllerIsFree) {
    CAudioCCTable* table = createTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->base(), &store);
    for (int c = 0; c < CAudioCCTable::kControllerCount; ++c) {
        EXPECT_EQ(table->getParam(c), nullptr);
        EXPECT_TRUE(table->getPath(c).isEmpty());
    }
}

TEST_F(AudioObjectTest, TheCCMapAssignsControllersInRangeTheLastOneWinning) {
    // The leading 6 is the number of entries, and the 5 after it is the first entry's controller.
    // Each entry is a controller number followed by a path. Controller 5 occurs twice, so
    // "plugin.knee" replaces "plugin.threshold". The numbers 200, -1 and INT32_MIN are dropped,
    // yet their paths must still be consumed or the entries after them would be misread.
    writeCCMap(ByteWriter()
                   .i32s({6, 5})
                   .str("plugin.threshold")
                   .i32(200)
                   .str("plugin.far")
                   .i32(-1)
                   .str("plugin.negative")
                   .i32(127)
                   .str("plugin.ratio")
                   .i32(5)
                   .str("plugin.knee")
                   .i32(INT32_MIN)
                   .str("plugin.lowest"));
    CAudioCCTable* table = createTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(utf8(table->getPath(5)), "plugin.knee");
    EXPECT_EQ(utf8(table->getPath(127)), "plugin.ratio");
    // Out-of-range numbers are valid arguments to getPath and give an empty path.
    EXPECT_TRUE(table->getPath(200).isEmpty());
    EXPECT_TRUE(table->getPath(-1).isEmpty());
    // A stored path alone doesn't give the controller a parameter.
    EXPECT_EQ(table->getParam(5), nullptr);
    int assigned = 0;
    for (int c = 0; c < CAudioCCTable::kControllerCount; ++c) assigned += table->getPath(c).isEmpty() ? 0 : 1;
    // Six entries leave two controllers, 5 and 127: three are out of range and one is a duplicate.
    EXPECT_EQ(assigned, 2);

    // Writing the item later does not reload the table; deinit detaches it from the store.
    writeCCMap(ByteWriter().i32s({1, 7}).str("plugin.attack"));
    EXPECT_TRUE(table->getPath(7).isEmpty());
    EXPECT_EQ(takeMessage(table->deinit()), "");
    EXPECT_EQ(table->base(), nullptr);
}

TEST_F(AudioObjectTest, ADamagedCCMapKeepsWhatWasReadAndIsLogged) {
    // Announces three entries but ends inside the second. The count, the controller 9, the string
    // length and 16 characters take 4 + 4 + 4 + 16 = 28 bytes, and the controller 10 brings the
    // size to 32. Reading the next string length then needs 4 bytes at position 32, which gives
    // the numbers in the expected message.
    writeCCMap(ByteWriter().i32s({3, 9}).str("plugin.threshold").i32(10));
    // Has to exist before the table is created, since the message is logged during creation. The
    // lifecycle calls themselves report no error, as create() checks.
    LogRecorder log;
    CAudioCCTable* table = createTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(utf8(table->getPath(9)), "plugin.threshold");
    // The number 10 was read but its path was not, so the incomplete entry assigns nothing.
    EXPECT_TRUE(table->getPath(10).isEmpty());
    EXPECT_TRUE(log.contains("Premature end of memory resource while reading (pos 32, count 4, size 32)."));
    EXPECT_TRUE(log.contains("cctable"));
}
