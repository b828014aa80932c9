#pragma once
// The VST tests' host: a callback that records every call the effect makes and answers with
// settings the test chooses (VST version, product and vendor texts, process level, time
// information), and a fixture that starts the library once, makes effects through the library's
// entry point and closes them again; and the program started again on a prepared settings folder.
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CApplicationData.h"
#include "Core/CGlobalData.h"
#include "Core/CLibraryEntry.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" tml::AEffect* VSTPluginMain(tml::VstHostCallback host);

namespace tml::vsttest {

// One call of the effect to its host.
struct HostCall {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
    // The record's initial delay when the call came.
    int32_t initialDelay = 0;
    // The effect that called.
    const AEffect* effect = nullptr;
};

// What the host answers. A missing text makes the host answer 0 to its request.
struct HostSettings {
    intptr_t version = 2400;
    std::optional<std::string> product = std::string("Test Host");
    std::optional<std::string> vendor = std::string("Test Vendor");
    int32_t processLevel = kVstProcessLevelRealtime;
    // Answered to audioMasterGetTime; null for no information.
    VstTimeInfo* timeInfo = nullptr;
    intptr_t sizeWindowAnswer = 1;
};

class TestHost {
public:
    static constexpr size_t kReservedCalls = 4096;

    static TestHost& current() {
        static TestHost host;
        return host;
    }
    static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt) {
        TestHost& host = current();
        const intptr_t answer = host.answer(effect, opcode, index, value, ptr, opt);
        // What a host does before it answers, outside the lock: it may call the effects again.
        if (host.beforeAnswer) host.beforeAnswer(effect, opcode);
        return answer;
    }

    void reset(const HostSettings& newSettings = HostSettings()) {
        settings = newSettings;
        beforeAnswer = nullptr;
        calls.clear();
        // Recording a call allocates nothing while the effect's allocations are counted.
        calls.reserve(kReservedCalls);
    }
    // The calls of one opcode.
    std::vector<HostCall> callsOf(int32_t opcode) const {
        std::vector<HostCall> found;
        for (const HostCall& call : calls)
            if (call.opcode == opcode) found.push_back(call);
        return found;
    }
    int countOf(int32_t opcode) const { return int(callsOf(opcode).size()); }

    HostSettings settings;
    std::vector<HostCall> calls;
    // Run on the calling thread at each call of an effect, after it is recorded (a host that runs
    // its event loop, or calls another effect, inside an effect's call).
    std::function<void(AEffect* effect, int32_t opcode)> beforeAnswer;

private:
    intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        // Hosts are called from their user-interface and audio threads.
        std::lock_guard<std::mutex> guard(m_lock);
        calls.push_back({opcode, index, value, opt, effect ? effect->initialDelay : 0, effect});
        switch (opcode) {
        case audioMasterVersion:
            return settings.version;
        case audioMasterGetProductString:
            return copyText(settings.product, ptr, kVstMaxProductStrLen);
        case audioMasterGetVendorString:
            return copyText(settings.vendor, ptr, kVstMaxVendorStrLen);
        case audioMasterGetCurrentProcessLevel:
            return settings.processLevel;
        case audioMasterGetTime:
            return reinterpret_cast<intptr_t>(settings.timeInfo);
        case audioMasterIOChanged:
            return 1;
        case audioMasterSizeWindow:
            return settings.sizeWindowAnswer;
        default:
            return 0;
        }
    }
    // Writes the text as a host does: at most size bytes, terminated only when it fits.
    static intptr_t copyText(const std::optional<std::string>& text, void* ptr, int size) {
        if (!text || !ptr) return 0;
        const size_t n = std::min(text->size() + 1, size_t(size));
        std::memcpy(ptr, text->c_str(), n);
        return 1;
    }

    std::mutex m_lock;
};

// A framework text as UTF-8 bytes, for messages and comparisons.
inline std::string utf8Of(const CString& value) {
    const CString bytes = value.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

// A 'dstr' item: one string in the stream encoding.
inline CMemoryBlock stringItem(const char* text) {
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(buffer.writeString(CString(text)), nullptr);
    CMemoryBlock item;
    buffer.getData(item, true);
    return item;
}

// Starts the library once for the whole program, with its settings in a scratch folder, or in the
// folder TML_VST_TEST_STORES names (its "user" and "common" folders) when a test started this
// program on settings it prepared.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.path().empty());
        const char* given = std::getenv("TML_VST_TEST_STORES");
        const std::string root = given && *given ? std::string(given) : m_scratch.path();
        ::setenv("XDG_CONFIG_HOME", (root + "/user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root + "/common").c_str(), 1);
        ASSERT_TRUE(CLibraryEntry::attach());
    }
    void TearDown() override { CLibraryEntry::detach(); }

private:
    filetest::ScratchFolder m_scratch;
};

// Whether this program was started again by runAgainOn (or by hand on a prepared settings folder).
inline bool isRunAgain() {
    return std::getenv("TML_VST_TEST_STORES") != nullptr;
}

// Starts this test program again, running only the test filter names, on the settings folder root
// (its "user" and "common" folders, through TML_VST_TEST_STORES), and waits up to seconds for it.
// Succeeds when the program ended by itself with status 0; one still running then is killed.
inline ::testing::AssertionResult runAgainOn(const std::string& root, const std::string& filter,
                                             int seconds) {
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return ::testing::AssertionFailure() << "the test program is not found";
    const std::string option = "--gtest_filter=" + filter;
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "no program started";
    if (child == 0) {
        ::setenv("TML_VST_TEST_STORES", root.c_str(), 1);
        char* const arguments[] = {self, const_cast<char*>(option.c_str()), nullptr};
        ::execv(self, arguments);
        ::_exit(127);
    }
    // A hang is a failure, not a case that never ends.
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return ::testing::AssertionFailure() << "the program hung";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the program failed; status " << status;
    return ::testing::AssertionSuccess();
}

// Makes effects through VSTPluginMain with the test host and closes them at the end of the test,
// and leaves the per-user settings that effects write as the test found them, so that every test
// finds the same settings whichever ran before it in the same program.
class VstTest : public ::testing::Test {
protected:
    VstTest() {
        for (size_t i = 0; i < std::size(kPerUserItems); ++i)
            CLocalData::instance().readData(CString(kPerUserItems[i]), m_perUserFound[i],
                                            CApplicationData::kTypeString, false);
    }
    void TearDown() override {
        while (!m_effects.empty()) close(m_effects.back());
        CGlobalData::instance().writeData(CString("vst-func-sync"), stringItem("0"), nullptr,
                                          CApplicationData::kTypeString);
        for (size_t i = 0; i < std::size(kPerUserItems); ++i) {
            CMemoryBlock now;
            CLocalData::instance().readData(CString(kPerUserItems[i]), now, CApplicationData::kTypeString,
                                            false);
            if (!(now == m_perUserFound[i]))
                CLocalData::instance().writeData(CString(kPerUserItems[i]), m_perUserFound[i], nullptr,
                                                 CApplicationData::kTypeString);
        }
    }

    // A new effect for a host with these settings; null when the entry point gives none.
    AEffect* make(const HostSettings& settings = HostSettings()) {
        host().reset(settings);
        AEffect* effect = VSTPluginMain(&TestHost::callback);
        if (effect) m_effects.push_back(effect);
        return effect;
    }
    // A new effect, resumed at a sample rate and block size in a precision.
    AEffect* makeRunning(double rate = 44100.0, int32_t blockSize = 512, int32_t precision = 1) {
        AEffect* effect = make();
        if (!effect) return nullptr;
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(rate));
        dispatch(effect, effSetBlockSize, 0, blockSize);
        dispatch(effect, effSetProcessPrecision, 0, precision);
        dispatch(effect, effMainsChanged, 0, 1);
        return effect;
    }
    void close(AEffect* effect) {
        std::erase(m_effects, effect);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    static intptr_t dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                             void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    static CAudioWrapperVST* object(AEffect* effect) {
        return static_cast<CAudioWrapperVST*>(effect->object);
    }
    // The effect's run-time parameter of the oversampling filters' type (1: linear phase), which the
    // per-user setting drives; tests set it as the host's change (setHostParam).
    static CAudioParam* linearPhaseParam(AEffect* effect) {
        return object(effect)->paramCollector()->getParam(CString("plugin.modMain.lp-oversampling-enable"));
    }
    static TestHost& host() { return TestHost::current(); }
    // Runs work on a thread that never runs a block and is not an effect's control thread (the
    // test's own, which makes and resumes the effects), as a host's automation thread does.
    static void onControlThread(const std::function<void()>& work) {
        std::thread control(work);
        control.join();
    }

    // The effect's state chunk of its current preset or of its bank, as effGetChunk hands it to the
    // host; empty when the effect gives none.
    static std::vector<uint8_t> chunkOf(AEffect* effect, bool preset) {
        void* data = nullptr;
        const intptr_t size = dispatch(effect, effGetChunk, preset ? 1 : 0, 0, &data);
        if (size <= 0 || !data) return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // A text request into a buffer of 100 bytes filled with 'x' first; returns the text.
    static std::string text(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0) {
        char buffer[100];
        std::memset(buffer, 'x', sizeof(buffer));
        dispatch(effect, opcode, index, value, buffer);
        return std::string(buffer, strnlen(buffer, sizeof(buffer)));
    }

private:
    // The per-user items that an effect's settings write.
    static constexpr const char* kPerUserItems[] = {"lp-oversampling-enable", "integration-time",
                                                    "release-time", "peak-level-hold-time"};

    std::vector<AEffect*> m_effects;
    CMemoryBlock m_perUserFound[std::size(kPerUserItems)];
};

} // namespace tml::vsttest
