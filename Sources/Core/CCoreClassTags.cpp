#include "Core/CCoreClassTags.h"

#include "Core/CObject.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kRows[] = {
    {"core:object", &CObject::createInstance<CObject>, &CObject::describe},
    {"", nullptr, nullptr},
};

} // namespace

const CClassTagEntry* CCoreClassTags::rows() {
    return kRows;
}

} // namespace tml
