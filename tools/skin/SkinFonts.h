#pragma once
// Fonts from their manifest (Gfx/Skin/Fonts/fonts.xml): a DejaVu face rasterised by FreeType at
// each scale into alpha-only glyph layers.
#include "Other/CFont.h"

#include <string>

namespace skin {

// Renders the font of that name of the manifest into font.
void buildFont(const std::string& manifestPath, const std::string& name, tml::CFont& font);

} // namespace skin
