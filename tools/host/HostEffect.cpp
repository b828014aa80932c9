/*
 * Plays the host's side of the plug-in interface for one effect. create() calls the library's
 * entry point, ties the returned record to the new object and opens the effect. From then on
 * requests to the effect go through dispatch() or the record's function pointers, while requests
 * from the effect arrive in callback() and are counted and answered in answer(). process() copies
 * one block into buffers of the host, calls the entry that fits the agreed precision and copies
 * the result out; the sample position it advances feeds the time info. Neither it nor
 * processInBlocks() resumes the effect, so that is up to the caller.
 */
#include "HostEffect.h"

#include "Core/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

using namespace tml;

namespace orlanhost {

namespace {

// The host object of the effect being made: the entry point asks the host before the effect
// record reaches it.
thread_local HostEffect* s_creating = nullptr;

// Writes the UTF-8 text into a buffer of size bytes, terminator included, leaving out a character
// that would not fit whole.
void copyText(void* ptr, const std::string& text, size_t size) {
    // A size of 0 must leave here, since size - 1 below would wrap round to the largest size_t and
    // lift the limit.
    if (!ptr || size == 0) return;
    // One byte is kept back for the terminator: with a size of 64 at most 63 bytes of text are
    // copied, fewer when the cut would split a character.
    const size_t length = utf8CutLength(reinterpret_cast<const uint8_t*>(text.data()), text.size(), size - 1);
    std::memcpy(ptr, text.data(), length);
    static_cast<char*>(ptr)[length] = '\0';
}

// An arrangement of n channels (1 to 8): mono, stereo or user-defined with numbered speakers.
VstSpeakerArrangement arrangement(int channels) {
    VstSpeakerArrangement result;
    std::memset(&result, 0, sizeof result);
    result.numChannels = channels;
    result.type = channels == 1   ? kSpeakerArrMono
                  : channels == 2 ? kSpeakerArrStereo
                                  : kSpeakerArrUserDefined;
    // The count is not checked here; setChannels() keeps it within 1 to 8. Three channels give
    // undefined speakers named "1", "2" and "3".
    for (int i = 0; i < channels; ++i) {
        VstSpeakerProperties& speaker = result.speakers[i];
        if (channels == 1) {
            speaker.type = kSpeakerM;
            copyText(speaker.name, "M", sizeof speaker.name);
        } else if (channels == 2) {
            speaker.type = i == 0 ? kSpeakerL : kSpeakerR;
            copyText(speaker.name, i == 0 ? "L" : "R", sizeof speaker.name);
        } else {
            speaker.type = kSpeakerUndefined;
            copyText(speaker.name, std::to_string(i + 1), sizeof speaker.name);
        }
    }
    return result;
}

} // namespace

// An array of channel pointers that ends where a page that may not be read or written begins, so
// that an effect that reads a pointer beyond the channels the host passes stops at once.
class HostEffect::GuardedArray {
public:
    // Maps two adjacent pages and takes all access rights from the second. A failure ends the
    // program, because place() relies on both pages and has no way to report that they are
    // lacking.
    GuardedArray() {
        m_pageSize = size_t(::sysconf(_SC_PAGESIZE));
        void* pages =
            ::mmap(nullptr, 2 * m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED ||
            ::mprotect(static_cast<char*>(pages) + m_pageSize, m_pageSize, PROT_NONE) != 0) {
            std::perror("orlan-host: guard page");
            std::abort();
        }
        m_pages = static_cast<char*>(pages);
    }
    ~GuardedArray() { ::munmap(m_pages, 2 * m_pageSize); }
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;

    // The pointers of the channels' buffers, the last of them just before the guard page.
    template <typename Sample> Sample** place(std::vector<std::vector<Sample>>& channels) {
        // Counts back from the page boundary: with pages of 4096 bytes and 2 channels of 8-byte
        // pointers the array starts at byte 4080, so at[2] already lies on the guard page. The
        // next place() on the same object may overwrite this array, and its pointers go stale when
        // a channel's vector reallocates.
        Sample** at = reinterpret_cast<Sample**>(m_pages + m_pageSize) - channels.size();
        for (size_t c = 0; c < channels.size(); ++c) at[c] = channels[c].data();
        return at;
    }

private:
    size_t m_pageSize = 0;
    char* m_pages = nullptr;
};

HostEffect::HostEffect(const HostSettings& settings)
    : m_settings(settings), m_inPointers(new GuardedArray()), m_outPointers(new GuardedArray()) {
    // Room for the whole record up front: the effect's requests from a block (the process level,
    // the time) are answered without the heap, as a host's audio thread answers them.
    m_record.opcodes.reserve(kRecordedOpcodes);
}

std::unique_ptr<HostEffect> HostEffect::create(PluginMain entry, const HostSettings& settings,
                                               double sampleRate, int blockSize) {
    std::unique_ptr<HostEffect> host(new HostEffect(settings));
    s_creating = host.get();
    AEffect* effect = entry(&HostEffect::callback);
    // Cleared before the first dispatch, because callback() prefers s_creating to the record's
    // user field. Left set, it would draw the requests of other effects on this thread to this
    // host, even after its end.
    s_creating = nullptr;
    if (!effect) return nullptr;
    host->m_effect = effect;
    // A record with the wrong magic is kept but not called: the caller can look at it through
    // effect(), and the channel counts stay 0. dispatch() does not check the magic, so the caller
    // must do so first.
    if (effect->magic != kEffectMagic) return host;
    // Set before effOpen, since the effect may call the host while it opens and callback() then
    // finds this object through user.
    effect->user = host.get();
    host->m_inputs = effect->numInputs;
    host->m_outputs = effect->numOutputs;
    host->dispatch(effOpen);
    host->setSampleRate(sampleRate);
    host->setBlockSize(blockSize);
    return host;
}

HostEffect::~HostEffect() {
    if (!m_effect || m_effect->magic != kEffectMagic) return;
    if (m_running) suspend();
    dispatch(effClose);
    m_effect = nullptr;
}

intptr_t HostEffect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

intptr_t HostEffect::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt) {
    HostEffect* host = s_creating;
    if (!host && effect) host = static_cast<HostEffect*>(effect->user);
    // Reached outside create() when the record is null or its user field is empty. The version
    // still gets an answer, as VST 2 entry points commonly give up when it comes back as 0.
    if (!host) return opcode == audioMasterVersion ? 2400 : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

intptr_t HostEffect::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // The size check keeps push_back within the capacity the constructor reserved, so it does not
    // reallocate. From the 4097th request on only the counters go on.
    if (m_record.opcodes.size() < kRecordedOpcodes) m_record.opcodes.push_back(opcode);
    switch (opcode) {
    case audioMasterVersion:
        ++m_record.versionAsked;
        return m_settings.version;
    case audioMasterAutomate:
        ++m_record.automate;
        return 0;
    case audioMasterCurrentId:
    case audioMasterIdle:
        return 0;
    case audioMasterGetTime: {
        ++m_record.getTime;
        // At 48000 Hz, position 144000 is 3 seconds; at tempo 120 that makes 6 quarters, and in
        // 4/4 the bar began at floor(6 / 4) * 4 = 4 quarters.
        const double seconds = m_samplePosition / m_sampleRate;
        const double quarters = seconds * m_settings.tempo / 60.0;
        // A member rather than a local, because the effect gets its address and reads it after
        // this call has returned. The next time request overwrites it.
        m_time = VstTimeInfo{};
        m_time.samplePos = m_samplePosition;
        m_time.sampleRate = m_sampleRate;
        m_time.nanoSeconds = seconds * 1e9;
        m_time.ppqPos = quarters;
        m_time.tempo = m_settings.tempo;
        m_time.barStartPos = std::floor(quarters / 4.0) * 4.0;
        m_time.timeSigNumerator = 4;
        m_time.timeSigDenominator = 4;
        m_time.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid |
                       kVstBarsValid | kVstTimeSigValid;
        return reinterpret_cast<intptr_t>(&m_time);
    }
    case audioMasterIOChanged:
        // While the entry point runs m_effect is still null, so a notice sent from there records a
        // delay of -1.
        ++m_record.ioChanged;
        // A host reads the initial delay again when it hears of the change.
        m_record.ioChangedDelay = m_effect ? m_effect->initialDelay : -1;
        return 1;
    case audioMasterSizeWindow:
        ++m_record.sizeWindow;
        return 0;
    case audioMasterGetSampleRate:
        return intptr_t(m_sampleRate);
    case audioMasterGetBlockSize:
        return m_blockSize;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        ++m_record.processLevel;
        return m_settings.offline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: {
        const std::string& text =
            opcode == audioMasterGetVendorString ? m_settings.vendor : m_settings.product;
        if (text.empty()) return 0;
        copyText(ptr, text, kVstMaxVendorStrLen);
        return 1;
    }
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterCanDo:
        return 0;
    case audioMasterUpdateDisplay:
        ++m_record.updateDisplay;
        return 1;
    case audioMasterBeginEdit:
        ++m_record.beginEdit;
        return 1;
    case audioMasterEndEdit:
        ++m_record.endEdit;
        return 1;
    default:
        ++m_record.other;
        (void)index, (void)value, (void)opt;
        return 0;
    }
}

void HostEffect::setSampleRate(double rate) {
    // Stored before the dispatch, so that an effect asking for the rate or the time while it
    // handles the request already gets the new value. setBlockSize() keeps the same order.
    m_sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
}

void HostEffect::setBlockSize(int frames) {
    m_blockSize = frames;
    dispatch(effSetBlockSize, 0, frames);
}

bool HostEffect::setDoublePrecision(bool on) {
    const bool taken =
        dispatch(effSetProcessPrecision, 0, on ? kVstProcessPrecision64 : kVstProcessPrecision32) != 0;
    // A refusal leaves m_double as it was, so process() stays with the entry it used before.
    if (taken) m_double = on;
    return taken;
}

bool HostEffect::setChannels(int inputs, int outputs) {
    if (inputs < 1 || inputs > 8 || outputs < 1 || outputs > 8) return false;
    // The effect gets the addresses of these two locals, the input one cast into value and the
    // output one as ptr, so they hold only for the length of the call.
    VstSpeakerArrangement in = arrangement(inputs), out = arrangement(outputs);
    if (dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out) == 0) return false;
    // Taken over only after the effect has accepted, because process() sizes its buffers and
    // pointer arrays by these counts.
    m_inputs = inputs;
    m_outputs = outputs;
    return true;
}

void HostEffect::resume() {
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    // Read only after both requests, since an effect may settle its delay while it is being
    // switched on.
    m_initialDelay = m_effect->initialDelay;
    m_running = true;
}

void HostEffect::suspend() {
    // Undoes resume() in the opposite order: processing stops before the effect is switched off.
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    m_running = false;
}

std::string HostEffect::text(int32_t opcode, int32_t index, size_t size) {
    // Room beyond the buffer size the interface gives, so that a longer answer shows as one.
    std::vector<char> buffer(size + 256, '\0');
    dispatch(opcode, index, 0, buffer.data());
    // The search for the terminator ends with the buffer, so an answer that lacks one is not read
    // beyond it.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

int HostEffect::paramCount() const {
    return m_effect->numParams;
}
std::string HostEffect::paramName(int index) {
    return text(effGetParamName, index, kVstMaxParamStrLen);
}
std::string HostEffect::paramDisplay(int index) {
    return text(effGetParamDisplay, index, kVstMaxParamStrLen);
}
std::string HostEffect::paramLabel(int index) {
    return text(effGetParamLabel, index, kVstMaxParamStrLen);
}

int HostEffect::findParam(const std::string& name) {
    // Asks the effect for one name after another without caching them, so the first of several
    // equal names wins. The match is exact.
    for (int i = 0; i < paramCount(); ++i)
        if (paramName(i) == name) return i;
    return -1;
}

void HostEffect::setParam(int index, float value) {
    m_effect->setParameter(m_effect, index, value);
}
float HostEffect::getParam(int index) {
    return m_effect->getParameter(m_effect, index);
}

int HostEffect::programCount() const {
    return m_effect->numPrograms;
}

std::string HostEffect::programName(int index) {
    // text() cannot serve here, as it sends 0 for value while this request goes out with -1.
    std::vector<char> buffer(kVstMaxProgNameLen + 256, '\0');
    dispatch(effGetProgramNameIndexed, index, -1, buffer.data());
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

int HostEffect::findProgram(const std::string& name) {
    for (int i = 0; i < programCount(); ++i)
        if (programName(i) == name) return i;
    return -1;
}

void HostEffect::selectProgram(int index) {
    dispatch(effSetProgram, 0, index);
}
int HostEffect::currentProgram() {
    return int(dispatch(effGetProgram));
}

std::vector<uint8_t> HostEffect::getChunk(bool bank) {
    void* data = nullptr;
    // Index 0 asks for the bank and 1 for the current program. The effect hands out a pointer to
    // memory it owns, so the bytes are copied below and the result does not depend on how long the
    // effect keeps them.
    const intptr_t size = dispatch(effGetChunk, bank ? 0 : 1, 0, &data);
    if (size <= 0 || !data) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool HostEffect::setChunk(const std::vector<uint8_t>& chunk, bool bank) {
    // The effect gets its own copy of the bytes, as from a host's file buffer.
    std::vector<uint8_t> copy(chunk);
    return dispatch(effSetChunk, bank ? 0 : 1, intptr_t(copy.size()), copy.data()) != 0;
}

void HostEffect::process(const Audio& in, size_t offset, int frames, Audio& out) {
    // A negative length counts as 0. Nothing here checks offset + n against the signals, so the
    // caller must keep it within the frames of both in and out.
    const size_t n = size_t(std::max(frames, 0));
    // The host passes the buffers of its arrangement (the record's counts when it has none).
    const size_t inputs = size_t(std::max(m_inputs, 0));
    const size_t outputs = size_t(std::max(m_outputs, 0));
    // The host's buffers: the input's samples or silence; outputs start as NaN, which no output of
    // the effect may leave.
    const double unwritten = std::numeric_limits<double>::quiet_NaN();
    auto input = [&](size_t c, size_t i) {
        return c < in.channels.size() ? in.channels[c][offset + i] : 0.0;
    };
    if (m_double) {
        m_doubleIn.resize(inputs);
        m_doubleOut.resize(outputs);
        for (size_t c = 0; c < inputs; ++c) {
            // At least one sample is allotted even for a block of 0 frames, so that the effect
            // still gets the address of a real buffer.
            m_doubleIn[c].resize(std::max<size_t>(n, 1));
            for (size_t i = 0; i < n; ++i) m_doubleIn[c][i] = input(c, i);
        }
        for (size_t c = 0; c < outputs; ++c) m_doubleOut[c].assign(std::max<size_t>(n, 1), unwritten);
        // The pointers are placed only when the buffers have their final size, since a later
        // resize could move a buffer and leave its pointer dangling.
        m_effect->processDoubleReplacing(m_effect, m_inPointers->place(m_doubleIn),
                                         m_outPointers->place(m_doubleOut), int32_t(n));
        for (size_t c = 0; c < std::min(outputs, out.channels.size()); ++c)
            std::copy(m_doubleOut[c].begin(), m_doubleOut[c].begin() + n, out.channels[c].begin() + offset);
    } else {
        m_floatIn.resize(inputs);
        m_floatOut.resize(outputs);
        for (size_t c = 0; c < inputs; ++c) {
            m_floatIn[c].resize(std::max<size_t>(n, 1));
            for (size_t i = 0; i < n; ++i) m_floatIn[c][i] = float(input(c, i));
        }
        for (size_t c = 0; c < outputs; ++c) m_floatOut[c].assign(std::max<size_t>(n, 1), float(unwritten));
        m_effect->processReplacing(m_effect, m_inPointers->place(m_floatIn), m_outPointers->place(m_floatOut),
                                   int32_t(n));
        for (size_t c = 0; c < std::min(outputs, out.channels.size()); ++c)
            for (size_t i = 0; i < n; ++i) out.channels[c][offset + i] = m_floatOut[c][i];
    }
    // Moved on after the call, so that a time request made during the block gives the position of
    // its first sample.
    m_samplePosition += double(n);
}

Audio processInBlocks(HostEffect& effect, const Audio& in, const std::vector<int>& pattern, size_t delayBy) {
    Audio padded = in;
    padded.resize(in.channels.size(), in.frames() + delayBy);
    Audio out;
    out.sampleRate = in.sampleRate;
    out.resize(size_t(std::max(effect.outputs(), 0)), padded.frames());
    size_t offset = 0;
    for (size_t k = 0; offset < padded.frames() && !pattern.empty(); ++k) {
        // The last block is cut to what is left: 1000 frames with delayBy 100 and the pattern 512,
        // 64 run as 512, 64, 512 and 12.
        const size_t frames = std::min(size_t(pattern[k % pattern.size()]), padded.frames() - offset);
        // A length of 0 would leave offset where it is and the loop without an end.
        if (frames == 0) break;
        effect.process(padded, offset, int(frames), out);
        offset += frames;
    }
    for (auto& channel : out.channels) {
        // The cut at the front matches the silence added at the end, so frame 0 of the result is
        // the output's frame delayBy.
        channel.erase(channel.begin(), channel.begin() + std::ptrdiff_t(std::min(delayBy, channel.size())));
        channel.resize(in.frames());
    }
    return out;
}

} // namespace orlanhost
