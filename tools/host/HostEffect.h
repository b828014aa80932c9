#pragma once
// One effect of the plug-in library as a VST 2.4 host drives it: made through the library's entry
// point, called through its dispatcher and process entries, and answered through the host
// callback, which counts what the effect tells the host.
#include "HostAudio.h"
#include "HostLibrary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orlanhost {

// What the host answers about itself.
struct HostSettings {
    int32_t version = 2400;             // audioMasterVersion
    std::string product = "orlan-host"; // audioMasterGetProductString; empty: the host gives none
    std::string vendor = "Tarmilo";     // audioMasterGetVendorString; empty: the host gives none
    bool offline = false;               // audioMasterGetCurrentProcessLevel: offline, else real-time
    double tempo = 120.0;               // in the VstTimeInfo of audioMasterGetTime
};

// What the effect asked of the host, counted per request.
struct HostRecord {
    int versionAsked = 0;
    int ioChanged = 0;
    int32_t ioChangedDelay = -1; // the record's initialDelay when the last IOChanged came
    int automate = 0;
    int beginEdit = 0;
    int endEdit = 0;
    int updateDisplay = 0;
    int getTime = 0;
    int processLevel = 0;
    int sizeWindow = 0;
    int other = 0;                // requests the host does not know
    std::vector<int32_t> opcodes; // every request in order (the first kRecordedOpcodes)
};
constexpr size_t kRecordedOpcodes = 4096;

class HostEffect {
public:
    HostEffect(const HostEffect&) = delete;
    HostEffect& operator=(const HostEffect&) = delete;
    // Suspends the effect when it runs and closes it (effClose).
    ~HostEffect();

    // Calls the entry point as this host; null when the library gives no effect. Then sends
    // effOpen, the sample rate and the block size.
    static std::unique_ptr<HostEffect> create(PluginMain entry, const HostSettings& settings,
                                              double sampleRate, int blockSize);

    tml::AEffect* effect() const { return m_effect; }
    const HostRecord& record() const { return m_record; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // effSetSampleRate, effSetBlockSize (they take effect at the next resume).
    void setSampleRate(double rate);
    void setBlockSize(int frames);
    double sampleRate() const { return m_sampleRate; }
    int blockSize() const { return m_blockSize; }
    // effSetProcessPrecision; the process entries used follow it. True when the effect took it.
    bool setDoublePrecision(bool on);
    bool doublePrecision() const { return m_double; }
    // effSetSpeakerArrangement with inputs and outputs channels (up to 8 each); true when accepted.
    // The host then passes exactly that many buffers, as the effect's record now declares.
    bool setChannels(int inputs, int outputs);
    int inputs() const { return m_inputs; }
    int outputs() const { return m_outputs; }
    // effMainsChanged 1 and effStartProcess / effStopProcess and effMainsChanged 0.
    void resume();
    void suspend();
    bool running() const { return m_running; }
    // The initial delay read at the last resume.
    int initialDelay() const { return m_initialDelay; }

    // Parameters (effGetParamName, effGetParamDisplay, effGetParamLabel, setParameter, getParameter).
    int paramCount() const;
    std::string paramName(int index);
    std::string paramDisplay(int index);
    std::string paramLabel(int index);
    // The index of the parameter with this host name, -1 when none has it.
    int findParam(const std::string& name);
    void setParam(int index, float value);
    float getParam(int index);

    // Programs (effGetProgramNameIndexed, effSetProgram, effGetProgram).
    int programCount() const;
    std::string programName(int index);
    int findProgram(const std::string& name);
    void selectProgram(int index);
    int currentProgram();

    // The state chunk, a bank or the current program (effGetChunk, effSetChunk). An empty chunk
    // when the effect gives none; false when it refuses one.
    std::vector<uint8_t> getChunk(bool bank);
    bool setChunk(const std::vector<uint8_t>& chunk, bool bank);

    // Runs frames of in from offset on through the effect as one host block, writing the same
    // frames of out. Input channels the signal lacks are silence; outputs beyond out's channels
    // are dropped. The process entry follows the precision; float buffers hold the samples
    // rounded to float. Output samples start as NaN, so that samples the effect leaves unwritten
    // show. The host passes the channels of its arrangement, or those the record declares; each
    // array of channel pointers ends where a page that cannot be touched begins: an effect that
    // reads more channel pointers than the host passes crashes there. The time info moves on by
    // frames.
    void process(const Audio& in, size_t offset, int frames, Audio& out);

private:
    class GuardedArray;

    HostEffect(const HostSettings& settings);
    static intptr_t callback(tml::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt);
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    std::string text(int32_t opcode, int32_t index, size_t size);

    HostSettings m_settings;
    tml::AEffect* m_effect = nullptr;
    HostRecord m_record;
    double m_sampleRate = 44100.0;
    int m_blockSize = 512;
    bool m_double = false;
    bool m_running = false;
    int m_inputs = 0, m_outputs = 0;
    int m_initialDelay = 0;
    double m_samplePosition = 0.0;
    tml::VstTimeInfo m_time{};
    std::vector<std::vector<float>> m_floatIn, m_floatOut;
    std::vector<std::vector<double>> m_doubleIn, m_doubleOut;
    std::unique_ptr<GuardedArray> m_inPointers, m_outPointers;
};

// Runs the whole of in through the effect in host blocks whose lengths repeat the pattern (at least
// one length, each above 0), then delayBy frames of silence, and answers the output without its
// first delayBy frames: as many frames as in. Channels as HostEffect::process.
Audio processInBlocks(HostEffect& effect, const Audio& in, const std::vector<int>& pattern,
                      size_t delayBy = 0);

} // namespace orlanhost
