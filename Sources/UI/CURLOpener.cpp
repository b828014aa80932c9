/*
 * Handles "open-url" by encoding the address before testing it, so the web address test and the
 * system backend see the same bytes. An address that fails the test is logged and still reported
 * as success.
 */
#include "UI/CURLOpener.h"

#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "Platform/CSystemBackend.h"
#include "Platform/CUrlLauncher.h"

namespace tml {

void CURLOpener::describe(CClassBinder<CURLOpener>& binder) {
    TML_BIND_EVENT(binder, "open-url", onOpenURL);
}

std::string CURLOpener::prepareUrl(const CString& url) {
    const CString encoded = url.toUTF8();
    std::string out;
    out.reserve(size_t(encoded.length()));
    for (int i = 0; i < encoded.length(); ++i) {
        // The text is UTF-8 by now, so each unit is one byte and multi-byte characters are copied
        // unchanged.
        const char unit = char(encoded.unitAt(i));
        if (unit == ' ')
            out += "%20";
        else
            out += unit;
    }
    return out;
}

CErrorList* CURLOpener::onOpenURL() {
    const std::string url = prepareUrl(getAttrString(CString("url")));
    if (!CUrlLauncher::isWebAddress(url)) {
        logLine("Not a web address, not opened: '%s' // %s", url.c_str(), fullName().narrowed().chars8());
        return nullptr;
    }
    CSystemBackend::current().openUrl(url);
    return nullptr;
}

} // namespace tml
