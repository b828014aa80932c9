#pragma once
// Helpers of the process graph tests: a kernel context with the environment record, the plug-in
// core's part (a producer whose blocks are the host's input), and small processes: a recorder that
// reads its input channels, a relay that hands its input on by reference, and a delaying relay that
// adds latency.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CModUtilDelay.h"
#include "Core/FileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tml::processtest {

using Signal = std::vector<double>;

// The plug-in core's side: opens its outputs in a format and appends host blocks to them.
class HostInput : public CAudioProcessBase {
public:
    // Declares channels 0 to count - 1 (group 0, or the groups given) at a latency.
    void open(int count, double rate = 44100.0, int32_t latency = 0, std::vector<int32_t> groups = {}) {
        startOutputs(rate);
        for (int c = 0; c < count; ++c) addOutputChannel(c, groups.empty() ? 0 : groups[c], latency);
    }
    // Appends one block of n samples per declared channel, taken from the signals at offset; returns
    // the handles appended.
    std::vector<KOLMAHandle> push(const std::vector<Signal>& signals, size_t offset, int32_t n) {
        std::vector<KOLMAHandle> handles;
        for (int c = 0; c < outputChannelCount; ++c) {
            const KOLMAHandle h = context->acquireSlot(n * int32_t(sizeof(double)));
            double* samples = context->slotSamples(h);
            for (int32_t i = 0; i < n; ++i) samples[i] = signals[c][offset + i];
            handles.push_back(h);
            appendOutputBlock(outputChannels[c].address, h, n);
        }
        time += n / outputSampleRate;
        return handles;
    }
};

// Reads every channel of input port 0 block by block: the samples, the block lengths and the slots.
class Recorder : public CAudioProcessBase {
public:
    void process() override {
        while (beginBlock()) {
            blocks.push_back(blockSamples);
            const CAudioProcessPort* port = findPort(0);
            if (port) {
                if (int(channels.size()) < port->channelCount) channels.resize(port->channelCount);
                for (int k = 0; k < port->channelCount; ++k) {
                    const CAudioBlock* block = port->channelBlocks[k];
                    slots.push_back(kolmaSlotOf(block->handle));
                    const double* samples = context->slotSamples(block->handle);
                    for (int32_t i = 0; i < blockSamples; ++i)
                        channels[k].push_back(samples ? samples[i] : -999.0);
                }
            }
            time += blockSamples * samplePeriod;
            if (endBlock()) break;
        }
    }
    void update() override {
        ++updates;
        if (onUpdate) onUpdate();
    }

    std::vector<Signal> channels;
    std::vector<int32_t> blocks;
    std::vector<int32_t> slots;
    int updates = 0;
    std::function<void()> onUpdate;
};

// Hands every channel of input port 0 on unchanged, by reference, declaring it with its latency plus
// an extra latency; with a delay, runs each channel through a delay line of that many samples into a
// new block instead.
class Relay : public CAudioProcessBase {
public:
    explicit Relay(int32_t extraLatency = 0, bool delays = false) : m_extra(extraLatency), m_delays(delays) {}
    ~Relay() override {
        for (CModUtilDelay* delay : m_lines) delete delay;
    }
    void update() override {
        if (!formatChanged) return;
        startOutputs(sampleRate);
        const CAudioProcessPort* port = findPort(0);
        for (int k = 0; port && k < port->channelCount; ++k) {
            const CAudioPortChannel& entry = port->channels[k];
            addOutputChannel(entry.channel(), entry.block.group, entry.block.latency + m_extra);
            if (m_delays && int(m_lines.size()) <= k) {
                m_lines.push_back(new CModUtilDelay(context, 1024, 512, 0.0, false, false));
                m_lines.back()->setDelay(m_extra, 0.5);
            }
        }
    }
    void process() override {
        while (beginBlock()) {
            const CAudioProcessPort* port = findPort(0);
            for (int k = 0; port && k < port->channelCount; ++k) {
                const CAudioBlock* block = port->channelBlocks[k];
                KOLMAHandle out = block->handle;
                if (m_delays) {
                    out = context->acquireSlot(blockSamples * int32_t(sizeof(double)));
                    m_lines[k]->process(block->handle, out, blockSamples);
                } else {
                    context->retainSlot(out);
                }
                appendOutputBlock(port->channels[k].channel(), out, blockSamples);
            }
            time += blockSamples * samplePeriod;
            if (endBlock()) break;
        }
    }

private:
    int32_t m_extra;
    bool m_delays;
    std::vector<CModUtilDelay*> m_lines;
};

struct ContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};

// The processes of one test on its kernel context and process environment, made in code (make) or
// by a definition (create), kept until destroyAll disconnects them and deletes them, the last made
// first.
class ProcessOwner {
protected:
    // A process made in code with the arguments, on the context and the environment (and madeAudioEnv
    // when set), with its port 0.
    template <typename P, typename... Args> P* make(Args&&... args) {
        P* process = new P(std::forward<Args>(args)...);
        process->context = context.get();
        process->environment = &processEnv;
        if (madeAudioEnv) process->audioEnv = madeAudioEnv;
        process->makePort(0);
        processes.push_back(process);
        return process;
    }
    // The process a definition creates for a group and an element, under a name kept with it.
    template <typename P>
    P* create(CAudioProcessDefBase* definition, const char* name, int32_t group = 0, int32_t element = 0) {
        names.emplace_back(std::make_unique<CString>(name));
        CAudioProcessBase* slot = nullptr;
        EXPECT_EQ(filetest::takeMessage(definition->createProcess(&slot, names.back().get(), &processEnv, 0.0,
                                                                  group, element, false, false, false)),
                  "");
        processes.push_back(slot);
        return dynamic_cast<P*>(slot);
    }
    void destroyAll() {
        for (CAudioProcessBase* process : processes) process->disconnect();
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) delete *it;
        processes.clear();
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    // The audio environment make gives its processes, when set.
    CAudioEnv* madeAudioEnv = nullptr;
    std::vector<CAudioProcessBase*> processes;
    std::vector<std::unique_ptr<CString>> names;
};

// A kernel context, the environment record, and the processes of one test, deleted after disconnect
// at the end; every slot must be back then.
class GraphTest : public ::testing::Test, public ProcessOwner {
protected:
    void SetUp() override { env.kernelContext = context.get(); }
    void TearDown() override {
        destroyAll();
        EXPECT_EQ(context->slotsInUse(), 0) << "slots left held after teardown";
    }

    // The core's loop: the signals in sub-blocks of the given sizes (cycled; at most 512), each
    // appended to the host input and followed by run().
    void play(HostInput* host, const std::vector<Signal>& signals, std::vector<int32_t> sizes,
              const std::function<void()>& run) {
        const size_t total = signals[0].size();
        size_t at = 0;
        for (size_t i = 0; at < total; ++i) {
            const int32_t n = int32_t(std::min<size_t>(sizes[i % sizes.size()], total - at));
            host->push(signals, at, n);
            run();
            at += size_t(n);
        }
    }

    CAudioProcessEnv& env = processEnv;
};

} // namespace tml::processtest
