#pragma once
// The base of a VST 2.4 effect's editor: the effect it belongs to and the host's window while it is
// open. The effect routes the editor requests of its dispatcher here (AudioEffect::dispatcher);
// the defaults answer "not handled".
#include "Audio/VST/VstEffect.h"

#include <cstdint>

namespace tml {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Points *rect at the editor's rectangle; false when there is none.
    virtual bool getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return false;
    }
    // Shows the editor inside the host's window; true when it is shown.
    virtual bool open(void* window) {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    // Key presses and releases the host offers; false leaves them to the host.
    virtual bool onKeyDown(int32_t character, int32_t virtualKey, int32_t modifiers) { return false; }
    virtual bool onKeyUp(int32_t character, int32_t virtualKey, int32_t modifiers) { return false; }
    virtual bool setKnobMode(int32_t mode) { return false; }
    // A wheel movement from the host; true when taken.
    virtual bool onWheel(float distance) { return false; }

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

} // namespace tml
