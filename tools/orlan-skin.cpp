// The skin generator: builds the skin's data sets from their readable sources (Gfx/Skin) in the
// formats the framework reads, through the framework's own writers, and draws a contact sheet of
// the result. The output depends only on the sources and the library versions: the same inputs
// give the same bytes.
//
//   orlan-skin imageset MANIFEST OUT.is
//   orlan-skin font MANIFEST NAME OUT.fnt
//   orlan-skin brushes SOURCE OUT.bs
//   orlan-skin palette SOURCE OUT.pal
//   orlan-skin sheet OUT.png SKIN-DIR SOURCE-DIR [SCALE]
//
// Exit status: 0 success, 1 a source with an error (printed as "file:line: message"), 2 a usage
// error.
#include "skin/SkinBrushes.h"
#include "skin/SkinFonts.h"
#include "skin/SkinImageSets.h"
#include "skin/SkinOutput.h"
#include "skin/SkinPalettes.h"
#include "skin/SkinSheet.h"
#include "skin/SkinXml.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kHelp = R"(usage:
  orlan-skin imageset MANIFEST OUT.is
      Renders the image set of MANIFEST (XML naming its SVG artwork) at the scales 0.8, 1.0 and 1.25.
  orlan-skin font MANIFEST NAME OUT.fnt
      Rasterises the font NAME of MANIFEST (fonts.xml) with FreeType at the three scales.
  orlan-skin brushes SOURCE OUT.bs
      Computes the coverage masks of the brushes of SOURCE (brushes.txt).
  orlan-skin palette SOURCE OUT.pal
      Builds the palette of SOURCE (NAME.txt); fails when a name of the skin is missing, a name is
      not the skin's or a ramp gets darker toward its light end.
  orlan-skin sheet OUT.png SKIN-DIR SOURCE-DIR [SCALE]
      Draws every image, glyph and brush of the generated skin in SKIN-DIR (Imagesets, Fonts,
      Brushes, Palettes) at SCALE (1.0) with the palette Default into a PNG.
)";

int usage() {
    std::fputs(kHelp, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];
    try {
        if (command == "imageset" && args.size() == 3) {
            tml::CImageSet set;
            skin::buildImageSet(args[1], set);
            skin::writeDataSet(set, args[2]);
        } else if (command == "font" && args.size() == 4) {
            tml::CFont font;
            skin::buildFont(args[1], args[2], font);
            skin::writeDataSet(font, args[3]);
        } else if (command == "brushes" && args.size() == 3) {
            tml::CBrushSet set;
            skin::buildBrushSet(args[1], set);
            skin::writeDataSet(set, args[2]);
        } else if (command == "palette" && args.size() == 3) {
            tml::CPalette palette;
            skin::buildPalette(args[1], palette);
            skin::writeDataSet(palette, args[2]);
        } else if (command == "sheet" && (args.size() == 4 || args.size() == 5)) {
            const double scale = args.size() == 5 ? std::atof(args[4].c_str()) : 1.0;
            if (!(scale >= 0.5 && scale <= 4)) return usage();
            skin::writeContactSheet(args[1], scale, args[2], args[3]);
        } else {
            return usage();
        }
    } catch (const skin::SkinError& error) {
        std::fprintf(stderr, "orlan-skin: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orlan-skin: %s\n", error.what());
        return 1;
    }
    return 0;
}
