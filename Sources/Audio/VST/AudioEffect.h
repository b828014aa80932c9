#pragma once
// The base of a VST 2.4 effect: it owns the effect record handed to the host and turns the host's
// calls through the record (dispatcher, setParameter, getParameter, processReplacing,
// processDoubleReplacing) into virtual operations of the effect object. The 2.x requests are
// AudioEffectX's.
//
// The record's static entries check the record and its object before they call through; the
// retired accumulating process entry points at a function that leaves the host's buffers as they
// are. effClose closes the effect and then deletes it. Pointers that a request carries are checked
// before any operation sees them: a request whose buffer, text or record is null answers 0 (not
// supported).
//
// Defaults until the host says otherwise: 44100 Hz, blocks of up to 1024 samples, program 0.
#include "Audio/VST/VstEffect.h"
#include "Audio/VST/VstHostCallback.h"

#include <cstdint>

namespace tml {

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(VstHostCallback host, int32_t programCount, int32_t paramCount);
    // Deletes the editor object.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record the host receives; its object field is this effect.
    AEffect* getAeffect() { return &m_effect; }
    // The effect of a record made by this class, or null.
    static AudioEffect* fromAeffect(AEffect* effect);

    // ---- Requests from the host ------------------------------------------------------------------
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {}
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {}
    virtual void setParameter(int32_t index, float value) {}
    virtual float getParameter(int32_t index) { return 0.0f; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual int32_t getProgram() { return curProgram; }
    // Texts: the host's buffer is never null here (the dispatcher checks it).
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(int32_t index, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(int32_t index, char* text) { text[0] = 0; }
    virtual void getParameterName(int32_t index, char* text) { text[0] = 0; }
    // The state as one block: the size, *data pointing at bytes the effect keeps; 0 for none.
    virtual int32_t getChunk(void** data, bool isPreset) { return 0; }
    // size is at least 0; answers 1 when the state was taken.
    virtual int32_t setChunk(void* data, int32_t size, bool isPreset) { return 0; }

    // ---- Settings the host reads from the record -------------------------------------------------
    void setUniqueID(int32_t id) { m_effect.uniqueID = id; }
    void setNumInputs(int32_t inputs) { m_effect.numInputs = inputs; }
    void setNumOutputs(int32_t outputs) { m_effect.numOutputs = outputs; }
    void setInitialDelay(int32_t delay) { m_effect.initialDelay = delay; }
    void setNumPrograms(int32_t count) { numPrograms = m_effect.numPrograms = count; }
    void setNumParams(int32_t count) { numParams = m_effect.numParams = count; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    // Takes over the editor object (deleted with the effect) and raises effFlagsHasEditor.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }
    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }
    int32_t getNumPrograms() const { return numPrograms; }
    int32_t getNumParams() const { return numParams; }

    // ---- Calls to the host -----------------------------------------------------------------------
    // The host's answer; 0 without a host callback.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    VstHostCallback getHostCallback() const { return audioMaster; }
    // The host's VST version; 1 when it answers 0.
    int32_t getMasterVersion();

protected:
    void setFlag(int32_t flag, bool state) {
        if (state)
            m_effect.flags |= flag;
        else
            m_effect.flags &= ~flag;
    }

    VstHostCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;

private:
    AEffect m_effect;
};

} // namespace tml
