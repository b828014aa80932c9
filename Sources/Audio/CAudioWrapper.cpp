#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioWrapperGlobalParam.h"

namespace tml {

CAudioWrapper::CAudioWrapper() : m_programChangeBridge(this) {}

CAudioWrapper::~CAudioWrapper() = default;

int32_t CAudioWrapper::resizeEditor(int32_t, int32_t) {
    return 0;
}

CErrorList* CAudioWrapper::init() {
    return nullptr;
}
CErrorList* CAudioWrapper::acquirePluginCode() {
    return nullptr;
}
CErrorList* CAudioWrapper::parseVersion() {
    return nullptr;
}
void CAudioWrapper::setHostParam(CAudioParam*, double, bool, double, CObject*) {}
CAudioWrapper::CGlobalParam* CAudioWrapper::addGlobalParam() {
    return nullptr;
}
void CAudioWrapper::postInit() {}
void CAudioWrapper::resume() {}
void CAudioWrapper::suspend() {}
void CAudioWrapper::reconfigure() {}
void CAudioWrapper::setSampleRate(double) {}
void CAudioWrapper::setOffline(bool) {}
void CAudioWrapper::setHostTempo(double) {}
void CAudioWrapper::setHostRecording(bool) {}
void CAudioWrapper::setHostLatencyChanged() {}
void CAudioWrapper::clearHostLatencyChanged() {}
bool CAudioWrapper::applyWindowSize() {
    return false;
}
CErrorList* CAudioWrapper::getChunk(CMemoryBlock&, bool, bool) {
    return nullptr;
}
CErrorList* CAudioWrapper::setChunk(const void*, int32_t, bool, bool) {
    return nullptr;
}
int32_t CAudioWrapper::getInputChannelCount() {
    return m_inputChannelCount;
}
int32_t CAudioWrapper::getOutputChannelCount() {
    return m_outputChannelCount;
}
int32_t CAudioWrapper::getSidechainChannelCount() {
    return m_sidechainChannelCount;
}
double CAudioWrapper::getSampleRate() {
    return 44100.0;
}
void CAudioWrapper::beginParamEdit(CAudioParam*, int32_t, int32_t) {}
void CAudioWrapper::endParamEdit(CAudioParam*, int32_t, int32_t) {}
void CAudioWrapper::importChannelLabels() {}
void CAudioWrapper::editParamGesture(int32_t, bool) {}
bool CAudioWrapper::setIoChannelCounts(int32_t, int32_t, int32_t) {
    return false;
}
void CAudioWrapper::CWinSizeParamListener::onBridgeNotify(const CBridgeNotification*) {}
void CAudioWrapper::CProgramChangeBridge::onBridgeNotify(const CBridgeNotification*) {}

} // namespace tml
