#pragma once
// What the audio interface base (CAudioInterfaceBase) reads of the plug-in core and reaches of the
// host through it: the channel configuration, the sample rate, edit gestures on parameters
// exported to the host, and the import of the host's channel labels. The plug-in core implements
// it and answers from its current configuration.
#include <cstdint>

namespace tml {

class CAudioParam;

class CAudioInterfaceDataProvider {
public:
    virtual ~CAudioInterfaceDataProvider() = default;
    virtual int32_t getInternalChannelCount() = 0;
    virtual int32_t getGroupCount() = 0;
    virtual int32_t getInputChannelCount() = 0;
    virtual int32_t getOutputChannelCount() = 0;
    virtual int32_t getSidechainChannelCount() = 0;
    // Hz.
    virtual double getSampleRate() = 0;
    // An edit gesture on one element of a parameter begins or ends; passed on to the host when the
    // element is exported to it.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    // Takes the host's input channel labels over as the input channel names.
    virtual void importChannelLabels() = 0;
};

} // namespace tml
