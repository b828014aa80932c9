/*
 * Rasterises one font of an XML manifest into a tml::CFont. The code list belongs to the root
 * element and so applies to whichever font is chosen; the font's own entry gives the face, pixel
 * size and line metrics. Each code gets one image with one layer, into which its glyph is
 * rendered, cropped and encoded at every scale. Errors leave as exceptions, and the FreeType
 * wrapper releases its handles on the way out.
 */
#include "SkinFonts.h"

#include "SkinOutput.h"
#include "SkinXml.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

namespace skin {

namespace {

// The code units of a glyph list: blank-separated numbers and ranges "A-B".
std::vector<int> parseGlyphList(const std::string& text, const XmlElement& where) {
    std::vector<int> codes;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // For "48-57" the first conversion stops at the dash and gives 48, and the text after the
        // dash gives 57; a single number is a range of one.
        const size_t dash = word.find('-');
        int first = 0;
        int last = 0;
        try {
            size_t used = 0;
            first = std::stoi(word, &used);
            last = first;
            if (dash != std::string::npos) last = std::stoi(word.substr(dash + 1), &used);
        } catch (const std::exception&) {
            throw where.error("\"" + word + "\" is not a code or a range of codes");
        }
        // A reversed range such as "57-48" is refused here, since the loop below would silently
        // add nothing for it.
        if (first < 32 || last > 65535 || last < first)
            throw where.error("\"" + word + "\" is outside 32..65535");
        for (int c = first; c <= last; ++c) codes.push_back(c);
    }
    // Sorting brings equal codes together, which adjacent_find needs; "65-70 70-75" is refused
    // because 70 occurs twice. It also makes the result independent of the order in the manifest.
    std::sort(codes.begin(), codes.end());
    if (std::adjacent_find(codes.begin(), codes.end()) != codes.end())
        throw where.error("a code is listed twice");
    return codes;
}

// Owns the library handle and the one face opened from it. The face is released first, because
// closing the library destroys the faces that belong to it. Copying is disabled, as two owners
// would release the same handles twice.
class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&m_library)) throw SkinError("FreeType cannot be initialised");
    }
    ~FreeType() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    FT_Face open(const std::string& path, const XmlElement& where) {
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face)) throw where.error(path + " cannot be opened");
        return m_face;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

} // namespace

void buildFont(const std::string& manifestPath, const std::string& name, tml::CFont& font) {
    const std::unique_ptr<XmlElement> root = parseXmlFile(manifestPath);
    if (root->name != "fonts") throw root->error("the root element is <fonts>");
    const std::vector<int> codes = parseGlyphList(root->text("glyphs"), *root);
    const XmlElement* fontEntry = nullptr;
    // The search does not stop at a match, so the last entry with the name is used.
    for (const auto& child : root->children)
        if (child->name == "font" && child->text("name") == name) fontEntry = child.get();
    if (!fontEntry) throw root->error("no font \"" + name + "\"");

    const double pixelSize = fontEntry->number("pixel-size");
    font.lineHeight = fontEntry->integer("line-height");
    font.lineGap = fontEntry->integer("line-gap");
    font.descent = fontEntry->integer("descent");

    FreeType freeType;
    FT_Face face = freeType.open(fontEntry->text("face"), *fontEntry);
    for (int code : codes) {
        // Index 0 means the face lacks the character; FreeType would otherwise render its
        // missing-glyph picture without an error.
        if (FT_Get_Char_Index(face, FT_ULong(code)) == 0)
            throw fontEntry->error(fontEntry->text("face") + " has no glyph for " + std::to_string(code));
        tml::CImageLayer* layer = font.addImage(code)->addLayer();
        for (double scale : kScales) {
            // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 15 pixels at
            // scale 1.25 pass 1200, which is 18.75 pixels.
            if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixelSize * scale * 64)), 72, 72))
                throw fontEntry->error("the size cannot be set");
            // The face's own hints, which FreeType's interpreter applies vertically only: heights and
            // horizontal stems land on whole pixels (DejaVu's capitals are 11 px at 15 px) while the
            // shapes keep their widths.
            if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
                throw fontEntry->error("the glyph " + std::to_string(code) + " cannot be rendered");
            // The slot belongs to the face and is overwritten by the next load, so its bitmap and
            // metrics must be used within this pass.
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
                throw fontEntry->error("the glyph " + std::to_string(code) + " is not a grey bitmap");

            // The coverage as 32-bit pixels of white with the coverage as alpha, cropped to what the
            // layer encoder keeps (alpha 4 and above).
            int left = int(bitmap.width), top = int(bitmap.rows), right = -1, bottom = -1;
            // The bounds start inverted; if no pixel reaches 4, as for a space, right stays -1 and
            // an empty picture is encoded that still carries its advance.
            for (int y = 0; y < int(bitmap.rows); ++y)
                for (int x = 0; x < int(bitmap.width); ++x)
                    if (bitmap.buffer[y * bitmap.pitch + x] >= 4) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            std::vector<uint8_t> pixels;
            int width = 0, height = 0, dataX = 0, dataY = 0;
            if (right >= 0) {
                width = right - left + 1;
                height = bottom - top + 1;
                dataX = glyph->bitmap_left + left;
                // bitmap_top counts upward from the baseline while dataY grows downward: a top of
                // 11 with one row cropped away gives -10.
                dataY = -glyph->bitmap_top + top;
                pixels.resize(size_t(width) * size_t(height) * 4, 255);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        pixels[(size_t(y) * width + x) * 4 + 3] =
                            bitmap.buffer[(top + y) * bitmap.pitch + left + x];
            }
            const double advance = double(glyph->advance.x) / 64.0;
            const int fullWidth = roundToInt(advance);
            const int fullHeight = roundToInt(font.lineHeight * scale);
            // The differences relate the cropped picture to its advance and line height: an
            // advance of 9 with a width of 6 passes 3, and a glyph wider than its advance passes a
            // negative number.
            layer->encodePixels(scale, 0, pixels.data(), width, height, 32, dataX, dataY, fullWidth - width,
                                fullHeight - height, advance, 1, true);
        }
    }
}

} // namespace skin
