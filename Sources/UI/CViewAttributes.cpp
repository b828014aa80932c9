// CView: the skin attributes and the palette events. Each succeeds doing nothing until the views'
// skin attributes are built.
#include "UI/CView.h"

namespace tml {

CErrorList* CView::attrBrushSet(CAttrValue*) {
    return nullptr;
}

CErrorList* CView::attrColor(CAttrValue*) {
    return nullptr;
}

CErrorList* CView::attrImageSet(CAttrValue*) {
    return nullptr;
}

CErrorList* CView::attrImageSetRange(CAttrValue*) {
    return nullptr;
}

CErrorList* CView::attrIsGradientAnimated(CAttrValue*) {
    return nullptr;
}

CErrorList* CView::attrPalette(CAttrValue*) {
    return nullptr;
}

CErrorList* CView::onDynamicPaletteUpdated() {
    return nullptr;
}

CErrorList* CView::onGradientTimer() {
    return nullptr;
}

} // namespace tml
