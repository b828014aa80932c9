#include "UI/CWindowSharedData.h"

#include "Core/CArray.h"
#include "Core/ObjectClass.h"
#include "Platform/CCriticalSection.h"

namespace tml {

namespace {

// Every window shared data object of the process, under its lock.
struct SharedDataList {
    CCriticalSection lock;
    CArray<CWindowSharedData*> items;
};

SharedDataList& sharedDataList() {
    static SharedDataList list;
    return list;
}

} // namespace

CWindowSharedData::~CWindowSharedData() = default;

void CWindowSharedData::describe(CClassBinder<CWindowSharedData>& binder) {
    TML_BIND_ATTR(binder, "is-show-hints", attrIsShowHints);
}

CErrorList* CWindowSharedData::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    {
        SharedDataList& list = sharedDataList();
        CCriticalSectionLock guard(list.lock);
        list.items.add(this);
    }
    m_windowCloser.init(this, CString(".window-closer"), CString(), nullptr, CString());
    m_windowCloser.setReportMissing(true);
    m_windowOpener.init(this, CString(".window-opener"), CString(), nullptr, CString());
    m_windowOpener.setReportMissing(true);
    return nullptr;
}

CErrorList* CWindowSharedData::deinit() {
    {
        SharedDataList& list = sharedDataList();
        CCriticalSectionLock guard(list.lock);
        const int index = list.items.indexOf(this);
        if (index >= 0) list.items.removeAt(index);
    }
    return CObject::deinit();
}

CErrorList* CWindowSharedData::attrIsShowHints(CAttrValue* value) {
    m_isShowHints = value->getBool();
    return nullptr;
}

CView* CWindowSharedData::getViewAt(double x, double y, bool hint) {
    return nullptr;
}

CErrorList* CWindowSharedData::setHoverView(CView* view) {
    return nullptr;
}

CErrorList* CWindowSharedData::openWindow(const CString& opener, const CString& tag, const CString& name,
                                          const CAttrMap& attributes, const CString& waitFor,
                                          bool showErrors) {
    CWindowOpener* windowOpener = m_windowOpener.resolve();
    if (!windowOpener)
        TML_CHECK_OWNER(findObjectChecked(windowOpener, CString(".window-opener")), fullName());
    TML_CHECK_OWNER(windowOpener->openWindow(opener, tag, name, attributes, waitFor, showErrors), fullName());
    return nullptr;
}

int CWindowSharedData::listCount() {
    SharedDataList& list = sharedDataList();
    CCriticalSectionLock guard(list.lock);
    return list.items.count();
}

bool CWindowSharedData::isListed(const CWindowSharedData* data) {
    SharedDataList& list = sharedDataList();
    CCriticalSectionLock guard(list.lock);
    return list.items.indexOf(const_cast<CWindowSharedData*>(data)) >= 0;
}

} // namespace tml
