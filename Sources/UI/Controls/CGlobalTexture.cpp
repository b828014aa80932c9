/*
 * Moves the image from the place CPicture gave it to one anchored in the root view. The base class
 * has to update first, because its imagePos is the starting point of the correction.
 */
#include "UI/Controls/CGlobalTexture.h"

#include "UI/CViewArea.h"

#include <algorithm>
#include <cstdint>

namespace tml {

namespace {

// A window coordinate rounded half away from zero, held within int32.
int32_t textureCoordinate(double value) {
    return int32_t(std::clamp(roundHalfAway(value), -2147483648.0, 2147483647.0));
}

} // namespace

CErrorList* CGlobalTexture::init() {
    TML_CHECK_OWNER(CPicture::init(), fullName());
    posX = getAttrReal(CString("pos-x"));
    posY = getAttrReal(CString("pos-y"));
    return nullptr;
}

CErrorList* CGlobalTexture::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CPicture::handleViewAreaUpdate(total, clip), fullName());
    const CRect window = rootView && rootView->viewArea ? rootView->viewArea->totalRect() : CRect();
    double width = 0.0;
    double height = 0.0;
    getImageSize(0, true, width, height);
    // Swaps the view's own offset for the anchor: with imagePos.x 40, total.x 40, a window 800
    // wide, posX 0.5 and an image 200 wide, x becomes 40 - 40 + 310 = 310. The sums are 64-bit so
    // that they cannot overflow before the clamp.
    const int64_t x = int64_t(imagePos.x) - textureCoordinate(total.x) +
                      textureCoordinate(window.width * posX - width * 0.5 + total.x * 0.25);
    const int64_t y = int64_t(imagePos.y) - textureCoordinate(total.y) +
                      textureCoordinate(window.height * posY - height * 0.5 + total.y * 0.25);
    imagePos.x = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    imagePos.y = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    return nullptr;
}

} // namespace tml
