#pragma once
// A block of 32-bit pixels that the native window system can copy to a window: rows from top to
// bottom, each pixel's bytes blue, green, red and an unused fourth byte, 4 x width bytes a row.
//
// A surface is made by a window system (CNativeWindowSystem::createSurface) and set up in two
// further steps, each of which may fail on its own: allocate gives it pixel memory (shared with
// the display server where the system can, else the process's heap; new pixels are not cleared),
// attachImage the image record through which the system copies it. blitTo copies the whole surface
// to a paint target, cut to the target's clip rectangle. Used on the user-interface thread only.
//
// When its window system goes away first, the surface keeps its pixels (nothing can be copied to a
// window any more) until it is deleted.
#include "Platform/CPaintTarget.h"

#include <cstdint>

namespace tml {

class CNativeWindowSystem;

class CSurface {
public:
    // Where the pixels live.
    enum class Storage : uint8_t { None, Heap, SharedMemory };
    // The most pixels a surface takes (1 GiB of memory); a window's sectors are far smaller.
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;
    // Releases the image record and the pixels, and leaves the system's list.
    ~CSurface();

    // Gives the surface width x height pixels, releasing what it had; both must be above 0 and
    // their product at most kMaxPixels. 0, or the error (windowError::kOutOfMemory when the memory
    // cannot be had), the surface then empty.
    int allocate(int32_t width, int32_t height);
    // Makes the image record of the pixels; 0 or the system's error. A system that makes the record
    // only when it first copies (no display yet) succeeds here.
    int attachImage();
    // Releases the image record and the pixels; the surface is empty again.
    void release();

    // Copies the surface to the target with its top-left pixel at (x, y) of the target; nothing
    // for an empty surface or one whose system is gone.
    void blitTo(const CPaintTarget& target, int32_t x, int32_t y) const;

    uint8_t* pixels() { return m_pixels; }
    const uint8_t* pixels() const { return m_pixels; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t stride() const { return m_width * 4; }
    Storage storage() const { return m_storage; }
    // The system that made the surface; null once it is gone.
    CNativeWindowSystem* system() const { return m_system; }

private:
    friend class CNativeWindowSystem;
    explicit CSurface(CNativeWindowSystem* system) : m_system(system) {}
    // Frees the pixel memory by its storage.
    void freePixels();

    CNativeWindowSystem* m_system;
    uint8_t* m_pixels = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    Storage m_storage = Storage::None;
    // The shared memory segment's id while the display server has it attached, else -1.
    int m_segment = -1;
    // The system's image record (an XImage), or null.
    void* m_image = nullptr;
    // The system's record of the display server's attachment, or null.
    void* m_attachment = nullptr;
};

} // namespace tml
