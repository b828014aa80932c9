#pragma once
// Helpers of the container, stacked and multiband process tests: a test module ("test:scale") that
// multiplies every channel of its input port 0 by its "factor" (times element index + 1 with
// "per-element") and notes each process it makes, the node tag when the product's table lacks
// it, and a fixture with the shared definitions of "Containers.xml", a collector, a kernel context
// and the plug-in core's input and output ends.
#include "../ParamTestSupport.h"
#include "ProcessTestSupport.h"

#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/ProcessKernels.h"
#include "Core/CCoreClassTags.h"
#include "Core/CLogListener.h"
#include "Core/CResourceMap.h"

#include <memory>
#include <string>
#include <vector>

namespace tml::processtest {

// Each process a test definition made, in order: "<name> g<group> e<element>".
inline std::vector<std::string>& madeProcesses() {
    static std::vector<std::string> list;
    return list;
}

class ScaleDef;

class ScaleProcess : public CAudioProcessBase {
public:
    CErrorList* init() override;
    void update() override {
        if (!formatChanged) return;
        startOutputs(sampleRate);
        const CAudioProcessPort* port = findPort(0);
        for (int k = 0; port && k < port->channelCount; ++k) {
            const CAudioPortChannel& entry = port->channels[k];
            addOutputChannel(entry.channel(), entry.block.group, entry.block.latency);
        }
    }
    void process() override {
        while (beginBlock()) {
            ++blocks;
            const CAudioProcessPort* port = findPort(0);
            for (int k = 0; port && k < port->channelCount; ++k) {
                const KOLMAHandle out = context->acquireSlot(blockSamples * int32_t(sizeof(double)));
                emitKernel(context, KOLMA_mulc, blockSamples, factor, {out, port->channelBlocks[k]->handle});
                appendOutputBlock(port->channels[k].channel(), out, blockSamples);
            }
            time += blockSamples * samplePeriod;
            if (endBlock()) break;
        }
    }

    double factor = 1.0;
    int blocks = 0;
};

class ScaleDef : public CAudioProcessDefBase {
public:
    CErrorList* init() override {
        TML_CHECK(CAudioProcessDefBase::init());
        const CString& text = getAttrString(CString("factor"));
        factor = text.isEmpty() ? 1.0 : getAttrReal(CString("factor"));
        perElement = getAttrBool(CString("per-element"));
        return nullptr;
    }
    CAudioProcessBase* newProcess() const override { return new ScaleProcess(); }

    double factor = 1.0;
    bool perElement = false;
};

inline CErrorList* ScaleProcess::init() {
    const auto* scaleDef = dynamic_cast<const ScaleDef*>(definition);
    factor = scaleDef ? scaleDef->factor * (scaleDef->perElement ? elementIndex + 1 : 1) : 1.0;
    madeProcesses().push_back(audiotest::utf8(name ? *name : CString()) + " g" + std::to_string(groupIndex) +
                              " e" + std::to_string(elementIndex));
    return nullptr;
}

// The test rows: "test:scale", and "audio:modNode" as a scale definition unless the product
// registers the node itself.
inline std::vector<CClassTagEntry> containerTestRows() {
    std::vector<CClassTagEntry> rows{classRow<ScaleDef>("test:scale")};
    bool hasNode = false;
    for (const CClassTagEntry* row = CAudioClassTags::rows(); !CClassTagTable::isEndRow(*row); ++row)
        if (std::string(row->tag) == "audio:modNode") hasNode = true;
    if (!hasNode) rows.push_back(classRow<ScaleDef>("audio:modNode"));
    rows.push_back(CClassTagTable::kEndRow);
    return rows;
}

// Fails the test on every diagnostic line that does not hold one of the expected parts; keeps the
// lines.
class StrictLog : public CLogListener {
public:
    explicit StrictLog(std::vector<std::string> expected = {}) : m_expected(std::move(expected)) {
        setLogListener(this);
    }
    ~StrictLog() override { setLogListener(nullptr); }
    StrictLog(const StrictLog&) = delete;
    StrictLog& operator=(const StrictLog&) = delete;
    void onLogLine(const CString& line) override {
        const std::string text = audiotest::utf8(line);
        lines.push_back(text);
        for (const std::string& part : m_expected)
            if (text.find(part) != std::string::npos) return;
        ADD_FAILURE() << "unexpected diagnostic: " << text;
    }
    std::vector<std::string> lines;

private:
    std::vector<std::string> m_expected;
};

// The shared definitions of "Containers.xml" under "defs", an instance tree with its collector, a
// kernel context and the environment; processes made here are disconnected and deleted first at
// the end (every one disconnected before any is deleted), the host input and the recorder last.
class ContainerTestBase : public audiotest::ParamTestBase {
protected:
    void SetUp() override {
        madeProcesses().clear();
        CResourceMap::fillFromLinkedTable();
        m_rows = containerTestRows();
        setUpTrees({CAudioClassTags::rows(), CCoreClassTags::rows(), m_rows.data()});
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(audiotest::takeMessage(object->init()), "");
        env->isActive = true; // queued changes are not merged
        ASSERT_EQ(audiotest::takeMessage(shared->loadDescription(CString("Test/Audio/Containers.xml"), true)),
                  "");
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = collector;
    }
    void TearDown() override {
        for (CAudioProcessBase* process : ends) process->disconnect();
        for (CAudioProcessBase* process : processes) process->disconnect();
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) delete *it;
        processes.clear();
        for (auto it = ends.rbegin(); it != ends.rend(); ++it) delete *it;
        ends.clear();
        EXPECT_EQ(context->slotsInUse(), 0) << "slots left held after teardown";
        audiotest::ParamTestBase::TearDown();
    }

    CAudioProcessDefBase* def(const char* path) const {
        auto* object = dynamic_cast<CAudioProcessDefBase*>(
            shared->findObject(CString(("defs." + std::string(path)).c_str())));
        EXPECT_NE(object, nullptr) << path;
        return object;
    }
    // Creates the process of a definition as the plug-in core does, under a name; the error text
    // (empty on success).
    template <typename P = CAudioProcessBase>
    P* create(const char* path, const char* processName, std::string* error = nullptr) {
        names.emplace_back(std::make_unique<CString>(processName));
        CAudioProcessBase* process = nullptr;
        const std::string message = audiotest::takeMessage(def(path)->createProcess(
            &process, names.back().get(), &processEnv, 0.0, 0, 0, false, false, false));
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "");
        if (process) processes.push_back(process);
        return dynamic_cast<P*>(process);
    }
    // The plug-in core's ends around a process: the host input (channels of the groups given) feeds
    // its port 0, a recorder reads its output.
    void surround(CAudioProcessBase* process, std::vector<int32_t> groups = {0}) {
        host = makeEnd<HostInput>();
        recorder = makeEnd<Recorder>();
        host->addLink(process, 0, 0);
        process->addLink(recorder, 0, 0);
        host->open(int(groups.size()), 44100.0, 0, groups);
    }
    // Pushes n samples of a constant per channel and runs the process and the recorder.
    void run(CAudioProcessBase* process, int32_t n, std::vector<double> values = {1.0}) {
        std::vector<Signal> signals;
        for (double v : values) signals.emplace_back(size_t(n), v);
        host->push(signals, 0, n);
        process->process();
        recorder->process();
    }
    // A change of a parameter at a time, delivered at the start of the next host block.
    void change(CAudioParam* param, int32_t group, std::vector<double> values, double seconds) {
        audiotest::RealChange record(param, group, 0, std::move(values));
        collector->queueTimedChange(param, record.change, false, seconds);
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    std::vector<CAudioProcessBase*> processes;
    std::vector<std::unique_ptr<CString>> names;
    HostInput* host = nullptr;
    Recorder* recorder = nullptr;

private:
    template <typename P> P* makeEnd() {
        P* process = new P();
        process->context = context.get();
        process->environment = &processEnv;
        process->makePort(0);
        ends.push_back(process);
        return process;
    }

    std::vector<CClassTagEntry> m_rows;
    std::vector<CAudioProcessBase*> ends;
};

} // namespace tml::processtest
