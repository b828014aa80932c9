/*
 * Checks what process definitions hold after they are loaded from description files, and how they
 * use it. The fixture loads the parameter and process descriptions into the shared tree and sets
 * up an environment with a parameter collector; the tests then look definitions up by name or
 * build them attribute by attribute. They cover flags and their defaults, the collection of
 * children into allocations, entries and child definitions, the resolving of relative paths, and
 * the handing over of global parameters to the collector.
 */
#include "../ParamTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/Process/CAudioProcessDef.h"
#include "Core/CCoreClassTags.h"
#include "Core/CResourceMap.h"

#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::takeMessage;
using audiotest::utf8;

// The definitions of "ProcessDefs.xml" in the shared tree, with a collector for the global
// parameters.
class ProcessDefTest : public objecttest::TreeTestBase {
protected:
    // The class tags are registered before anything is loaded or added, since objects are created
    // by their tag. The environment is added before the collector, whose "env" attribute names it
    // as a sibling by the path ^audio-env.
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CAudioClassTags::rows(), CCoreClassTags::rows()});
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Audio/Parameters.xml"), true)), "");
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Audio/ProcessDefs.xml"), true)), "");
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(takeMessage(object->init()), "");
    }
    // Returns a reference, so a missing name or an object of another type cannot be passed on as
    // null: the expectation reports the name and the throw ends the test before anything is
    // dereferenced.
    const CAudioProcessDef& def(const char* name) const {
        const auto* object = dynamic_cast<const CAudioProcessDef*>(
            shared->findObject(CString(("defs." + std::string(name)).c_str())));
        EXPECT_NE(object, nullptr) << name;
        if (!object) throw std::runtime_error(name);
        return *object;
    }
    // The name of the allocation of an index ("" when none) and of its parameter's default value.
    static std::string allocOf(const CAudioProcessDefBase& d, int32_t index) {
        const auto* node = d.paramAllocs.find(index);
        return node ? utf8(node->value()->paramName()) : "";
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

TEST_F(ProcessDefTest, AttributesAreReadWithTheirDefaults) {
    const CAudioProcessDef& plain = def("plain");
    // The flags are joined in one expression, so a failure does not tell which one is set. A flag
    // added to the definition belongs in both this list and the one for "flags" below, which
    // checks the opposite value.
    EXPECT_FALSE(plain.isStacked || plain.isSmoothUpdate || plain.isMultiband || plain.isChannelStack ||
                 plain.isTerminalWhole || plain.isPrototype || plain.isOutOfOrder || plain.isGroup0 ||
                 plain.isElement0 || plain.useAllParamGroups || plain.useAllParamElements ||
                 plain.useTimeShift || plain.isWeightedInput || plain.isAutoLinks);
    EXPECT_EQ(plain.stackIndexShift, 0);
    EXPECT_EQ(plain.bypassStateId, 0);
    EXPECT_TRUE(plain.multibandFreqParam->isEmpty() && plain.multibandCountParam->isEmpty() &&
                plain.stackParam->isEmpty());
    EXPECT_TRUE(plain.paramAllocs.isEmpty() && plain.paramEntries.isEmpty() && plain.childDefs.isEmpty());

    const CAudioProcessDef& flags = def("flags");
    EXPECT_TRUE(flags.isStacked && flags.isSmoothUpdate && flags.isMultiband && flags.isChannelStack &&
                flags.isTerminalWhole && flags.isPrototype && flags.isOutOfOrder && flags.isGroup0 &&
                flags.isElement0 && flags.useAllParamGroups && flags.useAllParamElements &&
                flags.useTimeShift && flags.isWeightedInput && flags.isAutoLinks);
    EXPECT_EQ(flags.stackIndexShift, 2);
    EXPECT_EQ(flags.bypassStateId, -1);
    // The paths are stored as written, with their leading ^ or /; resolving them against a process
    // name is the separate step of resolvePath.
    EXPECT_EQ(utf8(*flags.multibandFreqParam), "^freq");
    EXPECT_EQ(utf8(*flags.multibandCountParam), "count");
    EXPECT_EQ(utf8(*flags.stackParam), "/audio.stack");
}

TEST_F(ProcessDefTest, ANegativeStackIndexShiftIsRefused) {
    for (const char* value : {"-3", "0", "2"}) {
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:process-def"), CString("p"), false), nullptr);
        ASSERT_EQ(object->setAttribute(CString("stack-index-shift"), CString(value), false), nullptr);
        ASSERT_EQ(object->setAttribute(CString("is-stacked"), CString("true"), false), nullptr);
        const std::string message = takeMessage(object->init());
        const auto* d = dynamic_cast<CAudioProcessDef*>(object);
        // The shift is stored before it is checked, so even the refused -3 can be read back from
        // the object.
        EXPECT_EQ(d->stackIndexShift, std::stoi(value));
        EXPECT_TRUE(d->isStacked); // the fields read before the check keep their values
        // Zero is the lowest accepted shift. The expected message has -3 written into it, so
        // another negative value in the list would need its own text.
        EXPECT_EQ(message, value[0] == '-' ? "Invalid stack index shift value '-3' specified." : "");
    }
}

TEST_F(ProcessDefTest, ChildrenAreCollectedByKind) {
    const CAudioProcessDef& d = def("params");
    // A later allocation of the same index replaces the earlier one.
    EXPECT_EQ(d.paramAllocs.count(), 4);
    EXPECT_EQ(allocOf(d, 0), "gain");
    EXPECT_EQ(allocOf(d, 1), "knee");
    // Entries: direct parameters, and those one level inside "core:object" children; not those
    // deeper or below another tag.
    std::vector<std::string> paths;
    for (const CAudioProcessParamEntry* entry : d.paramEntries) paths.push_back(utf8(entry->path));
    EXPECT_EQ(paths, (std::vector<std::string>{".gain", ".io-params.knee", ".io-params.mode", ".late.mode"}));
    // Each allocation links the parameter of its name (the later one of two) and its scope.
    const CAudioParamAllocDef* gain = d.paramAllocs.find(0)->value();
    const CAudioParamAllocDef* knee = d.paramAllocs.find(1)->value();
    const CAudioParamAllocDef* missing = d.paramAllocs.find(2)->value();
    const CAudioParamAllocDef* mode = d.paramAllocs.find(3)->value();
    // Allocations are found by index and entries by position, and the two numberings differ:
    // "mode" is allocation 3 and links entry 3, not entry 2, because the later of two parameters
    // with the same name wins.
    EXPECT_EQ(gain->paramDef, d.paramEntries[0]->param);
    EXPECT_EQ(knee->paramDef, d.paramEntries[1]->param);
    // An allocation whose name matches no entry stays in the map with a null parameter, so code
    // that walks the allocations has to test for it.
    EXPECT_EQ(missing->paramDef, nullptr);
    EXPECT_EQ(mode->paramDef, d.paramEntries[3]->param);
    ASSERT_NE(gain->scope, nullptr);
    EXPECT_TRUE(gain->scope->isGroup0());
    EXPECT_EQ(knee->scope, nullptr);
    // "gain,,knee,nothing": empty items and unknown names are skipped.
    EXPECT_EQ(d.smoothUpdateIndices.count(), 2);
    // The names in the list are stored as allocation indices: "gain" gives 0 and "knee" gives 1.
    EXPECT_EQ(d.smoothUpdateIndices[0], 0);
    EXPECT_EQ(d.smoothUpdateIndices[1], 1);
    // "gain, knee": the second item keeps its blank and names nothing.
    const CAudioProcessDef& blanks = def("blanks");
    ASSERT_EQ(blanks.smoothUpdateIndices.count(), 1);
    EXPECT_EQ(blanks.smoothUpdateIndices[0], 0);
    ASSERT_EQ(d.childDefs.count(), 1);
    // The list points to the very object in the shared tree, not to a copy of it.
    EXPECT_EQ(d.childDefs[0], shared->findObject(CString("defs.params.child")));
}

TEST_F(ProcessDefTest, PathsResolveAgainstTheProcessName) {
    struct Case {
        const char* path;
        const char* base;
        const char* result;
    };
    // Each ^ drops the last part of the base: ^io-params.in-routing on modMain.modInRouter leaves
    // modMain and then appends the rest after a dot. A leading slash ignores the base, and a
    // leading dot is not doubled. When the ^ signs use up the base, as with ^^^a on p.q, an empty
    // base remains and the result is .a with its dot.
    for (const Case& c :
         {Case{"^io-params.in-routing", "modMain.modInRouter", "modMain.io-params.in-routing"},
          Case{"routing", "modMain.modInRouter", "modMain.modInRouter.routing"},
          Case{".routing", "modMain.modInRouter", "modMain.modInRouter.routing"},
          Case{"^", "modMain.modInRouter", "modMain"}, Case{"", "modMain.modInRouter", "modMain.modInRouter"},
          Case{"/audio.keyfilters", "modMain.modInRouter", "audio.keyfilters"}, Case{"/", "p", ""},
          Case{"/x.y", "p.q", "x.y"}, Case{"^^a", "p.q.r", "p.a"}, Case{"^^^a", "p.q", ".a"}}) {
        EXPECT_EQ(utf8(CAudioProcessDefBase::resolvePath(CString(c.path), CString(c.base))), c.result)
            << c.path << " on " << c.base;
    }
}

TEST_F(ProcessDefTest, GlobalParametersAreInstalledUnlessRemapped) {
    const CAudioProcessDef& d = def("globals");
    // The remap is keyed by the full name, process name plus parameter path, and is in place
    // before the parameters are registered.
    collector->addRemap(CString("p.q.shared-name"), CString("elsewhere"));
    d.registerGlobalParams(CString("p.q"), collector, 0.0);
    // getParam gives an object for names that were never installed too, as the checks below rely
    // on; info.valid is what tells an installed parameter from a mere name.
    const CAudioParam* names = collector->getParam(CString("p.q.io.names"));
    EXPECT_TRUE(names->info.valid);
    EXPECT_EQ((*names->info.defaultRows[0])[0], 2.0);
    EXPECT_FALSE(collector->getParam(CString("p.q.shared-name"))->info.valid);
    EXPECT_FALSE(collector->getParam(CString("p.q.plain"))->info.valid); // not global
}

} // namespace
} // namespace tml::processtest
