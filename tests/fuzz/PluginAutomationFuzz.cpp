// libFuzzer target: a host session on the shipped effect, made through its entry point as a host
// makes it: in-range parameter changes, blocks of a sine of up to the declared block size in either
// precision, program changes, and suspends with a new sample rate (the byte form is in
// AutomationOps.h). Every session starts with a fresh effect at 48 kHz. Any output sample that is
// not a finite number stops the run.
#include "Audio/VST/VstInterface.h"
#include "AutomationOps.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" tml::AEffect* VSTPluginMain(tml::VstHostCallback host);

using namespace tml;

namespace {

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterIOChanged:
        return 1;
    default:
        return 0;
    }
}

// Settings and stores of the effect in a fresh folder under /tmp, once per run.
void prepareFolders() {
    static const bool prepared = [] {
        std::string folder = "/tmp/orlan-automation-fuzz-XXXXXX";
        require(::mkdtemp(folder.data()) != nullptr);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", folder.c_str(), 1);
        return true;
    }();
    (void)prepared;
}

intptr_t dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, nullptr, opt);
}

void resume(AEffect* effect, double rate) {
    dispatch(effect, effSetSampleRate, 0, 0, float(rate));
    dispatch(effect, effSetBlockSize, 0, automationops::kBlockSize);
    dispatch(effect, effMainsChanged, 0, 1);
}

// Buffers of every declared channel, the input a sine of one amplitude and frequency.
struct Session {
    explicit Session(AEffect* effect)
        : inputs(size_t(effect->numInputs), std::vector<double>(automationops::kBlockSize)),
          outputs(size_t(effect->numOutputs), std::vector<double>(automationops::kBlockSize)),
          floatInputs(size_t(effect->numInputs), std::vector<float>(automationops::kBlockSize)),
          floatOutputs(size_t(effect->numOutputs), std::vector<float>(automationops::kBlockSize)) {}

    void block(AEffect* effect, int32_t n, double amplitude, double frequency, bool isDouble) {
        for (int32_t i = 0; i < n; ++i) {
            phase += 2.0 * M_PI * frequency / rate;
            const double x = amplitude * std::sin(phase);
            for (size_t c = 0; c < inputs.size(); ++c) {
                inputs[c][size_t(i)] = x;
                floatInputs[c][size_t(i)] = float(x);
            }
        }
        if (isDouble) {
            std::vector<double*> in, out;
            for (auto& channel : inputs) in.push_back(channel.data());
            for (auto& channel : outputs) out.push_back(channel.data());
            effect->processDoubleReplacing(effect, in.data(), out.data(), n);
            for (const auto& channel : outputs)
                for (int32_t i = 0; i < n; ++i) require(std::isfinite(channel[size_t(i)]));
        } else {
            std::vector<float*> in, out;
            for (auto& channel : floatInputs) in.push_back(channel.data());
            for (auto& channel : floatOutputs) out.push_back(channel.data());
            effect->processReplacing(effect, in.data(), out.data(), n);
            for (const auto& channel : floatOutputs)
                for (int32_t i = 0; i < n; ++i) require(std::isfinite(channel[size_t(i)]));
        }
    }

    std::vector<std::vector<double>> inputs, outputs;
    std::vector<std::vector<float>> floatInputs, floatOutputs;
    double rate = 48000.0;
    double phase = 0.0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    prepareFolders();
    AEffect* effect = VSTPluginMain(&hostCallback);
    require(effect != nullptr);
    dispatch(effect, effOpen);
    dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
    resume(effect, 48000.0);
    Session session(effect);
    const int32_t params = effect->numParams, programs = effect->numPrograms;
    size_t at = 0;
    // Whether the operation's arguments are all there.
    auto take = [&](size_t count) { return size - at >= count; };
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op & 3) {
        case automationops::kParameter:
            if (!take(3) || params <= 0) break;
            effect->setParameter(effect, data[at] % params,
                                 float((data[at + 1] | data[at + 2] << 8) / 65535.0));
            at += 3;
            continue;
        case automationops::kBlock: {
            if (!take(4)) break;
            const int32_t n = 1 + (data[at] | data[at + 1] << 8) % automationops::kBlockSize;
            session.block(effect, n, data[at + 2] / 64.0, 10.0 * (1 + data[at + 3]),
                          (op & automationops::kDouble) != 0);
            at += 4;
            continue;
        }
        case automationops::kProgram:
            if (!take(1) || programs <= 0) break;
            dispatch(effect, effSetProgram, 0, data[at] % programs);
            at += 1;
            continue;
        case automationops::kSuspend:
            if (!take(1)) break;
            dispatch(effect, effMainsChanged, 0, 0);
            session.rate = automationops::kRates[data[at] % 4];
            resume(effect, session.rate);
            at += 1;
            continue;
        }
        break;
    }
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effClose);
    return 0;
}
