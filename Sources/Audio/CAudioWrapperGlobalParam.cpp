#include "Audio/CAudioWrapperGlobalParam.h"

namespace tml {

CAudioWrapper::CGlobalParam::CGlobalParam() : m_dataBridge(this) {}
CAudioWrapper::CGlobalParam::~CGlobalParam() {
    CBridge::detach();
}
void CAudioWrapper::CGlobalParam::bind(CAudioParamCollector*, const CString&, CApplicationData*,
                                       const CString&) {}
void CAudioWrapper::CGlobalParam::onBridgeNotify(const CBridgeNotification*) {}
void CAudioWrapper::CGlobalParam::CDataBridge::onBridgeNotify(const CBridgeNotification*) {}

} // namespace tml
