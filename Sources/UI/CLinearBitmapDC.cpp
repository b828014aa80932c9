/*
 * Points the pixel fields of the base class into a native window surface that this object owns. A
 * change of size gives up the old surface first and then builds a new one, so no pixels carry
 * over. The fields are filled only once surface, pixel memory and image all exist, which is why a
 * failure at any step leaves an empty bitmap.
 */
#include "UI/CLinearBitmapDC.h"

#include "Platform/CNativeWindowSystem.h"
#include "Platform/CSurface.h"

namespace tml {

CLinearBitmapDC::~CLinearBitmapDC() {
    release();
}

void CLinearBitmapDC::release() {
    m_width = 0;
    m_height = 0;
    m_stride = 0;
    // The pixels are the surface's: the base must not free them.
    m_pixels = nullptr;
    if (!m_surface) return;
    if (CNativeWindowSystem* system = m_surface->system()) system->flush();
    delete m_surface;
    m_surface = nullptr;
}

CErrorList* CLinearBitmapDC::resize(int32_t width, int32_t height) {
    // A failed attempt leaves the size at 0 by 0, so asking for the same size again passes this
    // test and tries anew.
    if (width == m_width && height == m_height) return nullptr;
    release();
    if (width <= 0 || height <= 0) return nullptr;

    CNativeWindowSystem& system = CNativeWindowSystem::current();
    CSurface* surface = nullptr;
    if (const int error = system.createSurface(surface))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CLinearBitmapDC_resize_CreateCompatibleDC CreateCompatibleDC() execution error %1.",
            CString::fromInt(error));
    // Until m_surface takes the new surface over below, only this local pointer holds it, so a
    // failing step has to delete it.
    if (const int error = surface->allocate(width, height)) {
        delete surface;
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CLinearBitmapDC_resize_CreateDIBSection CreateDIBSection() error %1 (width=%2, "
            "height=%3).",
            CString::fromInt(error), CString::fromInt(width), CString::fromInt(height));
    }
    if (const int error = surface->attachImage()) {
        delete surface;
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CLinearBitmapDC_initBitmapDC_SelectObject SelectObject() error %1.",
                         CString::fromInt(error));
    }
    system.flush();
    m_surface = surface;
    m_pixels = surface->pixels();
    m_width = width;
    m_height = height;
    m_stride = surface->stride();
    return nullptr;
}

void CLinearBitmapDC::blitTo(const CPaintTarget& target, int32_t x, int32_t y) const {
    if (m_surface) m_surface->blitTo(target, x, y);
}

} // namespace tml
