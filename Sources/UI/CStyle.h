#pragma once
// The editor's look (class tag "ui:style", the object "ui.style"): the user's four switches
// "ui-flat-panels", "ui-shadows", "ui-spotlight" and "ui-textures" (linked to the per-user shared
// attributes of "ui.global-data") become derived attributes of this object, to which the views of
// the description link theirs ("{*/ui.style panel-color}"), so that one switch restyles the whole
// editor:
//   button-image-set           "shared::is.buttonreal" when flat, else "shared::is.button"
//   is-global-light-hidden     1 without spotlight, else 0
//   is-shadow-hidden           1 without shadows, else 0
//   title-frame-spread         "1" when flat, else "0"
//   overlay-gradient-opacity   0 when flat; else 0.66 with spotlight, 1.0 without
//   scroller-shadow-opacity    0.33 with shadows, else 0
//   overlay-texture-opacity    with textures 0.5 flat, 1.0 realistic; without 0 flat, 0.33 realistic
//   panel-color                "RealisticPanel" when realistic without textures, else "Panel"
//   panel-gradient-color       "PanelGradient" with textures, else "RealisticPanelGradient"
// After each change the root view of every open window (of "ui.window-shared-data") is redrawn
// whole; without the window shared data the attributes are still set. User-interface thread only.
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CWindowSharedData.h"

namespace tml {

class CStyle : public CObject {
    TML_OBJECT_CLASS(CStyle)

public:
    CStyle() = default;

    // Runs CObject's, then binds the reference to "ui.window-shared-data".
    [[nodiscard]] CErrorList* init() override;

    // Each runs update.
    [[nodiscard]] virtual CErrorList* attrUiFlatPanels(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrUiShadows(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrUiSpotlight(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrUiTextures(CAttrValue* value);

    // Binds the four switches (the class of the "ui:style" row).
    static void describe(CClassBinder<CStyle>& binder);

    // Sets the nine derived attributes from the switches, each at once and passed on to the
    // attributes linked to it, then redraws the open windows. The first error ends it (nothing is
    // redrawn then).
    [[nodiscard]] CErrorList* update();

    CTarget<CWindowSharedData*> windowSharedData;
};

} // namespace tml
