#include "Core/CCoreClassTags.h"

#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimer.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kRows[] = {
    {"core:attr-doubler", &CObject::createInstance<CAttrDoubler>, &CAttrDoubler::describe},
    {"core:object", &CObject::createInstance<CObject>, &CObject::describe},
    {"core:shared-attribute", &CObject::createInstance<CSharedAttribute>, &CSharedAttribute::describe},
    {"core:timer", &CObject::createInstance<CTimer>, &CTimer::describe},
    {"", nullptr, nullptr},
};

} // namespace

const CClassTagEntry* CCoreClassTags::rows() {
    return kRows;
}

} // namespace tml
