#pragma once
// The contact sheet: every image of every generated image set, every glyph of every font, the
// brushes and the palettes' main colours, drawn at one user-interface scale with the framework's
// own bitmap operations (palette Default) and written as a PNG.
#include <string>

namespace skin {

// skinDir holds the generated Imagesets/, Fonts/, Brushes/ and Palettes/; sourceDir the skin's
// sources (the manifests name the sets, their slot colours and frames).
void writeContactSheet(const std::string& pngPath, double scale, const std::string& skinDir,
                       const std::string& sourceDir);

} // namespace skin
