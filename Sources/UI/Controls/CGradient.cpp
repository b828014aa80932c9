#include "UI/Controls/CGradient.h"

#include "Other/CImageSet.h"

namespace tml {

CGradient::~CGradient() {
    delete gradientImageSet;
}

CErrorList* CGradient::attrImageSet(CAttrValue*) {
    return nullptr;
}

} // namespace tml
