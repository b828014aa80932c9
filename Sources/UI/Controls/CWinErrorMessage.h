#pragma once
// The error-message window (class tag "ui:win-error-message"): the window-drag frame at the root of
// the error popup that a view opens from its "win-error-message-tag" template, with the message
// text in its attribute "title-message". It adds the event "copy-to-clipboard" to the view's
// description.
#include "UI/Controls/CWinDrag.h"

namespace tml {

template <typename T> class CClassBinder;

class CWinErrorMessage : public CWinDrag {
    TML_OBJECT_CLASS(CWinErrorMessage)

public:
    CWinErrorMessage() = default;
    ~CWinErrorMessage() override = default;

    // Binds "copy-to-clipboard".
    static void describe(CClassBinder<CWinErrorMessage>& binder);

    // "copy-to-clipboard": puts "title-message" (missing: the empty text) on the clipboard; always
    // succeeds, also when the clipboard cannot be had.
    [[nodiscard]] virtual CErrorList* onCopyToClipboard();
};

} // namespace tml
