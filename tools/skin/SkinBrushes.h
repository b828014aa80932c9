#pragma once
// The brush set from its text source (Gfx/Skin/Brushes/brushes.txt): per line "brush SIZE BITS"
// (nominal pen diameter in pixels at scale 1.0, sub-pixel bits); "#" starts a comment.
#include "Other/CBrushSet.h"

#include <string>

namespace skin {

// Computes every brush's coverage masks at every scale into set.
void buildBrushSet(const std::string& sourcePath, tml::CBrushSet& set);

} // namespace skin
