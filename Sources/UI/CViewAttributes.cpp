// CView: the skin attributes (brush set, image set and range, colour prefix, palette, gradient
// animation) and the palette events.
#include "UI/CView.h"

#include "Other/CBrushSet.h"
#include "UI/CViewColorSlots.h"
#include "UI/CWindowRenderer.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace tml {

namespace {

// Built once on first use. Listening and unlistening both take the name from here, so the two
// always agree.
const CString& renderEventName() {
    static const CString name("render");
    return name;
}

const CString& gradientTimerName() {
    static const CString name("gradient-timer");
    return name;
}

// The full name of the window the view's root view names in "window"; empty without one.
CString windowFullName(const CView* view) {
    const CView* root = view->rootView ? view->rootView : view;
    const CString& path = root->getAttrString(CString("window"));
    return path.isEmpty() ? CString() : root->getFullName(path);
}

} // namespace

// Resolves the named brush set and picks from it the brush whose size is nearest to brushSize. An
// empty attribute clears both the set and the brush.
CErrorList* CView::attrBrushSet(CAttrValue*) {
    CBrushSet* set = nullptr;
    if (!getAttrString(CString("brush-set")).isEmpty()) {
        CBrushSetObject* object = nullptr;
        TML_CHECK_OWNER(findObjectByAttr(object, CString("brush-set"), false), fullName());
        set = object->brushSet();
    }
    // Assigned only after the lookup has succeeded, so a failed lookup leaves the previous set and
    // brush in place.
    brushSet = set;
    brush = nullptr;
    if (brushSet) {
        double best = 99999.0;
        for (CBrush* candidate : brushSet->brushes()) {
            const double distance = std::fabs(candidate->size() - brushSize);
            // The strict comparison lets the first of two equally near brushes win: for a
            // brushSize of 12, sizes 10 and 14 are both 2 away and the earlier one stays.
            if (distance < best) {
                best = distance;
                brush = candidate;
            }
        }
    }
    requestRedraw();
    return nullptr;
}

// Works like the brush set: an empty name clears the image set, and a failed lookup returns before
// the field changes.
CErrorList* CView::attrImageSet(CAttrValue*) {
    CImageSet* set = nullptr;
    if (!getAttrString(CString("image-set")).isEmpty()) {
        CImageSetObject* object = nullptr;
        TML_CHECK_OWNER(findObjectByAttr(object, CString("image-set"), false), fullName());
        set = object->imageSet();
    }
    imageSet = set;
    requestRedraw();
    return nullptr;
}

CErrorList* CView::attrImageSetRange(CAttrValue* value) {
    imageSetRange = value ? value->getString() : CString();
    // The range can change the content's natural size, so the view is measured again before it is
    // repainted.
    TML_CHECK_OWNER(measureContent(), fullName());
    requestRedraw();
    return nullptr;
}

CErrorList* CView::attrColor(CAttrValue* value) {
    // The prefix of shared colour slots belongs to the view that owns them.
    if (sharesColorSlots) return nullptr;
    const CString text = value ? value->getString() : CString();
    // The slots are marked dirty only when the prefix really differs; the repaint below is
    // requested either way.
    if (colorSlots && colorSlots->prefix != text) {
        colorSlots->prefix = text;
        colorSlots->isDirty = true;
    }
    requestRedraw();
    return nullptr;
}

CErrorList* CView::attrPalette(CAttrValue*) {
    TML_CHECK_OWNER(updatePalette(), fullName());
    return nullptr;
}

// Gives the colour slots the palette named by the attribute. Views with a parent view, views
// without slots and an empty name succeed with no change, so the lookup errors can arise only on a
// root view.
CErrorList* CView::updatePalette() {
    if (placementParent || !colorSlots) return nullptr;
    const CString& name = getAttrString(CString("palette"));
    if (name.isEmpty()) return nullptr;
    // A palette named "dark" is looked up as "pal.dark" from the shared root object, not relative
    // to this view.
    CString path("pal.");
    path.append(name);
    CObject* shared = CObject::sharedRoot();
    auto* object = shared ? dynamic_cast<CPaletteObject*>(shared->findObject(path)) : nullptr;
    if (!object)
        return TML_ERROR(
            fullName(), "@tmlstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.", name);
    if (!object->palette())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.", name);
    if (colorSlots->palette != object->palette()) {
        colorSlots->palette = object->palette();
        colorSlots->isDirty = true;
    }
    requestRedraw();
    return nullptr;
}

CErrorList* CView::onDynamicPaletteUpdated() {
    // Set without comparing palettes: the palette pointer may be the same as before while its
    // colours differ, which the test in updatePalette would not notice.
    if (colorSlots) colorSlots->isDirty = true;
    requestRedraw();
    return nullptr;
}

CErrorList* CView::attrIsGradientAnimated(CAttrValue* value) {
    bool animated = false;
    if (value && !value->readBool(animated)) animated = false;
    // This return also ends the descent, because children are reached only through a view whose
    // value changed.
    if (animated == isGradientAnimated) return nullptr;
    isGradientAnimated = animated;
    if (animated) {
        // The start time becomes the zero point of the wave in onGradientTimer, so each animation
        // begins at position 0.
        gradientStartTime = CWindowRenderer::renderTime();
        const CString window = windowFullName(this);
        if (!window.isEmpty()) listenObject(window, renderEventName(), gradientTimerName());
    }
    // The whole subtree follows; each child's handler passes the value on to its own children.
    const CString name("is-gradient-animated");
    for (int i = 0; i < childCount(); ++i) {
        CView* view = dynamic_cast<CView*>(child(i));
        // Skipping a read-only child skips its subtree too, since only the child's own handler
        // would pass the value on.
        if (!view || view->isReadOnly()) continue;
        TML_CHECK_OWNER(view->setAttrInt(name, animated ? 1 : 0, true), fullName());
    }
    return nullptr;
}

// Runs on the window's "render" event while the view listens to it. Switching the animation off
// does not stop the listening directly: the next call here puts the position back to 0 and then
// unlistens.
CErrorList* CView::onGradientTimer() {
    if (colorSlots) {
        double position = 0.0;
        if (isGradientAnimated) {
            constexpr double pi = std::numbers::pi;
            const double t = CWindowRenderer::renderTime() - gradientStartTime;
            // Swings between 0 and 1. At t = 0 the sine is -1 and the position 0; at t = pi * pi /
            // 20, about 0.49, it reaches 1, and after about 0.99 it is back at 0.
            position = 0.5 + 0.5 * std::sin(20.0 * t / pi - pi / 2.0);
        }
        // Slots are marked dirty only for a real move of the gradient, so a still position costs
        // no rebuild.
        if (std::fabs(position - colorSlots->gradientPosition) > DBL_EPSILON) {
            colorSlots->gradientPosition = position;
            colorSlots->isDirty = true;
        }
    }
    if (!isGradientAnimated) {
        const CString window = windowFullName(this);
        if (!window.isEmpty()) unlistenObject(window, renderEventName());
    }
    requestRedraw();
    return nullptr;
}

} // namespace tml
