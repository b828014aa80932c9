#pragma once
// Opens the web page named by its "url" attribute in the user's browser at each "open-url" (class
// tag "ui:url-opener"); the attribute is read at each event, so a changed address takes effect at
// the next one. Blanks in the address (leading and trailing ones too) become "%20"; nothing else is
// changed, and the text goes to the system backend as UTF-8. Only "http://" and "https://"
// addresses are opened; any other (or none) opens nothing and writes a diagnostic line. The event
// always succeeds.
#include "Core/CObject.h"

#include <string>

namespace tml {

class CURLOpener : public CObject {
    TML_OBJECT_CLASS(CURLOpener)

public:
    static void describe(CClassBinder<CURLOpener>& binder);

    CURLOpener() = default;

    [[nodiscard]] virtual CErrorList* onOpenURL();

    // The address as it is opened: every blank encoded, UTF-8.
    static std::string prepareUrl(const CString& url);
};

} // namespace tml
