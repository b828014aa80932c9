// CTextView: painting a sector, and measuring the text for the layout.
#include "Core/Application.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "UI/CDynamicPalette.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/RenderClock.h"

#include <algorithm>

namespace tml {

namespace {

// Clamping comes before the cast because converting a double outside the int32_t range is
// undefined in C++. A value of 3000000000.0 becomes 2147483647.
int32_t textPaintSnap(double value) {
    return int32_t(roundHalfAway(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// Views set above this share of their content count as showing all of it.
constexpr double kTextViewAllVisibleRatio = 0.99;

} // namespace

// Compares addresses, not colour values: a slot that falls back to the shared fallback colour
// counts as unset, and paint then leaves out its highlight.
bool CTextView::isColorSlotSet(int32_t slot) {
    if (!colorSlots) return false;
    const CColor* color = colorSlots->getColor(slot);
    return color && color != colorSlots->fallbackColor();
}

// The layout must be current before yMap is walked, and the slots resolved before a colour is
// read. The drawing order is the stacking order: highlight cells, text and arrows, then the
// inverted selection and caret.
void CTextView::paint() {
    if (!textWrapper || !colorSlots || !viewArea) return;
    CTextWrapper& model = *textWrapper;
    model.updateLayout();
    colorSlots->resolve();

    if (model.selectedParagraph() != -1 && isColorSlotSet(1) && !isDisabledInChain())
        fillCell(selectionCell, colorSlots->getColor(1), 255);
    if (isColorSlotSet(0)) fillCell(hoverCell, colorSlots->getColor(0), 255);

    const CRect view = viewArea->totalRect();
    // The vertical band is moved into text coordinates to match the keys of yMap: a sector at 300
    // with the view at 100 starts at 200. The horizontal band stays unshifted because the pen
    // position x already includes view.x.
    const double bandTop = sectorOriginY - view.y;
    const double bandBottom = bandTop + sectorHeight;
    const double bandLeft = sectorOriginX;
    const double bandRight = bandLeft + sectorWidth;

    // The first line: the one whose top is the greatest not below the band's top, else the first.
    const CMap<double, CTextLine*>& lines = model.yMap();
    CMap<double, CTextLine*>::Node* node = nullptr;
    // Walks down the tree, remembering the last key not below the band. With tops 0, 20 and 40 and
    // a band starting at 30 it ends on 20, a line that may still reach into the band.
    for (auto* at = lines.root(); at;) {
        if (at->key() <= bandTop) {
            node = at;
            at = at->rightChild();
        } else {
            at = at->leftChild();
        }
    }
    // Reached when the band starts above the first line. An empty map gives a null node, and the
    // loop below does not run.
    if (!node) node = lines.begin().node();

    CDynList* list = textSourceDynList.resolve();
    const int32_t selected = model.selectedParagraph();
    const double viewTop = roundHalfAway(view.y);
    CString colorName;
    for (; node && node->key() < bandBottom; node = node->next()) {
        const CTextLine* line = node->value();
        // The paragraph being edited is left out here, along with its sub-list arrow.
        if (line->paragraph == editedParagraph) continue;
        const CTextParagraph* paragraph = model.getParagraph(line->paragraph);
        const double opacity = paragraph->isDisabled ? disabledParagraphOpacity : 1.0;
        const bool isSelected = line->paragraph == selected;
        double x = textOffsetX + line->x + view.x;
        const double baseY = viewTop + line->y;
        for (const CTextRun& run : line->runs) {
            // A run that ends left of the band is not drawn, but its advance is still added below
            // so that later runs keep their place.
            if (run.image && x + run.advance >= bandLeft) {
                const int32_t runX = textPaintSnap(x);
                const int32_t runY = textPaintSnap(line->contentShift + baseY + run.y);
                for (const CImageLayer* layer : run.image->layers()) {
                    const CColor* color = nullptr;
                    if (run.isGlyph && isSelected) {
                        color = colorSlots->getColor(2);
                    } else if (run.colorNameIndex != -1) {
                        // A picture named after a palette colour: its layer of slot n takes the
                        // colour of that name followed by "[n]" (slot 0 the name alone).
                        colorName = run.colorNameIndex < paragraph->imageColorNames.count()
                                        ? *paragraph->imageColorNames[run.colorNameIndex]
                                        : CString();
                        if (layer->colorSlot() != 0) {
                            colorName.append("[");
                            colorName.append(CString::fromInt(layer->colorSlot()));
                            colorName.append("]");
                        }
                        if (colorSlots->palette)
                            color = colorSlots->palette->findColor(colorName, 0.0);
                        else if (colorSlots->dynamicPalette)
                            color = colorSlots->dynamicPalette->getColor(colorName, 0.0);
                    } else {
                        // Slots 0 to 2 serve the hover, the selection and the selected glyphs, so
                        // text colour 0 is slot 3 and colour 2 is slot 5.
                        color = colorSlots->getColor(run.colour + 3);
                    }
                    drawImageLayer(layer, runX, runY, textCell, color, opacity, true, false);
                }
            }
            x += run.advance;
            if (run.isSpace) x += line->spaceExtra;
            if (x > bandRight) break;
        }
        if (list && subListArrow && list->getSubList(dynListId, line->paragraph) != -1) {
            // The arrow sits against the view's right edge, centred in the line: an 8 high arrow
            // in a 20 high line starts 6 below the line's top.
            const int32_t arrowX = textPaintSnap(view.x + view.width - subListArrow->fullWidth());
            const int32_t arrowY = textPaintSnap(line->y + line->contentShift +
                                                 (line->height - subListArrow->fullHeight()) * 0.5 + view.y);
            drawImageLayer(subListArrow, arrowX, arrowY, textCell, colorSlots->getColor(0), 1.0, true, false);
        }
    }

    // Inverting comes last because it acts on what is already drawn; text painted afterwards would
    // cover it.
    if (hasEditingCells) {
        for (int32_t cell : textSelectionCells) xorCell(cell);
        xorCell(caretCell);
    }
}

// ---- Measuring ----------------------------------------------------------------------------------

CErrorList* CTextView::measureContent() {
    if (!textWrapper) return nullptr;
    double widest = 0.0;
    double height = 0.0;
    textWrapper->getTextSize(widest, height);
    // Only unwrapped text reports a width of its own; wrapped text reports just its height.
    if (!isTextWrapped) {
        // Room for the caret after the last character of editable text.
        if (!textWrapper->isReadOnly()) widest += 2.0;
        TML_CHECK_OWNER(setAttrReal(CString("compact-width"), widest / uiScale, true), fullName());
    }
    // Model sizes are in scaled units and the attributes are not: a height of 300 at a uiScale of
    // 1.5 is stored as 200.
    TML_CHECK_OWNER(setAttrReal(CString("compact-height"), height / uiScale, true), fullName());
    TML_CHECK_OWNER(updateScrollRatios(), fullName());
    textWrapper->relocateCaret();
    // Until that time passes, each new measurement centres the selection again, so it stays in
    // view while sizes change.
    if (keepSelectionVisibleUntil > renderClock()) TML_CHECK_OWNER(centerSelectedParagraph(), fullName());
    return nullptr;
}

CErrorList* CTextView::updateScrollRatios() {
    // With a clip less than 1 high there is no useful ratio, so the stored offsets and ratios stay
    // as they were.
    if (!isScrollable || !viewArea || !textWrapper || viewArea->clipRect().height < 1.0) return nullptr;
    const CViewArea& area = *viewArea;
    double widest = 0.0;
    double height = 0.0;
    textWrapper->getTextSize(widest, height);
    const double contentWidth =
        roundHalfAway(widest + area.value(CViewArea::varInnerLeft) + area.value(CViewArea::varInnerRight));
    const double contentHeight =
        roundHalfAway(height + area.value(CViewArea::varInnerTop) + area.value(CViewArea::varInnerBottom));
    auto ratio = [](double clip, double content) {
        // Content of 1 or less counts as fully shown, which also avoids dividing by zero. A clip
        // of 200 over 400 gives 0.5, while 199 over 200 gives 0.995 and is raised to 1.0.
        double r = content > 1.0 ? std::clamp(clip / content, 0.0, 1.0) : 1.0;
        return r > kTextViewAllVisibleRatio ? 1.0 : r;
    };
    const double ratioX = ratio(area.clipRect().width, contentWidth);
    const double ratioY = ratio(area.clipRect().height, contentHeight);

    // Offsets are shares of the content, so the furthest start is one minus the visible share: at
    // a ratio of 0.25 an offset of 0.9 is pulled back to 0.75. This precedes the notification so
    // that the scroller finds offsets and ratios that agree.
    if (getAttrReal(CString("offset-x")) > 1.0 - ratioX)
        TML_CHECK_OWNER(setAttrReal(CString("offset-x"), 1.0 - ratioX, true), fullName());
    if (getAttrReal(CString("offset-y")) > 1.0 - ratioY)
        TML_CHECK_OWNER(setAttrReal(CString("offset-y"), 1.0 - ratioY, true), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("ratio-x"), ratioX, true), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("ratio-y"), ratioY, true), fullName());
    TML_CHECK_OWNER(notifyScrollerUpdate(), fullName());
    return nullptr;
}

CErrorList* CTextView::centerSelectedParagraph() {
    if (!textWrapper || !viewArea) return nullptr;
    CTextWrapper& model = *textWrapper;
    const int32_t selected = model.selectedParagraph();
    if (selected < 0 || viewArea->totalRect().height < 1.0) return nullptr;
    model.updateLayout();
    const double shown = viewArea->isScrollable() ? viewArea->value(CViewArea::varRatioY) : 1.0;
    // The end of the text, kept as the target when the selected index lies past the last
    // paragraph.
    double offset = 1.0 - shown;
    if (selected < model.paragraphCount()) {
        const double top = model.getParagraph(selected)->top;
        // A paragraph at the top is visible already.
        if (top <= 1.0) return nullptr;
        // The next paragraph's top serves as this one's bottom. A value below 1 cannot follow a
        // top above 1, so the paragraph's own top is used instead.
        double next = model.getParagraph(selected + 1)->top;
        if (next < 1.0) next = top;
        const double total = model.totalHeight();
        // Places the paragraph's middle at the middle of the clip, as a share of the total height.
        // With tops 300 and 320, a clip of 200 and a total of 1000 this is (620 - 200) * 0.5 /
        // 1000 = 0.21. The next line keeps it between 0 and the furthest start.
        const double middle = total > 0.0 ? (top + next - viewArea->clipRect().height) * 0.5 / total : 0.0;
        offset = middle < 0.0 ? 0.0 : std::min(middle, 1.0 - shown);
    }
    TML_CHECK_OWNER(setAttrReal(CString("offset-y"), offset, true), fullName());
    TML_CHECK_OWNER(notifyScrollerUpdate(), fullName());
    return nullptr;
}

} // namespace tml
