/*
 * Maps the numeric result of the window class registration to an error object: zero becomes null,
 * meaning success, and another code goes into the message.
 */
#include "UI/CUIWindowClass.h"

#include "UI/CWindowProc.h"

namespace tml {

CErrorList* CUIWindowClass::init(const CString& baseName) {
    const int error = record().registerClass(baseName, kSuffix, &uiWindowProc, kStyle, WindowCursor::Arrow);
    if (error == 0) return nullptr;
    return TML_ERROR(
        CString::empty(),
        "@tmlstr_CWindowClass_init_RegClassError Unable to register window class '%1' (error %2).",
        className(), CString::fromInt(error));
}

} // namespace tml
