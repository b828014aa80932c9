/*
 * Turns four on/off switches into nine derived look attributes and then redraws the open windows.
 * Each switch has its own handler, but all of them run the same update, which ignores the value
 * passed in and reads the switches from the object itself. An error in any step ends the update
 * and comes back through the handler that started it. Redrawing comes last, so the views are
 * painted with the finished set of attributes.
 */
#include "UI/CStyle.h"

#include "Core/ObjectClass.h"
#include "UI/CView.h"

namespace tml {

void CStyle::describe(CClassBinder<CStyle>& binder) {
    TML_BIND_ATTR(binder, "ui-flat-panels", attrUiFlatPanels);
    TML_BIND_ATTR(binder, "ui-shadows", attrUiShadows);
    TML_BIND_ATTR(binder, "ui-spotlight", attrUiSpotlight);
    TML_BIND_ATTR(binder, "ui-textures", attrUiTextures);
}

CErrorList* CStyle::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    // The base initialisation has to succeed first; after an error the reference to the window
    // data is never bound.
    windowSharedData.init(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
    windowSharedData.setReportMissing(true);
    return nullptr;
}

CErrorList* CStyle::attrUiFlatPanels(CAttrValue*) {
    TML_CHECK_OWNER(update(), fullName());
    return nullptr;
}

CErrorList* CStyle::attrUiShadows(CAttrValue*) {
    TML_CHECK_OWNER(update(), fullName());
    return nullptr;
}

CErrorList* CStyle::attrUiSpotlight(CAttrValue*) {
    TML_CHECK_OWNER(update(), fullName());
    return nullptr;
}

CErrorList* CStyle::attrUiTextures(CAttrValue*) {
    TML_CHECK_OWNER(update(), fullName());
    return nullptr;
}

// All nine attributes are recomputed whatever switch changed, because several depend on two
// switches at once. An error part way leaves the attributes before it set.
CErrorList* CStyle::update() {
    const bool flat = getAttrBool(CString("ui-flat-panels"));
    const bool shadows = getAttrBool(CString("ui-shadows"));
    const bool spotlight = getAttrBool(CString("ui-spotlight"));
    const bool textures = getAttrBool(CString("ui-textures"));

    TML_CHECK_OWNER(setAttribute(CString("button-image-set"),
                                 CString(flat ? "shared::is.buttonreal" : "shared::is.button"), true),
                    fullName());
    TML_CHECK_OWNER(setAttrInt(CString("is-global-light-hidden"), spotlight ? 0 : 1, true), fullName());
    TML_CHECK_OWNER(setAttrInt(CString("is-shadow-hidden"), shadows ? 0 : 1, true), fullName());
    TML_CHECK_OWNER(setAttribute(CString("title-frame-spread"), CString(flat ? "1" : "0"), true), fullName());
    // Flat is tested first and wins: flat with spotlight gives 0.0, and spotlight counts only for
    // realistic panels.
    TML_CHECK_OWNER(setAttrReal(CString("overlay-gradient-opacity"),
                                flat        ? 0.0
                                : spotlight ? 0.66
                                            : 1.0,
                                true),
                    fullName());
    TML_CHECK_OWNER(setAttrReal(CString("scroller-shadow-opacity"), shadows ? 0.33 : 0.0, true), fullName());
    // With textures off, realistic panels still get 0.33 here and "RealisticPanel" below, while
    // flat ones get 0.0 and "Panel".
    TML_CHECK_OWNER(setAttrReal(CString("overlay-texture-opacity"),
                                textures ? (flat ? 0.5 : 1.0) : (flat ? 0.0 : 0.33), true),
                    fullName());
    TML_CHECK_OWNER(
        setAttribute(CString("panel-color"), CString(textures || flat ? "Panel" : "RealisticPanel"), true),
        fullName());
    TML_CHECK_OWNER(setAttribute(CString("panel-gradient-color"),
                                 CString(textures ? "PanelGradient" : "RealisticPanelGradient"), true),
                    fullName());

    // The open windows are named by their renderers, children of the windows' root views.
    CWindowSharedData* shared = windowSharedData.get();
    // The attributes are already set here, so missing window data counts as success.
    if (!shared) return nullptr;
    const COwnedArray<CString>& names = shared->windowNames();
    for (int i = 0; i < names.count(); ++i) {
        // A null entry or a name that finds no object is skipped, and the remaining windows are
        // still redrawn.
        const CObject* renderer = names[i] ? findObject(*names[i]) : nullptr;
        if (!renderer) continue;
        if (CView* root = dynamic_cast<CView*>(renderer->parent())) root->requestRedraw();
    }
    return nullptr;
}

} // namespace tml
