#pragma once
// What the audio interface base (CAudioInterfaceBase) reads of the plug-in core and reaches of the
// host through it: the channel configuration, the sample rate, edit gestures on parameters
// exported to the host, the user's changes of the state, and the import of the host's channel
// labels. The plug-in core implements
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
    // A user's request changed count elements from first of a group of a parameter (group -1:
    // every group, count -1: every element), or, with a null parameter, any number of parameters
    // (an undo step, a preset): the state the host saves may have changed. Nothing here.
    virtual void userChangedParams(CAudioParam* param, int32_t group, int32_t first, int32_t count) {
        (void)param;
        (void)group;
        (void)first;
        (void)count;
    }
    // Names the input channels after the labels the host gives them.
    virtual void importChannelLabels() = 0;
};

} // namespace tml
