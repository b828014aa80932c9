#include "UI/CUIClassTags.h"

#include "Core/ObjectClass.h"
#include "UI/CStdEventBridge.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
constexpr CClassTagEntry kRows[] = {
    classRow<CStdEventBridge, &CStdEventBridge::create>("ui:ui-event-bridge"),
    CClassTagTable::kEndRow,
};

} // namespace

const CClassTagEntry* CUIClassTags::rows() {
    return kRows;
}

} // namespace tml
