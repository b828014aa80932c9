#include "Audio/VST/CAudioWrapperVSTEditor.h"

#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"

namespace tml {

CAudioWrapperVSTEditor::CAudioWrapperVSTEditor(AudioEffect* effect, int32_t width, int32_t height,
                                               CObject* audioRoot)
    : AEffEditor(effect), m_audioRootCell(audioRoot) {
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = int16_t(height);
    m_rect.right = int16_t(width);
}

CAudioWrapperVSTEditor::~CAudioWrapperVSTEditor() {
    destroyUserInterface();
}

bool CAudioWrapperVSTEditor::getRect(ERect** rect) {
    if (!rect) return false;
    *rect = &m_rect;
    return true;
}

void CAudioWrapperVSTEditor::setSize(int32_t width, int32_t height) {
    m_rect.right = int16_t(width);
    m_rect.bottom = int16_t(height);
}

bool CAudioWrapperVSTEditor::open(void* window) {
    if (!kHasWindow || m_uiRoot) return false;
    CApplication* application = CApplication::instance();
    if (!application) return false;
    systemWindow = window;
    CObject* root = nullptr;
    if (CErrorList* error = application->initRootObject(root, CString())) {
        CSystem::showErrorWindow(TML_PASS(error, CString::empty()));
        if (root) CObject::destroyTree(root);
        return false;
    }
    m_uiRoot = root;
    // The connector's way to the audio side, the host's window, and the text the description shows.
    if (CErrorList* error = root->setAttrPointer(CString("BaseConnectorRootPtr"), &m_audioRootCell))
        CErrorList::logAndDelete(error);
    if (CErrorList* error = root->setAttrPointer(CString("ParentWindow"), window))
        CErrorList::logAndDelete(error);
    if (CErrorList* error =
            root->setAttribute(CString("plugin-tech"), CString("VST PlugIn Technology by Steinberg"), true))
        CErrorList::logAndDelete(error);
    if (CErrorList* error = root->loadDescription(CString("UserInterface.xml"), true)) {
        CSystem::showErrorWindow(TML_PASS(error, CString::empty()));
        destroyUserInterface();
        return false;
    }
    m_windowRenderer = root->findObject(CString("ui.main-window.window-renderer"));
    if (!m_windowRenderer) {
        destroyUserInterface();
        return false;
    }
    return true;
}

void CAudioWrapperVSTEditor::close() {
    // The host's window stays recorded (isOpen), as the host left it.
    destroyUserInterface();
}

// The window layer has no renderer class yet (kHasWindow): an open editor would hand the host's idle
// calls to its host-idle operation, and the wheel to its host-wheel operation as one step down for a
// negative distance and one up otherwise, answering what that returns. Until then nothing takes
// either.
void CAudioWrapperVSTEditor::idle() {}

bool CAudioWrapperVSTEditor::onWheel(float distance) {
    return false;
}

void CAudioWrapperVSTEditor::destroyUserInterface() {
    CObject* root = m_uiRoot;
    m_uiRoot = nullptr;
    m_windowRenderer = nullptr;
    if (root) CObject::destroyTree(root);
}

} // namespace tml
