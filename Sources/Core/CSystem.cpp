/*
 * Connects the framework to the system for window messages, fatal errors, the module's location
 * and the clipboard. A fatal error is logged and printed before any window is tried, so its text
 * survives when no window can be shown. The module path and folder are shared by all threads
 * behind one lock; they are empty until a path is set, either found through the dynamic loader or
 * given by the host. Clipboard texts cross to the backend as UTF-8.
 */
#include "Core/CSystem.h"

#include "Core/Log.h"
#include "Core/Utf8String.h"
#include "Platform/CMessageLoop.h"
#include "Platform/CSystemBackend.h"
#include "Platform/CWindowRegistry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace tml {

namespace {

// path and folder are written and read only while lock is held.
struct ModulePath {
    std::mutex lock;
    CString path;
    CString folder;
};

// A local static is constructed on first use, once even when threads race for it, so code that
// runs during static initialization can already call this.
ModulePath& modulePathState() {
    static ModulePath state;
    return state;
}

} // namespace

CErrorList* CSystem::sendEvent(WindowHandle window, uint32_t message, int32_t value) {
    const int error = CMessageLoop::post(window, message, 0, intptr_t(value));
    if (error)
        return TML_ERROR(CString::empty(), "@tmlstr_CSystem_sendEvent_PostMessage Post message error %1.",
                         CString::fromInt(error));
    // Null means that the message was posted.
    return nullptr;
}

// The product carries no support address of its own; the text names the support staff instead.
const CString& CSystem::apologyText() {
    static const CString text(
        "An issue has happened when executing Tarmilo application.\n\nIf this issue persists please contact "
        "Tarmilo support staff as soon as possible. Please copy the following information to the clipboard "
        "by selecting its text and pressing Ctrl+Insert, and send it via e-mail to the Tarmilo support "
        "staff. Use "
        "Shift+Insert to insert information from the clipboard into your e-mail message.");
    return text;
}

intptr_t CSystem::errorWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Closing ends the window; a window system's backend runs the rest.
    return 0;
}

// The list belongs to this function from the call on, so the caller must not touch it afterwards.
// Its text is collected first because the list is gone before the output starts.
void CSystem::showErrorWindow(CErrorList* list) {
    CString text;
    if (!list) {
        text = kNoDetails;
        writeLog(text);
    } else {
        CErrorList::log(list);
        for (int i = 0; i < list->count(); ++i) {
            text.append(list->entry(i));
            text.append("\r\n");
        }
        delete list;
    }
    const std::string details = utf8String(text);
    std::fprintf(stderr, "%s:\n%s\n", kErrorWindowTitle, details.c_str());
    // Pushes the text out before the backend is called, which may not return until the window has
    // been dealt with.
    std::fflush(stderr);

    // The class is registered while the window is shown: a second fatal error meanwhile (on another
    // thread) shows nothing, as its text has been logged already.
    if (CWindowRegistry::registerClass(kErrorWindowClass, &CSystem::errorWindowProc) != 0) return;
    CSystemBackend::current().showErrorWindow(kErrorWindowTitle, utf8String(apologyText()), details);
    // Frees the class name again; while it stayed registered, later errors would get no window.
    CWindowRegistry::unregisterClass(kErrorWindowClass);
}

void CSystem::initModulePath() {
    Dl_info info;
    // Looking up this function's own address finds the library that contains it, which need not be
    // the main executable.
    if (!::dladdr(reinterpret_cast<const void*>(&CSystem::initModulePath), &info) || !info.dli_fname ||
        !info.dli_fname[0])
        return;
    // With a null buffer realpath allocates the result, so it must be released with free once
    // decoded. A relative name is resolved against the current directory at the time of this call.
    char* resolved = ::realpath(info.dli_fname, nullptr);
    if (!resolved) return;
    CString path;
    path.assignUTF8(resolved);
    std::free(resolved);
    setModulePath(path);
}

void CSystem::setModulePath(const CString& path) {
    // Everything is prepared on a local copy, so the lock below is held only for the assignments.
    // "C:\app\m.so" becomes "C:/app/m.so", the last slash is at 6, and the folder is the first 7
    // units, "C:/app/".
    CString modulePath(path);
    for (int i = 0; i < modulePath.length(); ++i)
        if (modulePath.unitAt(i) == '\\') modulePath.setUnitAt(i, '/');
    modulePath.makeWide();
    int lastSlash = -1;
    for (int i = 0; i < modulePath.length(); ++i)
        if (modulePath.unitAt(i) == '/') lastSlash = i;

    ModulePath& state = modulePathState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.path = modulePath;
    if (lastSlash >= 0) state.folder = modulePath.mid(0, lastSlash + 1);
}

CString CSystem::modulePath() {
    ModulePath& state = modulePathState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The copy is made while the lock is held; a reference would let the caller read the string
    // during a later setModulePath.
    return state.path;
}

// Path and folder are fetched under separate locks, so a setModulePath between the two calls can
// yield a pair that does not belong together.
CString CSystem::moduleFolder() {
    ModulePath& state = modulePathState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.folder;
}

void getClipboardText(CString& out) {
    // Cleared first, so that the early return leaves an empty text and not the caller's old one.
    out = CString();
    std::string text;
    if (!CSystemBackend::current().getClipboardText(text)) return;
    // The text ends at its first zero unit.
    out.assignUTF8(text.c_str());
    out.makeWide();
}

void setClipboardText(const CString& text) {
    CSystemBackend::current().setClipboardText(utf8String(text));
}

} // namespace tml
