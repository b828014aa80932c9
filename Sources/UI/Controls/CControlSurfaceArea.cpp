// CControlSurfaceVisual: fitting the plot into the laid-out surface, the rulers' spans and the
// hairlines children of the slider bars.
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CRuler.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace controlsurfacearea {

// The plot is never narrower or lower than this, so that divisions by its size stay defined.
constexpr double kMinPlotSize = 0.001;

// Used both when the ruler entries of a hairlines child are added and when they are looked up for
// removal, so both get the same path, such as "child.ruler1".
CString rulerPath(const CString& child, const char* ruler) {
    CString path(child);
    path.append(".");
    path.append(ruler);
    return path;
}

} // namespace controlsurfacearea

using namespace controlsurfacearea;

// Fits the plot into the surface. In slider mode it leaves half a slider picture free at the
// edges, then refreshes the rulers, the visual items and the hairlines, which all depend on the
// stored plot rectangle.
CErrorList* CControlSurfaceVisual::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CControlSurfaceEvents::handleViewAreaUpdate(total, clip), fullName());
    double marginX = 0.0;
    double marginY = 0.0;
    if (isSliderMode) {
        double mx = 0.0;
        double my = 0.0;
        bool useX = false;
        bool useY = false;
        for (int32_t k = 0; k < layers.count(); ++k) {
            const CControlSurfaceLayerInfo* info = layers[k];
            if (info->pointCount < 1) continue;
            double w = 0.0;
            double h = 0.0;
            getImageSize(info->isVertical ? 100 : 200, true, w, h);
            // A layer with several points needs room across its direction too; along its
            // direction, the size checks below ask for it. For one horizontal layer with a 20 by
            // 10 picture, a single point gives margins 10 and 0, and two points give 10 and 5.
            if (info->pointCount > 1) (info->isVertical ? useX : useY) = true;
            if (w / 2.0 > mx) {
                mx = w / 2.0;
                if (!info->isVertical) useX = true;
            }
            if (h / 2.0 > my) {
                my = h / 2.0;
                if (info->isVertical) useY = true;
            }
        }
        marginX = useX ? mx : 0.0;
        marginY = useY ? my : 0.0;
    }
    const CRect& area = total;
    // The plot's origin is relative to the surface: the margin alone, without the area's own x and
    // y.
    const double x = marginX;
    const double y = marginY;
    // An area 200 wide with margin 10 leaves 180; one 15 wide would give -5 and is raised to the
    // minimum.
    const double width = std::max(kMinPlotSize, area.width - 2.0 * marginX);
    const double height = std::max(kMinPlotSize, area.height - 2.0 * marginY);
    // Compared with the previous rectangle before it is overwritten below; changes within the
    // tolerance are stored but do not refresh the rulers.
    const bool moved = std::fabs(x - plotX) > kTolerance || std::fabs(y - plotY) > kTolerance ||
                       std::fabs(width - plotWidth) > kTolerance ||
                       std::fabs(height - plotHeight) > kTolerance;
    plotX = x;
    plotY = y;
    plotWidth = width;
    plotHeight = height;
    if (moved) updateRulers();
    TML_CHECK_OWNER(rebuildVisualItems(), fullName());
    TML_CHECK_OWNER(updateHairlines(), fullName());
    return nullptr;
}

void CControlSurfaceVisual::updateRulers() {
    for (int32_t i = 0; i < rulers.count(); ++i) {
        // Targets that do not resolve, or resolve to a view that is not a ruler, are skipped and
        // get their span on a later call.
        auto* ruler = dynamic_cast<CRuler*>(rulers[i]->resolve());
        if (!ruler) continue;
        if (ruler->vertical) {
            ruler->scale.start = plotY;
            // The end is the last pixel inside the plot: a start of 10 and a height of 100 give
            // 109.
            ruler->scale.end = plotY + plotHeight - 1.0;
        } else {
            ruler->scale.start = plotX;
            ruler->scale.end = plotX + plotWidth - 1.0;
        }
        ruler->isSpanFixed = true;
        ruler->requestUpdate();
    }
}

// Brings the number of hairlines children to sliderCount, adding or removing at the end of the
// list, then places each child on its bar. With equal counts only the placing runs.
CErrorList* CControlSurfaceVisual::updateHairlines() {
    if (!isSliderMode) return nullptr;
    const int32_t n = sliderCount;
    const int32_t m = hairlines.count();
    if (m < n) {
        hairlines.setCount(n);
        const CString tag = getAttrString(CString("hairlines-tag"));
        const double scale = uiScale > 0.0 ? uiScale : 1.0;
        for (int32_t i = m; i < n; ++i) {
            CAttrMap attributes;
            attributes.setString("min-max", getAttrString(CString("min-max")));
            // The bar is measured in scaled pixels and the attribute gets the unscaled width: 60
            // at scale 1.5 becomes 40. A scale of zero or less counts as 1.
            attributes.setReal("width", sliderBars[i].barRect.width / scale);
            CView* child = nullptr;
            if (CErrorList* error =
                    createChild(child, tag, CString("hairlines"), true, nullptr, &attributes)) {
                // The entries without a child go again, so that the next update tries once more.
                hairlines.setCount(i);
                return TML_PASS(error, fullName());
            }
            hairlines[i]->init(this, child->fullName(), CString(), nullptr, CString());
            hairlines[i]->setReportMissing(true);
            // The child's rulers join the same list as those init took from the "ruler" attribute,
            // so updateRulers serves both.
            rulers.addNew()->init(this, rulerPath(child->fullName(), "ruler1"), CString(), nullptr,
                                  CString());
            rulers.addNew()->init(this, rulerPath(child->fullName(), "ruler2"), CString(), nullptr,
                                  CString());
        }
        // Needed even when the plot has not moved, because the new rulers have no span yet.
        updateRulers();
    } else if (m > n) {
        for (int32_t i = n; i < m; ++i) {
            const CString child = hairlines[i]->fixedPath();
            for (const char* name : {"ruler1", "ruler2"}) {
                // Set up with the same arguments as the entry added at creation, so that equals
                // can match it.
                CTarget<CView*> probe;
                probe.init(this, rulerPath(child, name), CString(), nullptr, CString());
                for (int32_t r = 0; r < rulers.count(); ++r) {
                    if (rulers[r]->equals(probe)) {
                        rulers.removeAt(r);
                        // Leaves the loop at once, since removeAt shifts the later entries; each
                        // path was added once.
                        break;
                    }
                }
            }
            // Released before the list is cut, because the entry is the way to reach the view.
            if (CView* view = hairlines[i]->resolve()) view->releaseBridged();
        }
        hairlines.setCount(n);
        updateRulers();
    }
    const CRect area = viewArea ? viewArea->totalRect() : CRect();
    for (int32_t i = 0; i < n && i < hairlines.count(); ++i) {
        CView* child = hairlines[i]->resolve();
        if (!child || !child->viewArea) continue;
        const CControlSurfaceSliderBar& bar = sliderBars[i];
        // Centres the child on the knob, relative to the surface: knob x 110.5, area x 10 and a
        // bar 40 wide give a left border of 80.
        child->viewArea->setOuterBorderLeft(bar.knobPos.x - 0.5 - area.x - 0.5 * bar.barRect.width);
    }
    return nullptr;
}

} // namespace tml
