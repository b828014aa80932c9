// CRuler's update pass: the scale from the range and the ruled view's geometry, the integer mark
// points and the label views (CRuler.h).
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CRuler.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"

#include <cmath>

namespace tml {

namespace {

// Pixel rounding of marks and label anchors: to a tenth first, so 2.4999999 becomes 2.5 and then 3.
int32_t rulerPixel(double value) {
    // A value of 2.4999999 becomes 24.999999, rounds to 25, is scaled to 2.5 and ends as 3.
    return int32_t(roundHalfAway(roundHalfAway(10.0 * value) * 0.1));
}

// Rounds once, without the step through tenths, so 2.4999999 gives 2 here where rulerPixel gives
// 3. It serves distances, not positions.
int32_t rulerRound(double value) {
    return int32_t(roundHalfAway(value));
}

} // namespace

// The base class handles the update first, and its error ends the pass before any mark is touched.
// total and clip describe this view itself; update takes its geometry from the ruled view instead.
CErrorList* CRuler::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    return update();
}

// Refills the scale, lets it rebuild, then turns tick positions into pixel marks and label
// positions into placed views. The order matters: the scale needs the geometry, and the labels
// need the new ticks to snap to. Without a ruled view, or without either view's area, it returns
// early and leaves the earlier marks and labels as they were.
CErrorList* CRuler::update() {
    CView* ruled = ruledView.resolve();
    if (!ruled || !ruled->viewArea || !viewArea) return nullptr;
    // When the range does not resolve, the scale keeps the values it already had.
    if (CMinMax* minMax = range.resolve()) {
        scale.isLog = minMax->isLog;
        scale.minimum = minMax->min;
        scale.maximum = minMax->max;
        scale.scalePower = minMax->scalePower;
    }
    const int32_t placement = viewArea->placement();
    vertical = placement == CViewArea::placementLeft || placement == CViewArea::placementRight;
    const double thickness = uiScale * rulerSize;
    if (vertical)
        viewArea->setWidth(thickness);
    else
        viewArea->setHeight(thickness);

    const CRect total = ruled->viewArea->totalRect();
    const CRect clip = ruled->viewArea->clipRect();
    // The maximum lies at start. A ruled height of 101 puts it at 0 and the minimum at 100; a
    // ruled width of 101 puts it at 100, the right end, and the minimum at 0. A fixed span keeps
    // the ends set elsewhere.
    if (!isSpanFixed) {
        if (vertical) {
            scale.start = 0.0;
            scale.end = total.height - 1.0;
        } else {
            scale.start = total.width - 1.0;
            scale.end = 0.0;
        }
    }
    // Along the scale the total rectangle counts, so ticks follow the content when it scrolls;
    // across it the clip counts, so the marks stay at the visible edge.
    const double x = vertical ? clip.x : total.x;
    const double w = vertical ? clip.width : total.width;
    const double y = vertical ? total.y : clip.y;
    const double h = vertical ? total.height : clip.height;
    // The visible interval is measured from the total rectangle's origin. With total.y at -200 and
    // a clip from 0 with height 100, it runs from 200 to 300.
    scale.visibleLow = vertical ? clip.y - total.y : clip.x - total.x;
    scale.visibleHigh = scale.visibleLow + (vertical ? clip.height : clip.width);

    // The lookup is repeated on each update until it yields a parameter; after that the pointer is
    // kept.
    if (!scale.lineParam) {
        const CString& path = getAttrString(CString("line-count-ui-param"));
        if (!path.isEmpty()) scale.lineParam = dynamic_cast<CUIParam*>(findObject(path));
    }
    scale.rebuild(vertical);

    // Marks.
    markMap.clear();
    const bool horizontalSide =
        placement == CViewArea::placementTop || placement == CViewArea::placementBottom;
    // Marks start from the far edge for a right or bottom ruler. For a top or bottom ruler bx is
    // just x, so it can also serve as the origin of the tick positions; by does the same for a
    // left or right one.
    const double bx = x + (placement == CViewArea::placementRight ? w : 0.0);
    const double by = y + (placement == CViewArea::placementBottom ? h : 0.0);
    const int32_t x0 = rulerPixel(bx);
    const int32_t y0 = rulerPixel(by);
    // Both clip limits are inclusive: a clip from 0 with width 100 admits pixels 0 to 99.
    const int32_t clipLeft = rulerPixel(clip.x), clipRight = rulerPixel(clip.x + clip.width) - 1;
    const int32_t clipTop = rulerPixel(clip.y), clipBottom = rulerPixel(clip.y + clip.height) - 1;
    for (auto* entry = scale.tickMap.begin().node(); entry; entry = entry->next()) {
        const CArray<double>& ticks = entry->value();
        for (int i = 0; i < ticks.count(); ++i) {
            CIntPoint point;
            if (horizontalSide) {
                point = {rulerPixel(ticks[i] + bx), y0};
                if (point.x < clipLeft || point.x > clipRight) continue;
            } else if (vertical) {
                point = {x0, rulerPixel(ticks[i] + by)};
                if (point.y < clipTop || point.y > clipBottom) continue;
            }
            // The list is made only once a mark passes the clip test, so a tick kind with nothing
            // visible has no entry in markMap.
            markMap.findOrInsert(entry->key())->value().add(point);
        }
    }

    // Label views.
    if (!showLabels) scale.labels.clear();
    const int32_t n = scale.labels.count();
    // Surplus views are hidden rather than deleted, so a later pass with more labels can use them
    // again.
    for (int32_t k = n; k < labelViews.count(); ++k) labelViews[k]->setOpacity(0.0);
    if (n > labelViews.count()) TML_CHECK_OWNER(createLabels(n), fullName());

    const double half = roundHalfAway(scale.labelSize * 0.5);
    const int32_t fx = rulerPixel(x), fy = rulerPixel(y);
    // Without hairlines a label may sit one pixel past the clip, at 100 for a clip from 0 to 100;
    // with them it must stop at 99.
    const int32_t e = showHairlines ? 1 : 0;
    const CRect& own = viewArea->totalRect();
    for (int32_t i = 0; i < n; ++i) {
        const CValueLabel& label = *scale.labels[i];
        // Snapping to the nearest tick keeps the label aligned with the mark that is drawn.
        const double snapped = snapToTick(scale.tickMap, label.position);
        double left = fx, top = fy;
        bool visible = true;
        if (horizontalSide) {
            const int32_t lx = rulerPixel(snapped + x);
            visible = clipLeft <= lx && lx <= rulerPixel(clip.x + clip.width) - e;
            left = lx - half;
            top = placement == CViewArea::placementBottom
                      ? fy + rulerRound(uiScale * labelShift + h)
                      : fy - rulerRound((labelFontHeight + labelShift) * uiScale);
        } else if (vertical) {
            const int32_t ly = rulerPixel(snapped + y);
            visible = clipTop <= ly && ly <= rulerPixel(clip.y + clip.height) - e;
            top = ly - half + 1;
            left = placement == CViewArea::placementRight
                       ? fx + rulerRound(uiScale * labelShift + w)
                       : fx - rulerRound((rulerSize + labelShift) * uiScale);
        }
        CView* view = labelViews[i];
        if (!visible) {
            view->setOpacity(0.0);
            continue;
        }
        // shownTitles holds the text last given to each view, so an unchanged label causes no
        // attribute call.
        if (label.text != *shownTitles[i]) {
            *shownTitles[i] = label.text;
            TML_CHECK_OWNER(view->setAttribute(CString("title"), label.text, true), fullName());
        }
        if (CViewArea* area = view->viewArea) {
            area->setWidth(vertical ? thickness : scale.labelSize);
            area->setHeight(vertical ? scale.labelSize : thickness);
            // left and top are in the same coordinates as the ruled view, while the borders count
            // from the ruler's own area, hence the subtraction.
            area->setOuterBorderLeft(left - own.x);
            area->setOuterBorderTop(top - own.y);
        }
        view->setOpacity(1.0);
    }
    TML_CHECK_OWNER(notifyEvent(CString("hairlines-update"), false), fullName());
    return nullptr;
}

// Searches every tick of every kind for the nearest one. The comparison is strict, so on a tie the
// first tick found wins: with ticks at 0 and 50, position 25 goes to 0. With no ticks the position
// comes back unchanged.
double CRuler::snapToTick(const CMap<int32_t, CArray<double>>& tickMap, double position) {
    double snapped = position;
    double distance = 999999.0;
    for (auto* entry = tickMap.begin().node(); entry; entry = entry->next())
        for (int j = 0; j < entry->value().count(); ++j)
            if (std::fabs(entry->value()[j] - position) < distance) {
                distance = std::fabs(entry->value()[j] - position);
                snapped = entry->value()[j];
            }
    return snapped;
}

// Adds views until there are count of them. labelViews and shownTitles grow together, so one index
// serves both; views added before a failure stay.
CErrorList* CRuler::createLabels(int32_t count) {
    const CString& tabGroup = getAttrString(CString("tab-group"));
    for (int32_t k = labelViews.count(); k < count; ++k) {
        CAttrMap attributes;
        attributes.setInt("element", k);
        // A new view stays invisible until update has given it a text and a place.
        attributes.setInt("opacity", 0);
        attributes.setFromText("title", CString("?"));
        attributes.setFromText("tab-group", tabGroup);
        if (vertical) attributes.setFromText("text-alignment-v", CString("center"));
        CObject* child = nullptr;
        CErrorList* error = createChild(child, labelTag, CString("label"), true, nullptr, &attributes);
        auto* view = error ? nullptr : dynamic_cast<CView*>(child);
        if (!view) {
            // A child that failed is not kept; a later pass tries that slot again.
            if (child) child->releaseBridged();
            if (error) return TML_PASS(error, fullName());
            return TML_ERROR(fullName(), "@tmlstr_CRuler_update_FailLabel Unable to create a label.");
        }
        labelViews.add(view);
        shownTitles.add(new CString());
    }
    return nullptr;
}

} // namespace tml
