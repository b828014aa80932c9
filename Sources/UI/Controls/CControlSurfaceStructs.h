#pragma once
// The first base of the control surface's class chain: it holds nothing and declares nothing, so
// that the surface's records (points, point references, layer records) can be named apart from the
// view's own members.

namespace tml {

class CControlSurfaceStructs {};

} // namespace tml
