#pragma once
// The frame view (class tags "ui:frame" and "ui:shadow", one class and one set of defaults): a view
// that draws a border of eight images of its image set around a centre filled with its colour,
// for panels, window titles, edit-box popups and, with the shadow image sets, shadows. Buttons,
// the window-drag frame and the preset manager window derive from it. It binds no name of its
// own: the view's description serves both tags.
//
// The nine border cells form a 3 x 3 grid stored column by column (borderCells[column][row];
// columns left, middle, right; rows top, middle, bottom). Images relative to the view's image-set
// range, by cell:
//
//     top     6  3  7
//     middle  1  -  2      (the centre is filled with the frame colour: image 5's first layer)
//     bottom  4  0  5
#include "UI/CIntPoint.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CFrame : public CView {
    TML_OBJECT_CLASS(CFrame)

public:
    CFrame() = default;
    ~CFrame() override = default;

    // CView's init; then reads "has-borders", "is-fixed-frame" and "is-ignore-color-opacity" once
    // and, with borders, appends the nine border cells column by column.
    [[nodiscard]] CErrorList* init() override;
    // CView's hand-over; the border cells are laid out again before the next paint.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    // Without borders: whether there is a frame colour. With borders: lays the cells out and
    // aligns the images when the layout changed, and answers whether the top-left cell is there.
    bool isPaintable(int32_t pass) override;
    // Without borders the whole view in the frame colour; with borders the centre in the frame
    // colour and the eight images, the edges repeated along their cells.
    void paint() override;
    // The nine cell rectangles from the corner images' sizes, shrunk evenly when the corners do not
    // fit; a frame narrower or lower than 0.1 pixel keeps the cells it had.
    virtual void layoutBorderCells();
    // Each border image placed in its cell: right in the right column, bottom in the bottom row,
    // else left and top.
    virtual void alignBorderImages();

    // The cell indices of the border, made only for a frame with borders.
    int32_t borderCells[3][3] = {};
    // Where each border image's top-left corner lands after alignment in its cell (window pixels,
    // same order).
    CIntPoint borderImagePos[3][3] = {};
    // "has-borders"; true until the frame's options are read.
    bool hasBorders = true;
    // "is-fixed-frame": the border lies on the visible part of the view, not its whole content.
    bool isFixedFrame = false;
    // The border cells could be laid out.
    bool cellsValid = false;
    // "is-ignore-color-opacity": border images drawn at full strength.
    bool isIgnoreColorOpacity = false;
    // The border cells must be laid out again before the next paint.
    bool needsCellLayout = true;
};

} // namespace tml
