#pragma once
// Image sets from their sources: a manifest (XML) and the SVG artwork its layers name.
//
// Manifest: <imageset svg="FILE.svg" bytes-per-pixel="2|4" colors="SLOT0 SLOT1 ..."> with
//   <range name="N" first="F" last="L"/>                  a named range;
//   <image number="N" x y width height> <layer slot="S" element="ID"/>... </image>
//       one image: its box in the SVG's user units (pixels at scale 1.0) and its layers, each the
//       SVG element ID rendered alone, its grey level becoming the ramp index (2 bytes per pixel)
//       or its colours kept (4);
//   <frames first="F" last="L" x y width height> <layer ... rotate|translate|sweep="..."/> </frames>
//       one image per number F..L at the same box, each layer moved for frame t = (n - F) / (L - F):
//       rotate="CX CY A0 A1" turns the element by A0 + (A1 - A0) t degrees around (CX, CY),
//       translate="DX0 DY0 DX1 DY1" moves it, sweep="CX CY A0 A1" shows only the wedge around
//       (CX, CY) from A0 to A0 + (A1 - A0) t degrees (clockwise, 0 pointing right);
//   <frame first="F" x y width height corner="C" tile="T" pieces="..."> <layer .../> </frame>
//       the eight border pieces of a frame view, numbered from F: bottom, left, right, top,
//       bottom-left, bottom-right, top-left, top-right; corners C x C at the box's corners, edges
//       T long next to the top-left corner; "pieces" lists the piece indexes made (default all).
// "colors" names the palette colours of the slots for the contact sheet.
#include "Other/CImageSet.h"

#include <string>
#include <vector>

namespace skin {

// What the contact sheet takes from a manifest.
struct ImageSetSheetInfo {
    std::vector<std::string> colors;
    // The first numbers of <frame> groups, for an assembled preview.
    std::vector<int> frameFirsts;
};

// Renders the manifest's images at every scale into the set.
void buildImageSet(const std::string& manifestPath, tml::CImageSet& set);
ImageSetSheetInfo readImageSetSheetInfo(const std::string& manifestPath);

} // namespace skin
