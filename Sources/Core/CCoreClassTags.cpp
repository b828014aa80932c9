#include "Core/CCoreClassTags.h"

#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimer.h"
#include "Core/ObjectClass.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
constexpr CClassTagEntry kCoreRows[] = {
    classRow<CAttrDoubler>("core:attr-doubler"),
    classRow<CObject>("core:object"),
    classRow<CSharedAttribute>("core:shared-attribute"),
    classRow<CTimer>("core:timer"),
    CClassTagTable::kEndRow,
};

} // namespace

const CClassTagEntry* CCoreClassTags::rows() {
    return kCoreRows;
}

} // namespace tml
