#pragma once
// A linear bitmap whose pixels live in a surface of the native window system (Platform/CSurface),
// so that the bytes the drawing operations write are copied to a window as they are (blitTo). Every
// sector of a window's sector map is one; views draw into it exactly as into a plain CLinearBitmap.
//
// resize makes a new surface in three steps, each of which can fail with its own message: the
// surface (when the window system cannot make one), its pixel memory (shared with the display
// server where it can be), and its image record. After a failure, after a size of 0 and before the
// first resize the bitmap is empty. A new size's pixels are not cleared, and what the old size held
// is gone. User-interface thread only.
#include "Platform/CPaintTarget.h"
#include "UI/CLinearBitmap.h"

namespace tml {

class CSurface;

class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() = default;
    ~CLinearBitmapDC() override;

    [[nodiscard]] CErrorList* resize(int32_t width, int32_t height) override;
    // Copies the whole bitmap to (x, y) of the target; nothing for an empty bitmap.
    void blitTo(const CPaintTarget& target, int32_t x, int32_t y) const;

    // The surface that holds the pixels, or null.
    const CSurface* surface() const { return m_surface; }

private:
    // Lets the display server finish with the old pixels, then frees them; the bitmap is empty.
    void release();

    CSurface* m_surface = nullptr;
};

} // namespace tml
