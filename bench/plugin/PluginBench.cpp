// The whole plug-in as a host runs it: the product's embedded description and presets, made through
// VSTPluginMain in this process, 48 kHz, a stereo arrangement, a threshold of -15 dB, a ratio of
// 1.75:1, 10 ms attack and 250 ms release in every channel group.
//
//   BM_Plugin_process/MODE/BLOCK       synthesised program material through the graph; MODE 0 plain,
//                                      1 4x oversampling, 2 vintage, 3 both; items_per_second are
//                                      samples per channel and second (realtime factor = that / 48000)
//   BM_Plugin_programChange            a program change every 8 blocks of 256 samples; the time is
//                                      the longest block after a change (manual time), worst_ms the
//                                      longest of all, first_cpu_ms and again_cpu_ms the longest in
//                                      thread CPU time after the first use of each setting and after
//                                      the later uses, first_faults the most page faults of a block
//                                      after a first use, budget_ms the block's length, heap_calls the
//                                      audio thread's unavoidable calls of the C heap meanwhile; the
//                                      changes come from a control thread, as a host's editor or
//                                      automation makes them
//   BM_Plugin_oversamplingSwitch       the same for switches through 1x, 2x, 4x and 8x, in minimum
//                                      then linear phase
//   BM_Plugin_vintageSwitch            the same for the vintage path switched on and off
//   BM_Plugin_audioThreadHostCalls/BLOCK/RESUMER  automation, program changes and requests for
//                                      texts and names a host makes on its audio thread between
//                                      blocks paced in real time, while its user-interface thread
//                                      changes programs and chunks every 2 ms: the longest call
//                                      between blocks (the time), the calls over 1 ms and the audio
//                                      thread's C heap calls; RESUMER 0: the user-interface thread
//                                      made and resumed the effect, 1: the audio thread resumed it
//   BM_Plugin_startUp                  a fresh process of this program per iteration: the library's
//                                      start-up in the first VSTPluginMain (the time), then effOpen,
//                                      the first resume and a second instance, with the resident
//                                      memory each step added
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstEffect.h"
#include "Audio/VST/VstInterface.h"
#include "Audio/VST/VstTypes.h"
#include "HeapCallCount.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

extern "C" tml::AEffect* VSTPluginMain(tml::VstHostCallback host);

namespace {

using namespace tml;

constexpr double kRate = 48000.0;
constexpr int kMaxChannels = 8;
int32_t g_blockSize = 256;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return intptr_t(kRate);
    case audioMasterGetBlockSize:
        return g_blockSize;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    case audioMasterGetProductString:
    case audioMasterGetVendorString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), "Bench");
        return 1;
    default:
        return 0;
    }
}

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

int32_t paramIndex(AEffect* e, const char* name) {
    for (int32_t i = 0; i < e->numParams; ++i) {
        char text[256] = {};
        dispatch(e, effGetParamName, i, 0, text);
        if (std::strcmp(text, name) == 0) return i;
    }
    return -1;
}

double displayed(AEffect* e, int32_t index, float norm) {
    char text[256] = {};
    e->setParameter(e, index, norm);
    dispatch(e, effGetParamDisplay, index, 0, text);
    return std::atof(text);
}

// Sets a parameter to the normalised value whose display is closest to the target (the display
// rises or falls monotonically with the value).
void setDisplayed(AEffect* e, const char* name, double target) {
    const int32_t index = paramIndex(e, name);
    if (index < 0) return;
    const bool rising = displayed(e, index, 1.0f) > displayed(e, index, 0.0f);
    double lo = 0.0, hi = 1.0;
    for (int k = 0; k < 30; ++k) {
        const double mid = 0.5 * (lo + hi);
        if ((displayed(e, index, float(mid)) < target) == rising)
            lo = mid;
        else
            hi = mid;
    }
    e->setParameter(e, index, float(0.5 * (lo + hi)));
}

void setStereo(AEffect* e) {
    VstSpeakerArrangement in{};
    in.type = kSpeakerArrStereo;
    in.numChannels = 2;
    in.speakers[0].type = kSpeakerL;
    in.speakers[1].type = kSpeakerR;
    VstSpeakerArrangement out = in;
    dispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out);
}

// Program material: a kick and a snare-like burst over a bass tone and a chord with a little noise,
// different in left and right; 16 s, looped.
struct Material {
    std::vector<float> channel[2];
    Material() {
        const int n = int(16 * kRate);
        uint32_t seed = 1;
        for (auto& c : channel) c.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const double t = i / kRate;
            const double beat = std::fmod(t, 0.5), bar = std::fmod(t, 2.0);
            const double kick =
                std::exp(-beat * 18) * std::sin(2 * M_PI * (50 + 80 * std::exp(-beat * 30)) * beat);
            seed = seed * 1664525u + 1013904223u;
            const double noise = double(int32_t(seed)) / 2147483648.0;
            const double snareAt = std::fmod(bar + 1.5, 1.0);
            const double snare = std::exp(-snareAt * 25) * noise;
            const double bass =
                0.3 * std::sin(2 * M_PI * 55 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.25 * t));
            const double chord = 0.08 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) +
                                         std::sin(2 * M_PI * 329.6 * t));
            channel[0][size_t(i)] = float(0.7 * kick + 0.4 * snare + bass + chord + 0.01 * noise);
            channel[1][size_t(i)] = float(0.7 * kick + 0.3 * snare + 0.9 * bass + 1.1 * chord - 0.01 * noise);
        }
    }
    static const Material& get() {
        static const Material material;
        return material;
    }
};

// One effect, running: stereo, the settings of the file's header, the mode's switches.
struct RunningEffect {
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
    size_t position = 0;

    // resume: whether the effect is resumed here; a host that resumes it on its audio thread does
    // that itself (resume).
    RunningEffect(int mode, int32_t blockSize, bool resumeHere = true) {
        g_blockSize = blockSize;
        effect = VSTPluginMain(&hostCallback);
        if (!effect) return;
        dispatch(effect, effOpen);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(effect, effSetBlockSize, 0, blockSize);
        setStereo(effect);
        for (int g = 1; g <= 4; ++g) {
            const std::string n = std::to_string(g);
            setDisplayed(effect, (n + "Thresh").c_str(), -15.0);
            setDisplayed(effect, (n + "Ratio").c_str(), 1.75);
            setDisplayed(effect, (n + "Attack").c_str(), 10.0);
            setDisplayed(effect, (n + "Releas").c_str(), 250.0);
            if (mode & 2) effect->setParameter(effect, paramIndex(effect, (n + "Vintag").c_str()), 1.0f);
        }
        if (mode & 1) effect->setParameter(effect, paramIndex(effect, "Oversmp"), 0.75f);
        if (resumeHere) resume();
        for (int c = 0; c < kMaxChannels; ++c) {
            in.emplace_back(size_t(blockSize), 0.0f);
            out.emplace_back(size_t(blockSize), 0.0f);
            inPointers.push_back(in.back().data());
            outPointers.push_back(out.back().data());
        }
    }
    ~RunningEffect() {
        if (!effect) return;
        dispatch(effect, effStopProcess);
        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effClose);
    }
    void resume() {
        dispatch(effect, effMainsChanged, 0, 1);
        dispatch(effect, effStartProcess);
    }
    void process(int32_t n) {
        const Material& m = Material::get();
        const size_t length = m.channel[0].size();
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                in[size_t(c)][size_t(i)] = m.channel[c][(position + size_t(i)) % length];
        position = (position + size_t(n)) % length;
        effect->processReplacing(effect, inPointers.data(), outPointers.data(), n);
    }
};

void BM_Plugin_process(benchmark::State& state) {
    const int mode = int(state.range(0));
    const auto block = int32_t(state.range(1));
    RunningEffect run(mode, block);
    if (!run.effect) {
        state.SkipWithError("no effect");
        return;
    }
    // A second of warm-up: the first parameter changes cross-fade.
    for (int i = 0; i < int(kRate) / block; ++i) run.process(block);
    for (auto _ : state) run.process(block);
    state.SetItemsProcessed(state.iterations() * block);
    static const char* const kModes[] = {"plain", "4x", "vintage", "4x+vintage"};
    state.SetLabel(kModes[mode & 3]);
}
BENCHMARK(BM_Plugin_process)->ArgsProduct({{0, 1, 2, 3}, {64, 256, 1024}});

// The calling thread's CPU time in seconds: a block's own cost, whatever else runs on the machine.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The calling thread's page faults so far.
long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Runs a change every 8 blocks of 256 samples after a second of warm-up, and reports the longest
// block after each change (manual time), the longest of all, the longest in thread CPU time after
// the first cycle of changes (each setting's first use, what it sets up made for the first time)
// and after the later ones, the most page faults of a block in the first cycle, the budget, and the
// calls of the C heap that the audio thread could not avoid during the changes (the effect's
// counter). Each change is made on a thread of its own, finished before the next block.
template <typename Change>
void runChanges(benchmark::State& state, RunningEffect& run, int cycle, Change&& change) {
    constexpr int32_t kBlock = 256;
    for (int i = 0; i < int(kRate) / kBlock; ++i) run.process(kBlock);
    const std::atomic<int64_t>& heapCalls =
        static_cast<CAudioWrapperVST*>(run.effect->object)->processEnv()->counters.heapCalls;
    const int64_t heapCallsBefore = heapCalls.load();
    int k = 0;
    double worst = 0.0, firstCpu = 0.0, againCpu = 0.0;
    long firstFaults = 0;
    for (auto _ : state) {
        std::thread control(change, k++);
        control.join();
        double longest = 0.0, longestCpu = 0.0;
        for (int b = 0; b < 8; ++b) {
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = threadSeconds();
            const long startFaults = threadPageFaults();
            run.process(kBlock);
            if (k <= cycle) firstFaults = std::max(firstFaults, threadPageFaults() - startFaults);
            longestCpu = std::max(longestCpu, threadSeconds() - startCpu);
            longest = std::max(
                longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        double& cpu = k <= cycle ? firstCpu : againCpu;
        cpu = std::max(cpu, longestCpu);
        worst = std::max(worst, longest);
        state.SetIterationTime(longest);
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["first_cpu_ms"] = firstCpu * 1e3;
    state.counters["again_cpu_ms"] = againCpu * 1e3;
    state.counters["first_faults"] = double(firstFaults);
    state.counters["budget_ms"] = kBlock / kRate * 1e3;
    state.counters["heap_calls"] = double(heapCalls.load() - heapCallsBefore);
}

void BM_Plugin_programChange(benchmark::State& state) {
    RunningEffect run(0, 256);
    if (!run.effect || run.effect->numPrograms < 2) {
        state.SkipWithError("no effect with programs");
        return;
    }
    const int32_t programs = run.effect->numPrograms;
    runChanges(state, run, programs,
               [&](int k) { dispatch(run.effect, effSetProgram, 0, (k + 1) % programs); });
}
BENCHMARK(BM_Plugin_programChange)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// Switches of the oversampling through 1x, 2x, 4x and 8x, in minimum phase, then in linear phase
// (the global setting that the host does not see).
void BM_Plugin_oversamplingSwitch(benchmark::State& state) {
    RunningEffect run(0, 256);
    auto* wrapper = run.effect ? static_cast<CAudioWrapperVST*>(run.effect->object) : nullptr;
    CAudioParam* linearPhase =
        wrapper ? wrapper->paramCollector()->getParam(CString("plugin.modMain.lp-oversampling-enable"))
                : nullptr;
    const int32_t oversampling = run.effect ? paramIndex(run.effect, "Oversmp") : -1;
    if (!linearPhase || oversampling < 0) {
        state.SkipWithError("no oversampling");
        return;
    }
    runChanges(state, run, 8, [&](int k) {
        if (k % 4 == 0) wrapper->setHostParam(linearPhase, double((k / 4) % 2), false, 0.0);
        run.effect->setParameter(run.effect, oversampling, 0.25f * float(1 + k % 4));
    });
    // The phase is the user's setting, which the benchmarks after this one would find.
    wrapper->setHostParam(linearPhase, 0.0, false, 0.0);
}
BENCHMARK(BM_Plugin_oversamplingSwitch)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// The vintage path of channel group 0 switched on and off.
void BM_Plugin_vintageSwitch(benchmark::State& state) {
    RunningEffect run(0, 256);
    const int32_t vintage = run.effect ? paramIndex(run.effect, "1Vintag") : -1;
    if (vintage < 0) {
        state.SkipWithError("no vintage switch");
        return;
    }
    runChanges(state, run, 2,
               [&](int k) { run.effect->setParameter(run.effect, vintage, float((k + 1) % 2)); });
}
BENCHMARK(BM_Plugin_vintageSwitch)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// What a host does on its audio thread: blocks paced in real time and, between every two of them,
// the threshold, ratio, attack and release of channel group 1 set along a sweep (the oversampling
// too every 50th time, a program every 200th), each read back, with its display and label, and
// effCanBeAutomated asked for each, and the current program's name and another's; meanwhile the
// host's user-interface thread, which made the effect (and resumed it, with the second argument 0),
// chooses a program, or takes and restores the bank's or the program's chunk, every 2 ms. With the
// second argument 1 the audio thread resumes the effect before its first block, as some hosts do. The time is
// the longest of the calls between blocks; calls_over_1ms counts those longer than a millisecond, heap_calls
// the C heap calls of the audio thread in the blocks and the calls, longest_block_ms the longest block
// against budget_ms.
void BM_Plugin_audioThreadHostCalls(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr double kSeconds = 8.0;
    const auto block = int32_t(state.range(0));
    const bool resumedOnAudioThread = state.range(1) != 0;
    RunningEffect run(0, block, !resumedOnAudioThread);
    AEffect* e = run.effect;
    const int32_t params[] = {e ? paramIndex(e, "1Thresh") : -1, e ? paramIndex(e, "1Ratio") : -1,
                              e ? paramIndex(e, "1Attack") : -1, e ? paramIndex(e, "1Releas") : -1};
    const int32_t oversampling = e ? paramIndex(e, "Oversmp") : -1;
    if (!e || oversampling < 0 || *std::min_element(std::begin(params), std::end(params)) < 0) {
        state.SkipWithError("no effect with the automated parameters");
        return;
    }
    // A second of blocks before the paced ones.
    const auto warmUp = [&] {
        if (resumedOnAudioThread) run.resume();
        for (int i = 0; i < int(kRate) / block; ++i) run.process(block);
    };
    if (!resumedOnAudioThread) warmUp();

    double longestCall = 0.0, longestBlock = 0.0;
    int64_t calls = 0, callsOverMs = 0, heapCalls = 0, userChanges = 0;
    // Times a call of the host's between blocks, counting its heap calls.
    auto timed = [&](auto&& call) {
        test::HeapCallCount count;
        const auto start = Clock::now();
        call();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        heapCalls += count.calls();
        longestCall = std::max(longestCall, seconds);
        callsOverMs += seconds > 1e-3 ? 1 : 0;
        ++calls;
    };
    char text[kVstMaxProgNameLen + 1];
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread user([&] {
            for (int64_t k = 0; !stop.load(); ++k) {
                if (k % 3 == 0) {
                    dispatch(e, effSetProgram, 0, int32_t(k / 3 % e->numPrograms));
                } else {
                    const int32_t preset = k % 3 == 2 ? 1 : 0;
                    void* data = nullptr;
                    const intptr_t size = dispatch(e, effGetChunk, preset, 0, &data);
                    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data),
                                                     static_cast<uint8_t*>(data) +
                                                         (data && size > 0 ? size : 0));
                    if (!chunk.empty())
                        dispatch(e, effSetChunk, preset, intptr_t(chunk.size()),
                                 const_cast<uint8_t*>(chunk.data()));
                }
                userChanges = k + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // The host's audio thread.
        std::thread audio([&] {
            if (resumedOnAudioThread) warmUp();
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const int64_t blocks = int64_t(kSeconds * kRate) / block;
            const auto period = int64_t(1e9 * block / kRate);
            for (int64_t b = 0; b < blocks; ++b) {
                {
                    test::HeapCallCount count;
                    const auto start = Clock::now();
                    run.process(block);
                    longestBlock =
                        std::max(longestBlock, std::chrono::duration<double>(Clock::now() - start).count());
                    heapCalls += count.calls();
                }
                const float sweep = float(0.5 + 0.45 * std::sin(double(b) * 0.01));
                for (int32_t p : params) {
                    timed([&] { e->setParameter(e, p, sweep); });
                    timed([&] { benchmark::DoNotOptimize(e->getParameter(e, p)); });
                    timed([&] { dispatch(e, effGetParamDisplay, p, 0, text); });
                    timed([&] { dispatch(e, effGetParamLabel, p, 0, text); });
                    timed([&] { benchmark::DoNotOptimize(dispatch(e, effCanBeAutomated, p)); });
                }
                if (b % 50 == 0)
                    timed([&] { e->setParameter(e, oversampling, 0.25f * float(1 + b / 50 % 4)); });
                if (b % 200 == 100)
                    timed([&] { dispatch(e, effSetProgram, 0, int32_t(b / 200 % e->numPrograms)); });
                timed([&] { dispatch(e, effGetProgramName, 0, 0, text); });
                timed([&] { dispatch(e, effGetProgramNameIndexed, int32_t(b % e->numPrograms), 0, text); });
                deadline.tv_nsec += period;
                while (deadline.tv_nsec >= 1000000000) deadline.tv_nsec -= 1000000000, ++deadline.tv_sec;
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            }
        });
        audio.join();
        stop.store(true);
        user.join();
        state.SetIterationTime(longestCall);
    }
    state.counters["longest_call_ms"] = longestCall * 1e3;
    state.counters["calls_over_1ms"] = double(callsOverMs);
    state.counters["calls"] = double(calls);
    state.counters["heap_calls"] = double(heapCalls);
    state.counters["longest_block_ms"] = longestBlock * 1e3;
    state.counters["budget_ms"] = block / kRate * 1e3;
    state.counters["user_changes"] = double(userChanges);
}
BENCHMARK(BM_Plugin_audioThreadHostCalls)
    ->ArgsProduct({{64, 256}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The figures of BM_Plugin_startUp, measured in a fresh process: seconds and kB of the first
// VSTPluginMain, effOpen, the first resume, and a second instance made and resumed.
struct StartUpFigures {
    double seconds[4] = {};
    double kb[4] = {};
};

StartUpFigures measureStartUp() {
    using Clock = std::chrono::steady_clock;
    StartUpFigures f;
    int step = 0;
    long kb = 0;
    Clock::time_point t;
    auto begin = [&] { kb = residentKb(), t = Clock::now(); };
    auto end = [&] {
        f.seconds[step] = std::chrono::duration<double>(Clock::now() - t).count();
        f.kb[step++] = double(residentKb() - kb);
    };
    auto resume = [](AEffect* e) {
        dispatch(e, effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(e, effSetBlockSize, 0, 256);
        dispatch(e, effMainsChanged, 0, 1);
    };
    begin();
    AEffect* e = VSTPluginMain(&hostCallback);
    end();
    if (!e) return f;
    begin();
    dispatch(e, effOpen);
    end();
    begin();
    resume(e);
    end();
    begin();
    if (AEffect* second = VSTPluginMain(&hostCallback)) {
        dispatch(second, effOpen);
        resume(second);
    }
    end();
    return f;
}

// The child's side: a process started by BM_Plugin_startUp with the variable set measures before
// the benchmark library starts, writes the figures to the descriptor and ends.
constexpr const char* kStartUpVariable = "ORLAN_PLUGIN_BENCH_START_UP_FD";
[[maybe_unused]] const bool g_startUpChild = [] {
    const char* fd = std::getenv(kStartUpVariable);
    if (!fd) return false;
    const StartUpFigures f = measureStartUp();
    const bool written = write(std::atoi(fd), &f, sizeof f) == ssize_t(sizeof f);
    _exit(written ? 0 : 1);
}();

void BM_Plugin_startUp(benchmark::State& state) {
    StartUpFigures sums;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        char* const argv[] = {const_cast<char*>("plugin_bench"), nullptr};
        std::vector<std::string> variables{std::string(kStartUpVariable) + "=" + fd};
        for (char** v = environ; *v; ++v) variables.emplace_back(*v);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t child = -1;
        const int spawned = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data());
        close(fds[1]);
        StartUpFigures f;
        const bool read = spawned == 0 && ::read(fds[0], &f, sizeof f) == ssize_t(sizeof f);
        close(fds[0]);
        int status = 0;
        if (spawned == 0) waitpid(child, &status, 0);
        if (!read) {
            state.SkipWithError("the child process gave no figures");
            return;
        }
        state.SetIterationTime(f.seconds[0]);
        for (int k = 0; k < 4; ++k) sums.seconds[k] += f.seconds[k], sums.kb[k] += f.kb[k];
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = sums.seconds[1] / n * 1e3;
    state.counters["resume_ms"] = sums.seconds[2] / n * 1e3;
    state.counters["second_ms"] = sums.seconds[3] / n * 1e3;
    state.counters["main_kB"] = sums.kb[0] / n;
    state.counters["open_kB"] = sums.kb[1] / n;
    state.counters["resume_kB"] = sums.kb[2] / n;
    state.counters["second_kB"] = sums.kb[3] / n;
}
BENCHMARK(BM_Plugin_startUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
