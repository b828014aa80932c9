#include "UI/CUIClassTags.h"

#include "Core/CObject.h"
#include "UI/CStdEventBridge.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kRows[] = {
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::describe},
    {"", nullptr, nullptr},
};

} // namespace

const CClassTagEntry* CUIClassTags::rows() {
    return kRows;
}

} // namespace tml
