// The editor on the host's user-interface thread, opened through the effect on the headless window
// system in a host window of the editor's rectangle, the effect resumed at 48 kHz with blocks of
// 512 samples: one idle call as a host at about 30 calls a second makes it (three blocks processed
// before each, not timed), with silence (nothing changes on the screen) and with a tone whose level
// moves (the meters and the spectrum move); and opening the editor, the first time in the process
// and later times. Times are the thread's CPU time, which a loaded machine disturbs least; each
// open also reports its wall time.
#include "Audio/VST/VstInterface.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

extern "C" tml::AEffect* VSTPluginMain(tml::VstHostCallback host);

namespace editoridlebench {

using namespace tml;

constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

intptr_t idleHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetSampleRate) return intptr_t(kRate);
    if (opcode == audioMasterGetBlockSize) return kBlock;
    return 0;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A resumed effect with the headless editor pump of this thread, and its buffers.
struct Session {
    AEffect* effect = nullptr;
    CHeadlessWindowSystem* system = nullptr;
    CHeadlessMessageLoop* loop = nullptr;
    NativeParentId host = 0;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
    int64_t phase = 0;

    static Session& instance() {
        static Session session;
        return session;
    }

    bool usable() const { return effect && system && loop && host; }

    bool open() { return dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host))) == 1; }
    void close() { dispatch(effect, effEditClose); }

    // Three blocks of a tone of that amplitude (0: silence), the clock moved on by 33 ms.
    void play(double amplitude) {
        for (int b = 0; b < 3; ++b) {
            // The level moves slowly, so that the meters do too.
            const double level = amplitude * (0.55 + 0.45 * std::sin(1e-5 * double(phase)));
            for (auto& channel : in)
                for (int32_t s = 0; s < kBlock; ++s)
                    channel[size_t(s)] = float(level * std::sin(0.05 * double(phase + s)));
            phase += kBlock;
            effect->processReplacing(effect, inPointers.data(), outPointers.data(), kBlock);
        }
        loop->advance(33);
    }

private:
    Session() {
        CEditorPump::attach(
            CEditorPump::Backend{[]() -> CMessageLoop* { return new CHeadlessMessageLoop(1000); },
                                 []() -> CNativeWindowSystem* { return new CHeadlessWindowSystem; }});
        system = dynamic_cast<CHeadlessWindowSystem*>(CNativeWindowSystem::installed());
        loop = dynamic_cast<CHeadlessMessageLoop*>(CMessageLoop::current());
        effect = VSTPluginMain(&idleHost);
        if (!effect || !system || !loop) return;
        dispatch(effect, effOpen);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(effect, effSetBlockSize, 0, kBlock);
        dispatch(effect, effMainsChanged, 0, 1);
        const int channels = std::max(effect->numInputs, effect->numOutputs);
        for (int c = 0; c < channels; ++c) {
            in.emplace_back(size_t(kBlock), 0.0f);
            out.emplace_back(size_t(kBlock), 0.0f);
        }
        for (int c = 0; c < effect->numInputs; ++c) inPointers.push_back(in[size_t(c)].data());
        for (int c = 0; c < effect->numOutputs; ++c) outPointers.push_back(out[size_t(c)].data());
        ERect* rect = nullptr;
        dispatch(effect, effEditGetRect, 0, 0, &rect);
        if (rect) host = system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top);
    }
};

void BM_UIEditorOpen(benchmark::State& state) {
    Session& session = Session::instance();
    if (!session.usable()) {
        state.SkipWithError("the effect or the headless window system is missing");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double firstCpu = -1.0, firstWall = 0.0, laterCpu = 0.0, laterWall = 0.0;
    int later = 0;
    for (auto _ : state) {
        const double cpu = threadSeconds();
        const Clock::time_point wall = Clock::now();
        const bool opened = session.open();
        const double cpuSeconds = threadSeconds() - cpu;
        const double wallSeconds = std::chrono::duration<double>(Clock::now() - wall).count();
        if (!opened) {
            state.SkipWithError("the editor does not open");
            return;
        }
        state.SetIterationTime(cpuSeconds);
        if (firstCpu < 0.0) {
            firstCpu = cpuSeconds;
            firstWall = wallSeconds;
        } else {
            laterCpu += cpuSeconds;
            laterWall += wallSeconds;
            ++later;
        }
        session.play(0.0);
        dispatch(session.effect, effEditIdle);
        session.close();
    }
    state.counters["first_cpu_ms"] = firstCpu * 1e3;
    state.counters["first_wall_ms"] = firstWall * 1e3;
    if (later > 0) {
        state.counters["later_cpu_ms"] = laterCpu / later * 1e3;
        state.counters["later_wall_ms"] = laterWall / later * 1e3;
    }
}
// Runs first: its first iteration is the first open of the process when the filter selects this
// file's benchmarks.
BENCHMARK(BM_UIEditorOpen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// state.range(0): 0 silence, 1 a moving tone.
void BM_UIEditorIdle(benchmark::State& state) {
    Session& session = Session::instance();
    if (!session.usable() || !session.open()) {
        state.SkipWithError("the editor does not open");
        return;
    }
    const double amplitude = state.range(0) ? 0.5 : 0.0;
    // The meters settle (or start moving) first.
    for (int i = 0; i < 200; ++i) {
        session.play(amplitude);
        dispatch(session.effect, effEditIdle);
    }
    const uint64_t blits = session.system->blitCount();
    const uint64_t pixels = session.system->copiedPixels();
    double total = 0.0;
    for (auto _ : state) {
        session.play(amplitude);
        const double cpu = threadSeconds();
        dispatch(session.effect, effEditIdle);
        const double seconds = threadSeconds() - cpu;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["blits_per_call"] =
        double(session.system->blitCount() - blits) / double(state.iterations());
    state.counters["pixels_per_call"] =
        double(session.system->copiedPixels() - pixels) / double(state.iterations());
    // At 30 calls a second, the share of one core.
    state.counters["core_pct_at_30Hz"] = 30.0 * 100.0 * total / double(state.iterations());
    session.close();
}
BENCHMARK(BM_UIEditorIdle)->Arg(0)->Arg(1)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

} // namespace editoridlebench
