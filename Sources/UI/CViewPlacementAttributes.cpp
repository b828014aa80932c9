// CViewBasePlacement: the 32 placement attribute handlers (the rules are summed up in the header).
// Every handler but the six that act on the view itself needs the view's area; on a view that is
// not initialised they check their keyword and change nothing else.
#include "UI/CViewBasePlacement.h"

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cfloat>
#include <cmath>

namespace tml {

namespace placementtext {

// The value of a number text, or fallback when the text is not one.
double number(const CString& text, double fallback) {
    bool ok = false;
    // The text is parsed in the width it is stored in, without converting it first. The parser's
    // flag, not the value, decides on the fallback, so a genuine "0" stays 0.
    const double value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    return ok ? value : fallback;
}

bool isPercent(const CString& text) {
    // Only the ending is looked at: "abc%" passes too and is then counted as 0 by percent.
    return text.matchWildcard(CString("*%"));
}

// N / 100 of a percent text; a malformed N counts as 0.
double percent(const CString& text) {
    // The last character is dropped unseen, so callers test with isPercent first. "25%" gives
    // 0.25.
    return number(text.mid(0, text.length() - 1), 0.0) / 100.0;
}

// A number text in layout pixels as window pixels; a malformed one is 0.
double pixels(const CString& text) {
    // With a uiScale of 1.5, "10" becomes 15. Keywords must be tested before this call, since any
    // text that is not a number ends up as 0.
    return number(text, 0.0) * uiScale;
}

double real(CAttrValue* value, double fallback) {
    // Leaves the conversion to the value itself, where number works from the text. The fallback
    // covers a value that cannot be read as a real.
    double result = 0.0;
    return value->readReal(result) ? result : fallback;
}

// The alignment keywords of one axis: first -1, "center" 0, last 1. False for any other text.
bool alignment(const CString& text, const char* first, const char* last, int32_t& result) {
    // result is written only on a match. The numbers agree with those of
    // CView::getAlignedImageCoords, where 0 centres and 1 means the far edge.
    if (text == first)
        result = -1;
    else if (text == "center")
        result = 0;
    else if (text == last)
        result = 1;
    else
        return false;
    return true;
}

double clampToUnit(double value) {
    // Used for both opacities: 1.7 becomes 1 and -0.2 becomes 0.
    return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

// The placement keywords in the order they are tried, with their kinds.
struct PlacementKeyword {
    const char* text;
    int32_t kind;
};
// The texts are all different and compared whole, so at most one entry fits. A new keyword needs
// only an entry here, unless its kind needs further data, as "match" does in attrPlacement.
constexpr PlacementKeyword kPlacements[] = {
    {"inline", CViewArea::placementInline},
    {"full", CViewArea::placementFull},
    {"top", CViewArea::placementTop},
    {"bottom", CViewArea::placementBottom},
    {"left", CViewArea::placementLeft},
    {"right", CViewArea::placementRight},
    {"overlay", CViewArea::placementOverlay},
    {"window-overlay", CViewArea::placementWindowOverlay},
    {"match", CViewArea::placementMatch},
    {"scroller-h", CViewArea::placementScrollerH},
    {"scroller-v", CViewArea::placementScrollerV},
    {"scroller-p", CViewArea::placementScrollerP},
};

} // namespace placementtext

using namespace placementtext;

CErrorList* CViewBasePlacement::attrAlignmentH(CAttrValue* value) {
    const CString& text = value->getString();
    int32_t result = 0;
    // The text is checked before the area is looked at, so a wrong keyword is reported even on a
    // view that has no area yet.
    if (!alignment(text, "left", "right", result))
        return TML_ERROR(
            fullName(),
            "@tmlstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.", text);
    if (viewArea) viewArea->setAlignmentH(result);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrAlignmentV(CAttrValue* value) {
    const CString& text = value->getString();
    int32_t result = 0;
    if (!alignment(text, "top", "bottom", result))
        return TML_ERROR(
            fullName(),
            "@tmlstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.", text);
    if (viewArea) viewArea->setAlignmentV(result);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrCompactWidth(CAttrValue* value) {
    const CString& text = value->getString();
    // "auto" leaves the compact width as it is; it does not reset one that was set earlier.
    if (text == "auto" || !viewArea) return nullptr;
    viewArea->setCompactWidth(pixels(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrCompactHeight(CAttrValue* value) {
    const CString& text = value->getString();
    // As for the width, "auto" changes nothing, and a malformed number sets 0.
    if (text == "auto" || !viewArea) return nullptr;
    viewArea->setCompactHeight(pixels(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrDrawOpacity(CAttrValue* value) {
    // A percent text is no number here.
    const double opacity = clampToUnit(number(value->getString(), 1.0));
    // An equal value stops here, which spares the redraw of the view and its children.
    if (std::fabs(opacity - drawOpacity) <= DBL_EPSILON) return nullptr;
    drawOpacity = opacity;
    // The opacity is brought up to date before the redraws are requested. Children are redrawn as
    // well because the opacity used in drawing is cumulative.
    updateDrawOpacity();
    requestRedraw();
    requestRedrawChildren();
    return nullptr;
}

CErrorList* CViewBasePlacement::attrHint(CAttrValue* value) {
    hint = value->getString();
    return nullptr;
}

CErrorList* CViewBasePlacement::attrInlineAlignmentH(CAttrValue* value) {
    const CString& text = value->getString();
    int32_t result = 0;
    if (!alignment(text, "left", "right", result))
        return TML_ERROR(fullName(),
                         "@tmlstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid "
                         "inline-alignment-h '%1'.",
                         text);
    // The inline alignment is kept apart from the one set by attrAlignmentH, though both use the
    // same three numbers.
    if (viewArea) viewArea->setInlineAlignmentH(result);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrInlineAlignmentV(CAttrValue* value) {
    const CString& text = value->getString();
    int32_t result = 0;
    if (!alignment(text, "top", "bottom", result))
        return TML_ERROR(fullName(),
                         "@tmlstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid "
                         "inline-alignment-v '%1'.",
                         text);
    if (viewArea) viewArea->setInlineAlignmentV(result);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrInnerBorder(CAttrValue* value) {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    parseBorder(this, value->getString(), left, top, right, bottom, true, true);
    if (!viewArea) return nullptr;
    // Of each pair, the side that shrinks is set first.
    const double currentRight = viewArea->value(CViewArea::varInnerRight);
    const double currentBottom = viewArea->value(CViewArea::varInnerBottom);
    // The right side alone decides. From a current right of 10, a new 14 sets left and then right,
    // while a new 6 sets right and then left. A difference within DBL_EPSILON counts as unchanged
    // and takes the first branch.
    if (right > currentRight || std::fabs(right - currentRight) <= DBL_EPSILON) {
        viewArea->setInnerBorderLeft(left);
        viewArea->setInnerBorderRight(right);
    } else {
        viewArea->setInnerBorderRight(right);
        viewArea->setInnerBorderLeft(left);
    }
    // Top and bottom are decided on their own: a change can take the first branch for one pair and
    // the second for the other.
    if (bottom > currentBottom || std::fabs(bottom - currentBottom) <= DBL_EPSILON) {
        viewArea->setInnerBorderTop(top);
        viewArea->setInnerBorderBottom(bottom);
    } else {
        viewArea->setInnerBorderBottom(bottom);
        viewArea->setInnerBorderTop(top);
    }
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsDisabled(CAttrValue* value) {
    TML_CHECK_OWNER(setDisabled(value->getBool()), fullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsHidden(CAttrValue* value) {
    const bool hidden = value->getBool();
    // hidden equal to "not visible" means the state is already as asked, so neither sectors nor
    // layout are touched.
    if (!viewArea || hidden == !viewArea->isVisible()) return nullptr;
    // The cached picture of the static views of those sectors no longer holds this one.
    if (hidden && !isDynamic && placementRoot && placementRoot->sectorMap)
        placementRoot->sectorMap->invalidateRect(viewArea->totalRect());
    // The sectors have to be invalidated before this line, while the area still holds the
    // rectangle that the view was painted in. The layout follows, so that it works with the new
    // state.
    viewArea->setVisible(!hidden);
    TML_CHECK_OWNER(selfView()->refreshLayout(), fullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsInlineVertical(CAttrValue* value) {
    if (viewArea) viewArea->setInlineVertical(value->getBool());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsNewInlineRow(CAttrValue* value) {
    if (viewArea) viewArea->setNewInlineRow(value->getBool());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsVisible(CAttrValue* value) {
    // Stored as "is-hidden", whose handler runs at once and whose followers hear of it.
    TML_CHECK_OWNER(setAttrInt(CString("is-hidden"), value->getBool() ? 0 : 1, true), fullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMaxWidth(CAttrValue* value) {
    const CString& text = value->getString();
    if (!viewArea) return nullptr;
    // A percentage is passed on as a ratio and is not scaled; a plain number is scaled. "50%" sets
    // 0.5, while "200" at a uiScale of 1.25 sets 250 pixels.
    if (isPercent(text))
        viewArea->setMaxWidthRatio(percent(text));
    else
        viewArea->setMaxWidth(pixels(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMaxHeight(CAttrValue* value) {
    const CString& text = value->getString();
    if (!viewArea) return nullptr;
    // The same split as for the width: ratio for a percentage, scaled pixels for the rest.
    if (isPercent(text))
        viewArea->setMaxHeightRatio(percent(text));
    else
        viewArea->setMaxHeight(pixels(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinRatioX(CAttrValue* value) {
    // A value that cannot be read falls back to a small positive ratio instead of 0.
    if (viewArea) viewArea->setMinRatioX(real(value, 0.0001));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinRatioY(CAttrValue* value) {
    if (viewArea) viewArea->setMinRatioY(real(value, 0.0001));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinWidth(CAttrValue* value) {
    const CString& text = value->getString();
    if (!viewArea) return nullptr;
    // The keywords go first because the last branch takes any text: "compact" would otherwise be
    // read as a malformed number and set a minimum of 0. An unknown keyword ends there without an
    // error.
    if (text == "balanced")
        viewArea->setMinWidthBalanced();
    else if (text == "compact")
        viewArea->setMinWidthCompact();
    else if (isPercent(text))
        viewArea->setMinWidthRatio(percent(text));
    else
        viewArea->setMinWidth(pixels(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinHeight(CAttrValue* value) {
    const CString& text = value->getString();
    if (!viewArea) return nullptr;
    // The order of tests matters here for the same reason as in attrMinWidth.
    if (text == "balanced")
        viewArea->setMinHeightBalanced();
    else if (text == "compact")
        viewArea->setMinHeightCompact();
    else if (isPercent(text))
        viewArea->setMinHeightRatio(percent(text));
    else
        viewArea->setMinHeight(pixels(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOffsetX(CAttrValue* value) {
    // The offset is passed on without uiScale, unlike the pixel sizes set by the other handlers.
    if (viewArea) viewArea->setOffsetX(real(value, 0.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOffsetY(CAttrValue* value) {
    if (viewArea) viewArea->setOffsetY(real(value, 0.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOpacity(CAttrValue* value) {
    const CString& text = value->getString();
    // Unlike "draw-opacity", this accepts percentages, and an unreadable text gives 0 rather than
    // 1. "40%" sets 0.4 and "250%" is cut to 1. No area is needed, so it also works before
    // initialisation.
    const double opacity = isPercent(text) ? percent(text) : number(text, 0.0);
    setOpacity(clampToUnit(opacity));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOuterBorder(CAttrValue* value) {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    parseBorder(this, value->getString(), left, top, right, bottom, true, true);
    if (!viewArea) return nullptr;
    // The order is fixed, right and bottom first; the current values are not compared as they are
    // for the inner border.
    viewArea->setOuterBorderRight(right);
    viewArea->setOuterBorderBottom(bottom);
    viewArea->setOuterBorderLeft(left);
    viewArea->setOuterBorderTop(top);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrPlacement(CAttrValue* value) {
    // A root view fills its window, whatever it is told.
    if (!placementParent) return nullptr;
    const CString& text = value->getString();
    for (const PlacementKeyword& keyword : kPlacements) {
        if (!(text == keyword.text)) continue;
        if (keyword.kind == CViewArea::placementMatch) {
            // The path is read at this moment, so "placement-match" has to be set before
            // "placement" becomes "match".
            const CString& path = getAttrString(CString("placement-match"));
            CView* match = dynamic_cast<CView*>(findObject(path));
            // The cast gives null both for a path that leads nowhere and for an object that is not
            // a view; either one ends in the error, with the placement unchanged.
            if (!match)
                return TML_ERROR(fullName(),
                                 "@tmlstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                                 path);
            // The area to follow is handed over before the kind is switched, so the area does not
            // become a match child without its target.
            if (viewArea) viewArea->setMatchArea(match->viewArea);
        }
        if (viewArea) viewArea->setPlacement(keyword.kind);
        return nullptr;
    }
    return TML_ERROR(fullName(),
                     "@tmlstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.",
                     text);
}

CErrorList* CViewBasePlacement::attrRatioX(CAttrValue* value) {
    // Read as a plain number with 1.0 as the fallback; a percentage is not divided by 100 here.
    if (viewArea) viewArea->setRatioX(number(value->getString(), 1.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrRatioY(CAttrValue* value) {
    if (viewArea) viewArea->setRatioY(number(value->getString(), 1.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrScrollerWidth(CAttrValue* value) {
    // The one size here that is read as a real and then scaled: 12 at a uiScale of 2 gives 24.
    if (viewArea) viewArea->setScrollerWidth(real(value, 0.0) * uiScale);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrScrollerHeight(CAttrValue* value) {
    if (viewArea) viewArea->setScrollerHeight(real(value, 0.0) * uiScale);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrSpread(CAttrValue* value) {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    parseBorder(this, value->getString(), left, top, right, bottom, false, true);
    // The four sides are parsed first; without an area the result is simply dropped.
    if (!viewArea) return nullptr;
    viewArea->setSpreadLeft(left);
    viewArea->setSpreadRight(right);
    viewArea->setSpreadTop(top);
    viewArea->setSpreadBottom(bottom);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrWidth(CAttrValue* value) {
    // A match child takes its size from the view it follows.
    if (!viewArea || viewArea->placement() == CViewArea::placementMatch) return nullptr;
    const CString& text = value->getString();
    if (text == "full") {
        // The same as "100%", which also comes out as a ratio of 1.0.
        viewArea->setWidthRatio(1.0);
    } else if (text == "balanced") {
        viewArea->setWidthBalanced();
    } else if (text == "compact") {
        viewArea->setWidthCompact();
    } else if (text == "full-compact") {
        // An inline child cannot take the rest of its row: it is docked at the top instead.
        if (getAttrString(CString("placement")) == "inline")
            TML_CHECK_OWNER(setAttribute(CString("placement"), CString("top"), true), fullName());
        // Comes after the change of placement, so that the width is set on a view that is already
        // docked. The test reads the stored attribute, not the kind held by the area.
        viewArea->setWidthFullCompact();
    } else if (isPercent(text)) {
        viewArea->setWidthRatio(percent(text));
    } else {
        // Whatever matched nothing above ends here, so a misspelt keyword sets a width of 0
        // instead of raising an error.
        viewArea->setWidth(pixels(text));
    }
    return nullptr;
}

CErrorList* CViewBasePlacement::attrHeight(CAttrValue* value) {
    if (!viewArea || viewArea->placement() == CViewArea::placementMatch) return nullptr;
    const CString& text = value->getString();
    if (text == "full") {
        viewArea->setHeightRatio(1.0);
    } else if (text == "balanced") {
        viewArea->setHeightBalanced();
    } else if (text == "compact") {
        viewArea->setHeightCompact();
    } else if (text == "full-compact") {
        // The mirror of attrWidth: an inline child that is to take the rest of the height is
        // docked at the left, where the width handler docks it at the top.
        if (getAttrString(CString("placement")) == "inline")
            TML_CHECK_OWNER(setAttribute(CString("placement"), CString("left"), true), fullName());
        viewArea->setHeightFullCompact();
    } else if (isPercent(text)) {
        viewArea->setHeightRatio(percent(text));
    } else {
        // As with the width, any text left over is read as pixels and counts as 0 when malformed.
        viewArea->setHeight(pixels(text));
    }
    return nullptr;
}

} // namespace tml
