/*
 * Connects the host's C-style record to an effect object. The constructor fills the record with
 * static entry functions and stores the object in it; each entry that does work recovers the
 * object from the record and calls the matching virtual method, doing nothing or answering 0 when
 * there is none. Most requests arrive through the dispatcher, which checks and converts the
 * untyped arguments before calling on. Calls in the other direction go through the host callback
 * with the same record, so the host can tell which effect is speaking.
 */
#include "Audio/VST/AudioEffect.h"

#include "Audio/VST/AEffEditor.h"

#include <cstdint>
#include <cstring>

namespace tml {

namespace {

intptr_t dispatchEntry(AEffect* record, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AudioEffect* effect = AudioEffect::fromAeffect(record);
    if (!effect) return 0;
    const intptr_t answer = effect->dispatcher(opcode, index, value, ptr, opt);
    // The dispatcher has already run close() on the complete object. The delete also ends the
    // record, which is a member of the effect, so the host must not use its pointer after this
    // request.
    if (opcode == effClose) {
        delete effect;
        return 1;
    }
    return answer;
}

// The retired accumulating entry: a host that still calls it gets its buffers back unchanged.
void accumulatingEntry(AEffect*, float**, float**, int32_t) {}

void replacingEntry(AEffect* record, float** inputs, float** outputs, int32_t sampleFrames) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(record))
        effect->processReplacing(inputs, outputs, sampleFrames);
}

void doubleReplacingEntry(AEffect* record, double** inputs, double** outputs, int32_t sampleFrames) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(record))
        effect->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void setParameterEntry(AEffect* record, int32_t index, float value) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(record)) effect->setParameter(index, value);
}

float getParameterEntry(AEffect* record, int32_t index) {
    AudioEffect* effect = AudioEffect::fromAeffect(record);
    return effect ? effect->getParameter(index) : 0.0f;
}

} // namespace

AudioEffect::AudioEffect(VstHostCallback host, int32_t programCount, int32_t paramCount)
    : audioMaster(host), numPrograms(programCount), numParams(paramCount) {
    // Fields not set below, such as the flags, the unique ID and the initial delay, stay zero
    // until their setters run.
    std::memset(&m_effect, 0, sizeof(m_effect));
    m_effect.magic = kEffectMagic;
    m_effect.dispatcher = &dispatchEntry;
    m_effect.process = &accumulatingEntry;
    m_effect.setParameter = &setParameterEntry;
    m_effect.getParameter = &getParameterEntry;
    m_effect.numPrograms = programCount;
    m_effect.numParams = paramCount;
    m_effect.numInputs = 1;
    m_effect.numOutputs = 2;
    m_effect.ioRatio = 1.0f;
    m_effect.object = this;
    m_effect.version = 1;
    m_effect.processReplacing = &replacingEntry;
    m_effect.processDoubleReplacing = &doubleReplacingEntry;
}

AudioEffect::~AudioEffect() {
    // The derived part of the effect is already destroyed here, so an editor's destructor must not
    // rely on it through getEffect().
    delete editor;
    editor = nullptr;
    // A record that outlives its effect by mistake no longer reaches it.
    m_effect.object = nullptr;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* effect) {
    // The magic number is compared before the object field is read, so a record of another kind
    // gives null instead of a wrong cast.
    if (!effect || effect->magic != kEffectMagic) return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    // Setting the current editor again keeps it; a different one, or null, deletes the old one.
    // The flag then follows whether an editor is present.
    if (newEditor != editor) delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&m_effect, opcode, index, value, ptr, opt) : 0;
}

int32_t AudioEffect::getMasterVersion() {
    // Without a host callback callHost gives 0, so this case also reports version 1.
    const intptr_t version = callHost(audioMasterVersion);
    return version == 0 ? 1 : int32_t(version);
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // The range is tested at pointer width, before the narrowing to 32 bits. With 4 programs,
        // 0 to 3 are passed on and 4 or -1 is ignored; the answer is 0 either way.
        if (value >= 0 && value < numPrograms) setProgram(int32_t(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (!ptr) return 0;
        setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (!ptr) return 0;
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (!ptr) return 0;
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (!ptr) return 0;
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (!ptr) return 0;
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(int32_t(value));
        return 0;
    case effMainsChanged:
        // Any nonzero value switches the effect on, zero switches it off.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (!editor || !ptr) return 0;
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effGetChunk:
        if (!ptr) return 0;
        // A nonzero index asks for the single preset, zero for the whole bank. The answer is the
        // byte count, and the bytes stay the effect's own.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The size travels as a pointer-wide value; the state is at most INT32_MAX bytes.
        if (!ptr || value < 0 || value > INT32_MAX) return 0;
        return setChunk(ptr, int32_t(value), index != 0);
    default:
        return 0;
    }
}

} // namespace tml
