/*
 * Ties a pixel block's size, memory and image record together. allocate empties the surface and
 * then asks its window system for memory, attachImage needs those pixels, and release undoes both.
 * Once the system is gone, only releasing still has an effect.
 */
#include "Platform/CSurface.h"

#include "Platform/CNativeWindowSystem.h"

#include <cstdlib>
#include <sys/shm.h>

namespace tml {

CSurface::~CSurface() {
    release();
    if (m_system) m_system->forgetSurface(this);
}

int CSurface::allocate(int32_t width, int32_t height) {
    release();
    if (width <= 0 || height <= 0) return windowError::kInvalidArgument;
    // Widened before multiplying: 65536 x 65536 is 2^32, past a 32-bit int, and is refused here.
    if (int64_t(width) * height > kMaxPixels) return windowError::kOutOfMemory;
    if (!m_system) return windowError::kNoDisplay;
    if (const int error = m_system->checkStep(CNativeWindowSystem::kStepAllocate)) return error;
    if (const int error = m_system->allocateSurface(*this, width, height)) {
        release();
        return error;
    }
    m_width = width;
    m_height = height;
    return 0;
}

int CSurface::attachImage() {
    if (!m_system || !m_pixels) return windowError::kInvalidArgument;
    if (const int error = m_system->checkStep(CNativeWindowSystem::kStepAttach)) return error;
    return m_system->attachSurface(*this);
}

void CSurface::release() {
    // The system lets go of its records while the pixels are still there; freePixels follows.
    if (m_system) m_system->releaseSurface(*this);
    freePixels();
    m_width = 0;
    m_height = 0;
}

void CSurface::freePixels() {
    if (m_storage == Storage::Heap)
        std::free(m_pixels);
    else if (m_storage == Storage::SharedMemory && m_pixels)
        shmdt(m_pixels);
    m_pixels = nullptr;
    m_storage = Storage::None;
}

void CSurface::blitTo(const CPaintTarget& target, int32_t x, int32_t y) const {
    if (!m_system || !m_pixels) return;
    m_system->blitSurface(*this, target, x, y);
}

} // namespace tml
