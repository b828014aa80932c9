#pragma once
// The program-wide service through which a view asks the user for files to open, a name to save
// under, or a folder. The view fills a CFileDialogRequest and hands it to createDialog, which
// returns at once: the request is stored under a new id with a hidden window of its own on the
// requester's message loop, and the message WM_UI_FILE_DIALOG with the id is posted to it. When
// that message arrives, handleEvent starts the desktop's file chooser (CFileChooser) and returns;
// a timer of the hidden window polls it every 50 ms. When the user has chosen, the result travels
// back as the request's result event, sent with force through the requester's notify server to
// its full name, so that it arrives through the requester's event bridge. Nothing points to the
// requester: a requester whose tree is gone receives nothing, and its chooser is ended at the next
// tick. Every request ends with its hidden window destroyed and its entry erased.
//
// Result arguments: a copy of resultArgs; "path" (the folder with a trailing '/', or in folder
// mode the folder itself); without isMultiSelect "filename" and "extension", with it "filecount"
// and "filename1", "extension1" ... in the chooser's order. Names without an extension get the
// default extension. With folderKey, the delivered path is remembered as that 'adat' item of
// CLocalData and the next request with the key starts there.
//
// The requesters' user-interface threads; the request map is guarded by a lock.
#include "Core/CAttrMap.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CWindowClass.h"
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

class CObject;
class CView;

struct CFileDialogRequest {
    // 0 open (existing files, possibly several), 1 save under a name, 2 pick a folder.
    int32_t mode = 0;
    // The folder to start in; empty or "." leaves it to the chooser.
    CString initialFolder{"."};
    CString fileName;
    // Without the dot; completes chosen names that have none.
    CString defaultExtension;
    // Extension without the dot -> description, in key order.
    CMap<CString, CString> filters;
    bool isMultiSelect = false;
    CString resultEvent;
    CAttrMap resultArgs;
    // The CLocalData item that remembers the last folder; empty for none.
    CString folderKey;
};

struct CFileDialogEntry {
    // The hidden window; 0 marks an id without a request.
    WindowHandle dialogWindow = 0;
    // The requesting view's window; 0 when it had none.
    WindowHandle ownerWindow = 0;
    CFileDialogRequest request;
    CString requesterName;
    int32_t notifyServerId = 0;
    // The root of the requester's tree, used only while its notify server exists (the root owns
    // it), to find the requester for an error popup.
    CObject* requesterRoot = nullptr;
};

class CFileDialog : public CWindowClass<CFileDialog> {
public:
    static constexpr const char* kSuffix = "FileDialog";
    static constexpr uint32_t WM_UI_FILE_DIALOG = 0x1403;
    static constexpr uint32_t kPollMs = 50;

    // Registers the hidden windows' class, baseName + "FileDialog"; an existing class counts as
    // success.
    [[nodiscard]] static CErrorList* init(const CString& baseName);
    // Queues the request of the view (see the file comment); an error when it cannot be queued, in
    // which case nothing remains of it.
    [[nodiscard]] static CErrorList* createDialog(CView* requester, CFileDialogRequest request);
    // The hidden windows' procedure: WM_UI_FILE_DIALOG runs handleEvent for lParam (an error is
    // logged), the timer polls the request's chooser.
    static intptr_t windowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Starts the chooser of the request; nothing for an id without a request. An invalid mode, or
    // no chooser program (the requester shows it in its error popup), ends the request.
    [[nodiscard]] static CErrorList* handleEvent(int32_t id);
    // A copy of the entry of the id; an empty entry for an id without a request.
    static CFileDialogEntry getEntry(int32_t id);
    // Requests not yet ended.
    static int32_t pendingCount();
    // At unload: ends every running chooser, forgets the requests and releases the class.
    static void releaseAll();

private:
    struct Run;
    struct State;
    static State& state();
    static void poll(int32_t id);
    // Delivers the names (none: nothing) and ends the request.
    static void sendResult(int32_t id, const COwnedArray<CString>& names);
    static void removeRequest(int32_t id, bool terminate);
};

} // namespace tml
