#pragma once
// Helpers of the routing module tests: parameter values set straight into a module's storage, and
// what a process declared and a recorder received, as (channel, group) pairs.
#include "../AudioTestSupport.h"
#include "../Process/ProcessTestSupport.h"

#include "Audio/CAudioParamStorage.h"

#include <utility>
#include <vector>

namespace tml::routingtest {

using processtest::Signal;
using Layout = std::vector<std::pair<int32_t, int32_t>>;

// Makes the storage a defined single-group parameter whose group 0 holds the values (template
// value 0).
inline void setRow(CAudioParamStorage& storage, const std::vector<double>& values) {
    CAudioParamFormat format;
    format.elementSize = 1;
    format.isSingleGroup = true;
    storage.setFormat(format);
    const double zero = 0.0;
    storage.setTemplateValues(&zero, 1, storage.data());
    storage.setGroupCount(1);
    ASSERT_EQ(audiotest::apply(storage, 0, 0, values, true), "");
}

// The (channel, group) pairs a process declared on its output.
inline Layout declared(const CAudioProcessBase* process) {
    Layout layout;
    for (int i = 0; i < process->outputChannelCount; ++i)
        layout.emplace_back(process->outputChannels[i].address, process->outputChannels[i].group);
    return layout;
}

// The (channel, group) pairs of a process's input port 0 at its last block.
inline Layout received(CAudioProcessBase* process) {
    Layout layout;
    const CAudioProcessPort* port = process->findPort(0);
    for (int k = 0; port && k < port->channelCount; ++k)
        layout.emplace_back(port->channels[k].channel(), port->channels[k].block.group);
    return layout;
}

// A signal of n samples distinct per channel.
inline Signal ramp(int channel, size_t n) {
    Signal s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = 0.25 * double(channel + 1) + 0.001 * double(i) * double(channel + 2);
    return s;
}

} // namespace tml::routingtest
