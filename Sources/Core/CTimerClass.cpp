/*
 * Registers the timers' window class through its shared record; the error text can use className()
 * because the record stores the name before it tries to register.
 */
#include "Core/CTimerClass.h"

#include "Core/CTimer.h"

namespace tml {

CErrorList* CTimerClass::init(const CString& baseName) {
    const int error = record().registerClass(baseName, kSuffix, &CTimer::timerWindowProc);
    if (error == 0) return nullptr;
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CTimerClass_init_ClassRegError Unable to register timer window class '%1': "
                     "error %2.",
                     className(), CString::fromInt(error));
}

} // namespace tml
