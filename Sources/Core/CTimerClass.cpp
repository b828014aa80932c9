#include "Core/CTimerClass.h"

#include "Core/CTimer.h"
#include "Platform/CWindowRegistry.h"

#include <string>

namespace tml {

namespace {

std::string registryName(const CString& name) {
    const CString utf8 = name.toUTF8();
    return std::string(utf8.chars8(), size_t(utf8.length()));
}

} // namespace

CTimerClass& CTimerClass::record() {
    static CTimerClass timerClass;
    return timerClass;
}

CTimerClass::~CTimerClass() {
    if (m_registered) CWindowRegistry::unregisterClass(registryName(m_className));
}

CErrorList* CTimerClass::init(const CString& baseName) {
    CTimerClass& r = record();
    r.m_className = baseName;
    r.m_className.append(kSuffix);
    r.m_className.makeWide();
    const int error = CWindowRegistry::registerClass(registryName(r.m_className), &CTimer::timerWindowProc);
    if (error == 0) {
        r.m_registered = true;
        return nullptr;
    }
    // A class made by another copy of the library stays that copy's.
    if (error == windowError::kClassExists) return nullptr;
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CTimerClass_init_ClassRegError Unable to register timer window class '%1': "
                     "error %2.",
                     r.m_className, CString::fromInt(error));
}

void CTimerClass::deinit() {
    CTimerClass& r = record();
    if (r.m_registered) {
        // A class that still has windows stays registered, and the record tries again at unload.
        const int error = CWindowRegistry::unregisterClass(registryName(r.m_className));
        if (error != 0 && error != windowError::kNoSuchClass) return;
    }
    r.m_registered = false;
    r.m_className = CString();
}

const CString& CTimerClass::className() {
    return record().m_className;
}

bool CTimerClass::isRegistered() {
    return record().m_registered;
}

} // namespace tml
