/*
 * Carries a file request from createDialog through a posted message to handleEvent, which starts
 * the chooser, and then through timer ticks to poll, which ends in sendResult or removeRequest.
 * Two maps under one lock share the state: requests holds what was asked, runs holds the live
 * chooser from handleEvent on. The id links the maps, the posted message and the hidden window's
 * user data. Callers work on copies of the entry, so the lock is held only briefly.
 */
#include "UI/CFileDialog.h"

#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CNotifyServer.h"
#include "Core/Utf8String.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CFileChooserBackend.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CMessageLoop.h"
#include "Platform/CNativeWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CView.h"

#include <sys/stat.h>

#include <memory>

namespace tml {

namespace filedialog {

// Identifies the polling timer of a hidden window; windowProc ignores other timer ids.
constexpr uintptr_t kPollTimer = 1;

CString fromUtf8(const std::string& text) {
    CString out;
    out.assignUTF8(text.c_str());
    return out;
}

// The text after the last '.', empty without one.
CString extensionOf(const CString& name) {
    const int dot = name.findLast(CString("."));
    // Only the last dot counts: "a.tar.gz" gives "gz".
    return dot < 0 ? CString() : name.mid(dot + 1, name.length() - dot - 1);
}

// The name completed with the default extension when it has none; completed tells whether it was.
CString completedName(const CString& name, const CString& defaultExtension, CString& extension,
                      bool* completed = nullptr) {
    CString out(name);
    extension = extensionOf(name);
    if (completed) *completed = false;
    // With default "wav", "song" becomes "song.wav" and extension is set to "wav"; "song.mp3"
    // stays as it is with extension "mp3". Without a default the name is returned unchanged.
    if (extension.isEmpty() && !defaultExtension.isEmpty()) {
        extension = defaultExtension;
        out.append(".");
        out.append(extension);
        if (completed) *completed = true;
    }
    return out;
}

// The text after the last '/', and the folder up to and including it.
void splitPath(const CString& path, CString& folder, CString& name) {
    const int slash = path.findLast(CString("/"));
    if (slash < 0) {
        folder = CString();
        name = path;
        return;
    }
    // The slash stays with the folder: "/home/a/x.wav" gives "/home/a/" and "x.wav", so folder and
    // name can simply be joined again.
    folder = path.mid(0, slash + 1);
    name = path.mid(slash + 1, path.length() - slash - 1);
}

bool fileExists(const CString& path) {
    struct stat info {};
    // True for a folder as well as a file; a path that stat cannot reach for whatever reason
    // counts as not existing.
    return stat(utf8String(path).c_str(), &info) == 0;
}

} // namespace filedialog

// What runs for a request after handleEvent: its chooser or overwrite question, and the names
// waiting for the question's answer.
struct CFileDialog::Run {
    // First the file chooser, later the overwrite question when one is needed; confirming tells
    // which of the two poll is looking at.
    std::unique_ptr<CFileChooser> chooser;
    bool confirming = false;
    // Kept as the chooser returned them, before completion, because sendResult completes names
    // itself.
    COwnedArray<CString> names;
};

struct CFileDialog::State {
    // Guards both maps and nextId. It does not guard the contents of a Run, which are used after
    // the lock is released.
    CCriticalSection lock;
    CMap<int32_t, CFileDialogEntry> requests;
    int32_t nextId = 1;
    // Each request's run, used only by its window's thread; the map under the lock.
    CMap<int32_t, Run*> runs;
};

CFileDialog::State& CFileDialog::state() {
    // Made on first use; the language makes this initialisation happen once even when several
    // threads arrive together.
    static State instance;
    return instance;
}

CErrorList* CFileDialog::init(const CString& baseName) {
    // Zero means success and gives a null result; another code is put into the error text along
    // with the class name.
    const int error = record().registerClass(baseName, kSuffix, &CFileDialog::windowProc);
    if (error == 0) return nullptr;
    return TML_ERROR(
        CString::empty(),
        "@tmlstr_CFileDialog_init_RegClassError Unable to register window class '%1' (error %2).",
        className(), CString::fromInt(error));
}

CFileDialogEntry CFileDialog::getEntry(int32_t id) {
    State& s = state();
    CCriticalSectionLock guard(s.lock);
    const auto* node = s.requests.find(id);
    // Returned by value, so the caller can go on using it without the lock and after the request
    // has been erased.
    return node ? node->value() : CFileDialogEntry();
}

int32_t CFileDialog::pendingCount() {
    State& s = state();
    CCriticalSectionLock guard(s.lock);
    return s.requests.count();
}

CErrorList* CFileDialog::createDialog(CView* requester, CFileDialogRequest request) {
    if (!requester)
        return TML_ERROR(CString::empty(), "@tmlstr_CFileDialog_createDialog_NoView No requesting view.");
    const WindowHandle owner = requester->getWindowHandle();
    int windowError = 0;
    // The window is made before anything is stored, so a failure here leaves nothing to undo.
    const WindowHandle window = CWindowRegistry::createWindow(registryName(), nullptr, &windowError);
    if (!window)
        return TML_ERROR(requester->fullName(),
                         "@tmlstr_CFileDialog_createDialog_CreateWin Unable to create new window (error %1).",
                         CString::fromInt(windowError));

    CFileDialogEntry entry;
    entry.dialogWindow = window;
    entry.ownerWindow = owner;
    entry.requesterName = requester->fullName();
    entry.notifyServerId = requester->getNotifyServerId();
    // A requester without a root above it is taken as the root itself.
    entry.requesterRoot = requester->root() ? requester->root() : requester;
    entry.request = request;
    CFileDialogRequest& r = entry.request;
    // Characters no file name of the other desktops may hold become blanks.
    if (r.mode == 1)
        for (int i = 0; i < r.fileName.length(); ++i) switch (r.fileName.unitAt(i)) {
            case '|':
            case '\\':
            case '/':
            case '*':
            case '"':
            case '>':
            case '<':
            case '?':
                r.fileName.setUnitAt(i, ' ');
                break;
            default:
                break;
            }
    // Without a default of its own, a request takes the first filter key: filters "aif" and "wav"
    // give "aif".
    if (r.defaultExtension.isEmpty() && !r.filters.isEmpty())
        r.defaultExtension = r.filters.begin().node()->key();
    if (!r.folderKey.isEmpty()) {
        CMemoryBlock data;
        CLocalData::instance().readData(r.folderKey, data, CApplicationData::kTypeData, true);
        // When nothing is remembered, the initial folder set by the requester stays in force.
        if (data.size() > 0) {
            CMemoryReader reader(data.data(), data.size());
            CString folder;
            // A damaged item only costs the remembered folder: the dialog still opens.
            if (CErrorList* error = reader.readString(folder))
                CErrorList::logAndDelete(TML_PASS(error, requester->fullName()));
            else
                r.initialFolder = folder;
        }
    }

    State& s = state();
    int32_t id = 0;
    {
        // Id and entry are stored under one hold of the lock, so two threads cannot take the same
        // id.
        CCriticalSectionLock guard(s.lock);
        id = s.nextId;
        s.requests.findOrInsert(id)->value() = entry;
        // Added as unsigned because signed overflow is undefined; after 2147483647 the ids go on
        // at -2147483648.
        s.nextId = int32_t(uint32_t(s.nextId) + 1u);
    }
    // A timer message carries the timer's id, not the request's, so poll gets the request id from
    // the window.
    CWindowRegistry::setUserData(window, reinterpret_cast<void*>(intptr_t(id)));
    // Posted last, when entry and user data are in place for handleEvent to find. If posting
    // fails, removeRequest takes back both the entry and the window.
    if (const int error = CMessageLoop::post(window, WM_UI_FILE_DIALOG, 0, id)) {
        removeRequest(id, false);
        return TML_ERROR(
            requester->fullName(),
            "@tmlstr_CFileDialog_createDialog_Post Unable to post the file dialog message (error %1).",
            CString::fromInt(error));
    }
    return nullptr;
}

intptr_t CFileDialog::windowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CFloatingPointGuard guard;
    if (message == WM_UI_FILE_DIALOG) {
        // A window procedure has no caller that could take the error, so it is logged and deleted
        // here.
        if (CErrorList* error = handleEvent(int32_t(lParam))) CErrorList::logAndDelete(error);
    } else if (message == windowMessage::kTimer && wParam == filedialog::kPollTimer) {
        poll(int32_t(reinterpret_cast<intptr_t>(CWindowRegistry::userData(window))));
    }
    return 0;
}

CErrorList* CFileDialog::handleEvent(int32_t id) {
    const CFileDialogEntry entry = getEntry(id);
    // An entry that is gone comes back with a zero window, so a late message for an ended request
    // does nothing.
    if (!entry.dialogWindow) return nullptr;
    const CFileDialogRequest& r = entry.request;
    if (r.mode < 0 || r.mode > 2) {
        removeRequest(id, false);
        return TML_ERROR(entry.requesterName,
                         "@tmlstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }

    CFileChooserOptions options;
    options.mode = r.mode;
    if (!(r.initialFolder.isEmpty() || r.initialFolder == CString(".")))
        options.initialFolder = utf8String(r.initialFolder);
    options.fileName = utf8String(r.fileName);
    options.multiSelect = r.isMultiSelect;
    // The chooser preselects the first filter: the default extension's, then the others in key order.
    if (const auto* preferred = r.filters.find(r.defaultExtension))
        options.filters.push_back({utf8String(preferred->key()), utf8String(preferred->value())});
    // The default's filter was added above and is skipped here to avoid listing it twice: "aif",
    // "mid", "wav" with default "wav" give "wav", "aif", "mid".
    for (auto* node = r.filters.begin().node(); node; node = node->next())
        if (!(node->key() == r.defaultExtension))
            options.filters.push_back({utf8String(node->key()), utf8String(node->value())});
    if (CNativeWindowSystem* system = CNativeWindowSystem::installed())
        options.ownerWindow = entry.ownerWindow ? system->displayWindowId(entry.ownerWindow) : 0;

    std::string failure;
    std::unique_ptr<CFileChooser> chooser = CFileChooserBackend::current().start(options, failure);
    if (!chooser) {
        const char* text =
            "@tmlstr_CFileDialog_handleEvent_NoChooser No file chooser was found (zenity or kdialog).";
        // The requester tells the user; its tree owns the server, so the root is alive with it.
        if (entry.requesterRoot && CNotifyServer::exists(entry.notifyServerId)) {
            // The popup needs a view whose full name is the stored one; otherwise only the
            // returned error reports the failure.
            auto* view = dynamic_cast<CView*>(entry.requesterRoot->findObject(entry.requesterName));
            if (view && view->fullName() == entry.requesterName)
                view->showErrorMessage(TML_ERROR(entry.requesterName, text), CString(), false);
        }
        removeRequest(id, false);
        return TML_ERROR(entry.requesterName, text);
    }
    // Owned by the runs map through a plain pointer: whoever takes it out of the map,
    // removeRequest or releaseAll, must delete it.
    auto* run = new Run();
    run->chooser = std::move(chooser);
    {
        CCriticalSectionLock guard(state().lock);
        state().runs.findOrInsert(id)->value() = run;
    }
    // Started only after the run is stored, since poll returns at once for an id without a run.
    CMessageLoop::setTimer(entry.dialogWindow, filedialog::kPollTimer, kPollMs);
    return nullptr;
}

// One tick of a request. A running chooser leaves everything for the next tick; a finished one
// leads to the result, to an overwrite question or to the end of the request.
void CFileDialog::poll(int32_t id) {
    const CFileDialogEntry entry = getEntry(id);
    Run* run = nullptr;
    {
        CCriticalSectionLock guard(state().lock);
        if (auto* node = state().runs.find(id)) run = node->value();
    }
    if (!entry.dialogWindow || !run) return;
    if (!CNotifyServer::exists(entry.notifyServerId)) {
        // The requester's tree is gone: nobody waits for the answer.
        removeRequest(id, true);
        return;
    }
    std::vector<std::string> chosen;
    std::string failure;
    const CFileChooser::State progress = run->chooser->poll(chosen, failure);
    if (progress == CFileChooser::State::Running) return;
    // The chooser is now the overwrite question, so its own output is not used: a yes sends the
    // stored names, any other end drops the request without a result.
    if (run->confirming) {
        if (progress == CFileChooser::State::Chosen) {
            COwnedArray<CString> names;
            // Copied, because sendResult ends the request and with it deletes the Run that holds
            // the originals.
            for (const CString* name : run->names) names.add(new CString(*name));
            sendResult(id, names);
        } else {
            removeRequest(id, false);
        }
        return;
    }
    if (progress != CFileChooser::State::Chosen) {
        if (progress == CFileChooser::State::Failed) logLine("File dialog: %s", failure.c_str());
        removeRequest(id, false);
        return;
    }
    COwnedArray<CString> names;
    for (const std::string& name : chosen) names.add(filedialog::fromUtf8(name));

    // The chooser confirmed the name it returned; a completed name that exists is asked about.
    if (entry.request.mode == 1 && names.count() == 1) {
        CString folder, name, extension;
        filedialog::splitPath(*names[0], folder, name);
        bool completed = false;
        const CString full =
            filedialog::completedName(name, entry.request.defaultExtension, extension, &completed);
        CString path(folder);
        path.append(full);
        // Choosing "/home/a/song" with default "wav" asks if "/home/a/song.wav" exists, a path the
        // chooser never saw. Choosing "/home/a/song.wav" itself is not asked about again.
        if (completed && !name.isEmpty() && filedialog::fileExists(path)) {
            const unsigned long owner =
                CNativeWindowSystem::installed() && entry.ownerWindow
                    ? CNativeWindowSystem::installed()->displayWindowId(entry.ownerWindow)
                    : 0;
            std::unique_ptr<CFileChooser> question =
                CFileChooserBackend::current().askOverwrite(utf8String(path), owner, failure);
            if (!question) {
                logLine("File dialog: %s", failure.c_str());
                removeRequest(id, false);
                return;
            }
            // Replaces the finished chooser in the same Run, so the timer already running polls
            // the question too.
            run->chooser = std::move(question);
            run->confirming = true;
            run->names.clear();
            run->names.add(new CString(*names[0]));
            return;
        }
    }
    sendResult(id, names);
}

void CFileDialog::sendResult(int32_t id, const COwnedArray<CString>& names) {
    const CFileDialogEntry entry = getEntry(id);
    if (!entry.dialogWindow) return;
    const CFileDialogRequest& r = entry.request;
    // Without a usable first name no event is sent, but the request is still ended below.
    if (names.count() > 0 && !names[0]->isEmpty()) {
        CString path(*names[0]);
        CAttrMap arguments(r.resultArgs);
        CString extension;
        // With several names the first is the folder and the files follow from index 1. "/home/a",
        // "x.wav", "y" with default "wav" give path "/home/a/", filename1 "x.wav", filename2
        // "y.wav" and filecount 2.
        if (names.count() > 1) {
            path.append("/");
            for (int i = 1; i < names.count(); ++i) {
                const CString name = filedialog::completedName(*names[i], r.defaultExtension, extension);
                CString nameKey("filename");
                nameKey.append(CString::fromInt(i));
                CString extensionKey("extension");
                extensionKey.append(CString::fromInt(i));
                arguments.setFromText(nameKey.chars8(), name);
                arguments.setFromText(extensionKey.chars8(), extension);
            }
            arguments.setInt("filecount", names.count() - 1);
        } else {
            CString name;
            // A picked folder goes out whole as the path, with name and extension empty; splitting
            // it would cut off its last part.
            if (r.mode == 2) {
                name = CString();
            } else {
                CString folder;
                filedialog::splitPath(path, folder, name);
                path = folder;
            }
            // An empty name is left alone, as completing it would give just a dot and the
            // extension.
            if (!name.isEmpty()) name = filedialog::completedName(name, r.defaultExtension, extension);
            // A multiple selection of one file still uses the numbered names, so the listener
            // reads one file and many in the same way.
            if (r.isMultiSelect) {
                arguments.setInt("filecount", 1);
                arguments.setFromText("filename1", name);
                arguments.setFromText("extension1", extension);
            } else {
                arguments.setFromText("filename", name);
                arguments.setFromText("extension", extension);
            }
        }
        arguments.setFromText("path", path);
        if (!r.folderKey.isEmpty()) {
            CMemoryWriteBuffer buffer;
            // Written in the form that createDialog reads back with readString. A failure to store
            // the folder is only logged and does not hold up the result.
            if (CErrorList* error = buffer.writeString(path)) {
                CErrorList::logAndDelete(TML_PASS(error, entry.requesterName));
            } else {
                CMemoryBlock data;
                buffer.getData(data, true);
                if (!CLocalData::instance().writeData(r.folderKey, data, nullptr,
                                                      CApplicationData::kTypeData))
                    logLine("File dialog: the folder of '%s' was not remembered",
                            utf8String(r.folderKey).c_str());
            }
        }
        // Sent while the request still exists; a failed delivery is logged and the request ends
        // all the same.
        if (CErrorList* error = CNotifyServer::notifyById(entry.notifyServerId, entry.requesterName,
                                                          r.resultEvent, arguments))
            CErrorList::logAndDelete(error);
    }
    removeRequest(id, false);
}

// Ends a request at whatever stage it is: without a run or an entry the matching steps are
// skipped, so a second call for the same id does nothing. Pass terminate when the chooser may
// still be running.
void CFileDialog::removeRequest(int32_t id, bool terminate) {
    State& s = state();
    Run* run = nullptr;
    {
        CCriticalSectionLock guard(s.lock);
        // Taken out of the map under the lock, then ended and deleted outside it, so other threads
        // do not wait for the chooser.
        if (auto* node = s.runs.find(id)) {
            run = node->value();
            s.runs.erase(node);
        }
    }
    if (run && terminate && run->chooser) run->chooser->terminate();
    delete run;
    // The entry is erased last because the window handle is still read from it here.
    const CFileDialogEntry entry = getEntry(id);
    if (entry.dialogWindow) CWindowRegistry::destroyWindow(entry.dialogWindow);
    CCriticalSectionLock guard(s.lock);
    if (auto* node = s.requests.find(id)) s.requests.erase(node);
}

void CFileDialog::releaseAll() {
    State& s = state();
    for (;;) {
        Run* run = nullptr;
        {
            CCriticalSectionLock guard(s.lock);
            // Leaving the loop also releases the lock, which the request loop below takes again.
            if (s.runs.isEmpty()) break;
            auto* node = s.runs.begin().node();
            run = node->value();
            s.runs.erase(node);
        }
        // Unlike in removeRequest, a chooser is ended here without asking for its state, since no
        // further tick will come to collect an answer.
        if (run->chooser) run->chooser->terminate();
        delete run;
    }
    {
        CCriticalSectionLock guard(s.lock);
        while (!s.requests.isEmpty()) {
            auto* node = s.requests.begin().node();
            CWindowRegistry::destroyWindow(node->value().dialogWindow);
            s.requests.erase(node);
        }
    }
    // The class is released last, after the windows made from it have been destroyed.
    release();
}

} // namespace tml
