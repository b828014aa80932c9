#pragma once
// Helpers of the rate-conversion and switch tests: an instance tree with its collector and kernel
// context, definitions made below "shared::audio" the way a description makes them, and a test
// stage that hands its input on with an added latency and notes what it saw.
#include "ModuleTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Core/CCoreClassTags.h"
#include "Core/CResourceMap.h"
#include "Core/LogTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace tml::processtest {

// Per stage name, what the test stages of that name saw: "first=<first sample of channel 0>
// t=<time at its first block> n=<samples seen>", one line per stage, written when it goes.
inline std::vector<std::string>& stageLog() {
    static std::vector<std::string> lines;
    return lines;
}

// A stage of its definition's "latency" (more output latency) that passes its input on by
// reference; with "fail-init" its init fails.
class TestStage : public Relay {
public:
    TestStage(int32_t latency, bool failInit) : Relay(latency), m_failInit(failInit) {}
    ~TestStage() override {
        char line[160];
        std::snprintf(line, sizeof line, "%s first=%g t=%.9f n=%d", name ? utf8(*name).c_str() : "?", first,
                      startTime, int(seen));
        stageLog().emplace_back(line);
    }
    CErrorList* init() override {
        return m_failInit ? TML_ERROR(CString::empty(), "@tmlstr_TestStage_init_Fail The stage refuses.")
                          : nullptr;
    }
    void process() override {
        while (beginBlock()) {
            const CAudioProcessPort* port = findPort(0);
            for (int k = 0; port && k < port->channelCount; ++k) {
                const KOLMAHandle block = port->channelBlocks[k]->handle;
                if (k == 0 && seen == 0) {
                    first = context->slotSamples(block)[0];
                    startTime = time;
                }
                context->retainSlot(block);
                appendOutputBlock(port->channels[k].channel(), block, blockSamples);
            }
            seen += blockSamples;
            time += blockSamples * samplePeriod;
            if (endBlock()) break;
        }
    }

    double first = -1.0;
    double startTime = -1.0;
    int32_t seen = 0;

private:
    static std::string utf8(const CString& s) { return audiotest::utf8(s); }
    bool m_failInit;
};

class TestStageDef : public CAudioProcessDefBase {
public:
    CErrorList* init() override {
        TML_CHECK(CAudioProcessDefBase::init());
        latency = getAttrInt(CString("latency"));
        failInit = getAttrBool(CString("fail-init"));
        return nullptr;
    }
    CAudioProcessBase* newProcess() const override { return new TestStage(latency, failInit); }

    int32_t latency = 0;
    bool failInit = false;
};

inline const CClassTagEntry* rateTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TestStageDef>("test:stage"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The instance tree with the generators and generator arrays of "Filters.xml" below
// "shared::audio", the parameters "Oversampling" (default 1), "Host oversampling", "Lp" and
// "Count" (default 0), and the processes of a test, disconnected and deleted before the tree.
class RateGraphTest : public objecttest::TreeTestBase, public ProcessOwner {
protected:
    using ProcessOwner::make;
    static void SetUpTestSuite() { ASSERT_TRUE(realFFT::planAll()); }

    void SetUp() override {
        stageLog().clear();
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CAudioClassTags::rows(), CCoreClassTags::rows(), rateTestRows()});
        ASSERT_EQ(audiotest::takeMessage(shared->loadDescription(CString("Test/Audio/Filters.xml"), true)),
                  "");
        audio = shared->findObject(CString("audio"));
        ASSERT_NE(audio, nullptr);
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(audiotest::takeMessage(object->init()), "");
        env->isActive = true;
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = collector;
        oversampling = define("Oversampling", 1.0);
        hostMode = define("Host oversampling", 0.0);
        lp = define("Lp", 0.0);
        count = define("Count", 0.0);
        collector->processChanges(0.0);
    }
    void TearDown() override {
        destroyAll();
        EXPECT_EQ(context->slotsInUse(), pooledTransformSlots(context.get()))
            << "slots left held after teardown";
        objecttest::TreeTestBase::TearDown();
    }
    CAudioParam* define(const char* name, double value) {
        CAudioParam* param = collector->getParam(CString(name));
        param->setInfo(audiotest::makeInfo(name, 1, {{value}}), nullptr, CAudioParamChangeContext());
        return param;
    }
    // A change of a parameter at a time (seconds), delivered to the bound processes.
    void change(CAudioParam* param, double value, double seconds) {
        audiotest::RealChange record(param, 0, 0, {value});
        collector->queueTimedChange(param, record.change, false, seconds);
        collector->processChanges(0.0);
    }

    // A child with its attributes, initialised; its initChilds runs in finish, after its children.
    CObject* node(CObject* parent, const char* tag, const char* name, const Attributes& attributes) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
        if (!child) return nullptr;
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(child->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(audiotest::takeMessage(child->init()), "");
        EXPECT_EQ(audiotest::takeMessage(child->postInit()), "");
        return child;
    }
    std::string finish(CObject* object) { return audiotest::takeMessage(object->initChilds()); }
    void alloc(CObject* definition, int32_t index, const char* paramName) {
        const std::string key = std::to_string(index);
        finish(node(definition, "audio:param-alloc", paramName,
                    {{"index", key.c_str()}, {"param-name", paramName}}));
    }
    void remap(CObject* definition, const char* from, const char* to) {
        finish(node(definition, "audio:param-remap", from, {{"orig", from}, {"new", to}}));
    }

    // How the first alternative of a switch definition misbehaves.
    enum class Broken { None, Init, NoProcess };

    // A switch definition below parent with its "index" and "count" allocations, "index" remapped
    // to "/Lp" and "count" to "/Count", and test stages "mod1" and "mod2" of the latencies given. A "mod1"
    // whose init fails still makes its process; one with a parameter filter short of sources makes none.
    CObject* switchDef(CObject* parent, const char* name, const Attributes& attributes, int32_t latency1,
                       int32_t latency2, Broken broken = Broken::None) {
        CObject* d = node(parent, "audio:modProcessSwitch", name, attributes);
        alloc(d, 0, "index");
        alloc(d, 1, "count");
        remap(d, "index", "/Lp");
        remap(d, "count", "/Count");
        const std::string l1 = std::to_string(latency1), l2 = std::to_string(latency2);
        CObject* first = node(d, "test:stage", "mod1",
                              {{"latency", l1.c_str()},
                               {"fail-init", broken == Broken::Init ? "true" : "false"},
                               {"gen-array", "shared::audio.fltarray.firlp"}});
        if (broken == Broken::NoProcess)
            finish(node(first, "audio:param-filter-mult", "mult", {{"src", "gain"}, {"dst", "/out"}}));
        EXPECT_EQ(finish(first), "");
        finish(node(d, "test:stage", "mod2",
                    {{"latency", l2.c_str()}, {"gen-array", "shared::audio.fltarray.firlp"}}));
        return d;
    }
    // The definitions a resampler uses: the rate stages and the steep (test stages of latency 1 and
    // 5) and soft (2 and 7) filter switches.
    // With steepMakesNoProcess, the steep switch itself carries a parameter filter short of sources,
    // so no steep stage can be made.
    void resamplerDefs(Broken steep = Broken::None, bool steepMakesNoProcess = false) {
        finish(node(audio, "audio:modInterpolator", "modUpsamplerInterpolator", {}));
        finish(node(audio, "audio:modDecimator", "modDownsamplerDecimator", {}));
        CObject* steepDef = switchDef(audio, "modResamplerFilterSteep", kSwitchAttributes, 1, 5, steep);
        if (steepMakesNoProcess)
            finish(node(steepDef, "audio:param-filter-mult", "mult", {{"src", "gain"}, {"dst", "/out"}}));
        EXPECT_EQ(finish(steepDef), "");
        EXPECT_EQ(finish(switchDef(audio, "modResamplerFilterSoft", kSwitchAttributes, 2, 7)), "");
    }
    inline static const Attributes kSwitchAttributes{
        {"process-list", "0:.mod1;1:.mod2"}, {"def-child-name", "mod"}, {"def-index", "0"}};
    // The oversampling definitions as the product ships them: the rate stages, and the steep and
    // soft filter switches whose alternatives are the half-band IIR module (index from "Steep
    // index" 4 or "Soft index" 2) and the FIR low-pass module (engine latency 7, designed at
    // 44100 Hz, power 1, the shipped lengths and frequencies).
    void shippedResamplerDefs(const char* steepArray = "shared::audio.fltarray.hbf-steep5") {
        finish(node(audio, "audio:modInterpolator", "modUpsamplerInterpolator", {}));
        finish(node(audio, "audio:modDecimator", "modDownsamplerDecimator", {}));
        define("Steep index", 4.0);
        define("Soft index", 2.0);
        define("Fir latency", 7.0);
        define("Fir fixsr", 1.0);
        define("Fir power", 1.0);
        define("Steep length", 253 / 44100.0);
        define("Steep freq", 10788.0);
        define("Soft length", 30 / 44100.0);
        define("Soft freq", 12000.0);
        collector->processChanges(0.0);
        filterSwitch("modResamplerFilterSteep", steepArray, "Steep");
        filterSwitch("modResamplerFilterSoft", "shared::audio.fltarray.hbf-soft", "Soft");
    }
    void filterSwitch(const char* name, const char* hbfArray, const std::string& set) {
        CObject* d = node(audio, "audio:modProcessSwitch", name, kSwitchAttributes);
        alloc(d, 0, "index");
        alloc(d, 1, "count");
        remap(d, "index", "/Lp");
        CObject* iir =
            node(d, "audio:modFilterIIR", "mod1", {{"gen-array", hbfArray}, {"xfade-length", "0.015"}});
        alloc(iir, 0, "index");
        remap(iir, "index", ("/" + set + " index").c_str());
        EXPECT_EQ(finish(iir), "");
        CObject* fir = node(d, "audio:modFilterFIR", "mod2",
                            {{"gen-array", "shared::audio.fltarray.firlp"},
                             {"is-smooth-update", "true"},
                             {"xfade-length", "0.015"}});
        const char* keys[] = {"count", "index", "latency", "fixsr", "length", "freq", "power"};
        for (int32_t k = 0; k < 7; ++k) alloc(fir, k, keys[k]);
        remap(fir, "latency", "/Fir latency");
        remap(fir, "fixsr", "/Fir fixsr");
        remap(fir, "power", "/Fir power");
        remap(fir, "length", ("/" + set + " length").c_str());
        remap(fir, "freq", ("/" + set + " freq").c_str());
        EXPECT_EQ(finish(fir), "");
        EXPECT_EQ(finish(d), "");
    }
    // A resampler definition bound to "Oversampling" and "Host oversampling".
    CObject* resamplerDef(const char* name, bool upsampler) {
        CObject* d =
            node(audio, "audio:modResampler", name, {{"is-upsampler", upsampler ? "true" : "false"}});
        alloc(d, 0, "mode");
        alloc(d, 1, "host-mode");
        remap(d, "mode", "/Oversampling");
        remap(d, "host-mode", "/Host oversampling");
        EXPECT_EQ(finish(d), "");
        return d;
    }

    // The process of a definition (group 0), named, created and kept for teardown.
    template <typename P> P* create(CObject* definition, const char* name, int32_t element = 0) {
        return ProcessOwner::create<P>(dynamic_cast<CAudioProcessDefBase*>(definition), name, 0, element);
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParam* oversampling = nullptr;
    CAudioParam* hostMode = nullptr;
    CAudioParam* lp = nullptr;
    CAudioParam* count = nullptr;
    CObject* audio = nullptr;
};

} // namespace tml::processtest
