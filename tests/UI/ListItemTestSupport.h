#pragma once
// What a list shows of an item text that a source hands it: the text as the text model keeps it,
// with "[N/A]" in front when the model shows it disabled. Sources hand names over as plain texts
// (CTextWrapper::plainText), whose marker the model takes off.
#include "Core/CString.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"

#include <string>

namespace tml::listitemtest {

inline std::string shownItem(const CString& item) {
    CTextWrapper model(nullptr);
    model.addParagraph(item);
    const CTextParagraph* paragraph = model.getParagraph(0);
    const CString bytes = paragraph->text.toUTF8();
    const std::string text(bytes.chars8(), size_t(bytes.length()));
    return paragraph->isDisabled ? "[N/A]" + text : text;
}

} // namespace tml::listitemtest
