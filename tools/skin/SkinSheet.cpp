/*
 * Draws a PNG contact sheet of a built skin: its image sets, fonts, brushes and palettes, loaded
 * from the skin folder, with slot names, frame starts and the font list read from the source
 * folder. One Sheet object runs the same layout twice, first without a bitmap to find the height,
 * then again to paint. The sections run top to bottom and share the cursor m_y, which each moves
 * below what it has placed. Both passes must therefore move it alike, and drawing is skipped where
 * no bitmap is set. Load, size and write failures end in a SkinError.
 */
#include "SkinSheet.h"

#include "SkinImageSets.h"
#include "SkinOutput.h"
#include "SkinXml.h"

#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "UI/CLinearBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>

namespace fs = std::filesystem;

namespace skin {

namespace {

// Loads one set from a file. load returns null on success; otherwise the error's text is put
// behind the path and thrown, so callers get a loaded set or an exception.
template <typename T> std::unique_ptr<T> loadSet(const fs::path& path) {
    auto set = std::make_unique<T>();
    if (tml::CErrorList* error = set->load(tml::CString(path.string().c_str()))) {
        tml::CString text;
        tml::CErrorList::takeText(error, text, false);
        throw SkinError(path.string() + ": " + text.toUTF8().chars8());
    }
    return set;
}

// Lays the sheet out and, once the bitmap exists, draws it: the first pass measures.
class Sheet {
public:
    // The palette and the two label fonts are loaded once and serve both passes, while the
    // sections load the sets they show again in each pass. The width is fixed here, 1400 nominal
    // units (2100 pixels at scale 1.5); only the height depends on the content.
    Sheet(double scale, const fs::path& skinDir, const fs::path& sourceDir)
        : m_scale(scale), m_skinDir(skinDir), m_sourceDir(sourceDir) {
        m_palette = loadSet<tml::CPalette>(skinDir / "Palettes" / "Default.pal");
        m_label = loadSet<tml::CFont>(skinDir / "Fonts" / "base_b.fnt");
        m_small = loadSet<tml::CFont>(skinDir / "Fonts" / "small.fnt");
        m_width = px(1400);
    }

    // Null means measure only. m_y is reset here, so a second run starts from the same place as
    // the first.
    void run(tml::CLinearBitmap* bitmap) {
        m_bitmap = bitmap;
        m_y = px(12);
        if (m_bitmap) fill({0, 0, m_bitmap->width(), m_bitmap->height()}, "Background", 128);
        // The scale is cut to four characters: 1.5 becomes "1.500000" and shows as "1.50".
        text(*m_label, px(12), m_y + lineHeight(*m_label),
             "Contact sheet at scale " + std::to_string(m_scale).substr(0, 4) + " (palette Default)",
             "PanelText");
        m_y += lineHeight(*m_label) + px(16);
        imageSets();
        fonts();
        brushes();
        palettes();
    }

    int width() const { return m_width; }
    // Meaningful only after run, since it is the final cursor plus a bottom margin.
    int height() const { return m_y + px(12); }

private:
    // Nominal units to whole pixels, for example px(28) is 42 at scale 1.5.
    int px(double nominal) const { return roundToInt(nominal * m_scale); }
    // Height and gap are added before scaling, so there is one rounding for the whole line.
    int lineHeight(const tml::CFont& font) const {
        return roundToInt((font.lineHeight + font.lineGap) * m_scale);
    }

    // Takes colours from the Default palette for the whole sheet, except in palettes(), where each
    // scheme's own palette supplies the swatches.
    const tml::CColor& color(const std::string& name) const {
        return *m_palette->findColor(tml::CString(name.c_str()), 0.0);
    }

    // Does nothing while measuring or for an empty rectangle, so callers may pass a computed width
    // or height that comes out zero or negative. position is the entry of the colour's ramp, 0 to
    // 255.
    void fill(const tml::CIntRect& r, const std::string& colorName, int position) {
        if (m_bitmap && r.width > 0 && r.height > 0) m_bitmap->fillRect(r, color(colorName), position, 1.0);
    }

    // The border lies just outside the given box and is one pixel thick at every scale. The top
    // and bottom lines take in the corners, so the side lines need only the box's height.
    void outline(int x, int y, int w, int h, const std::string& colorName) {
        fill({x - 1, y - 1, w + 2, 1}, colorName, 128);
        fill({x - 1, y + h, w + 2, 1}, colorName, 128);
        fill({x - 1, y, 1, h}, colorName, 128);
        fill({x + w, y, 1, h}, colorName, 128);
    }

    void drawLayer(const tml::CImageLayer& layer, int x, int y, const tml::CColor& c) {
        if (m_bitmap)
            m_bitmap->drawImageLayer(layer, x, y, {0, 0, m_bitmap->width(), m_bitmap->height()}, c, 1.0,
                                     false);
    }

    // Draws a line of text with its baseline at y; returns the pen's end.
    int text(const tml::CFont& font, int x, int baseline, const std::string& line,
             const std::string& colorName) {
        // Each byte is one glyph code from 0 to 255, so a multi-byte UTF-8 character would be
        // looked up byte by byte.
        for (unsigned char ch : line) {
            const tml::CImage* glyph = font.image(ch);
            // A code without a glyph draws nothing and leaves the pen where it is; measure skips
            // it too.
            if (!glyph || glyph->layers().count() == 0) continue;
            const tml::CImageLayer& layer = *glyph->layers()[0];
            drawLayer(layer, x, baseline, color(colorName));
            // Advances are rounded glyph by glyph, and measure must round the same way or wrapped
            // lines would break at the wrong place.
            x += roundToInt(layer.advance());
        }
        return x;
    }

    void heading(const std::string& title) {
        m_y += px(6);
        text(*m_label, px(12), m_y + roundToInt(m_label->lineHeight * m_scale), title, "PanelText");
        m_y += lineHeight(*m_label) + px(4);
    }

    // Text in lines that break at blanks before the right margin.
    void wrappedText(const tml::CFont& font, const std::string& words, const std::string& colorName) {
        // Words are gathered in current until the next one would not fit; flush then draws the
        // line and moves m_y down.
        const int line = lineHeight(font);
        std::string current;
        auto flush = [&] {
            text(font, px(24), m_y + roundToInt(font.lineHeight * m_scale), current, colorName);
            m_y += line;
            current.clear();
        };
        size_t start = 0;
        while (start < words.size()) {
            // Searching from start + 1 passes over the blank that begins the word, so words keep
            // their leading blank: "ranges: a 0" is split into "ranges:", " a" and " 0".
            size_t end = words.find(' ', start + 1);
            if (end == std::string::npos) end = words.size();
            std::string word = words.substr(start, end - start);
            // The limit leaves 24 nominal units on both sides. A word wider than that is not
            // split; the check for an empty line keeps it from pushing out a blank line first.
            if (!current.empty() && measure(font, current + word) > m_width - px(48)) {
                flush();
                // The word now opens a line, so its leading blank goes and the text starts at the
                // margin.
                word.erase(0, word.find_first_not_of(' '));
            }
            current += word;
            start = end;
        }
        if (!current.empty()) flush();
        m_y += px(4);
    }

    int measure(const tml::CFont& font, const std::string& line) const {
        int width = 0;
        for (unsigned char ch : line)
            if (const tml::CImage* glyph = font.image(ch); glyph && glyph->layers().count())
                width += roundToInt(glyph->layers()[0]->advance());
        return width;
    }

    // Places boxes of the given sizes in rows from the left margin.
    struct Flow {
        // x is the left edge for the next box, and rowHeight is the tallest box in the current row
        // so far.
        int x = 0, rowTop = 0, rowHeight = 0;
    };
    void startFlow(Flow& f) {
        f.x = px(24);
        f.rowTop = m_y;
        f.rowHeight = 0;
    }
    // Wraps when the box would pass the right margin, unless it is the first in its row, so an
    // overwide box leaves no empty row behind. At scale 1 the limit is 1388: ten boxes 120 wide
    // fit, the tenth ending at 1314, while an eleventh would run from 1324 to 1444 and starts a
    // new row at 24.
    void place(Flow& f, int w, int h, int& x, int& y) {
        if (f.x + w > m_width - px(12) && f.x > px(24)) {
            f.rowTop += f.rowHeight + px(10);
            f.x = px(24);
            f.rowHeight = 0;
        }
        x = f.x;
        y = f.rowTop;
        f.x += w + px(10);
        f.rowHeight = std::max(f.rowHeight, h);
    }
    // place never touches m_y, so a flow must be closed here before anything is laid out below it.
    void endFlow(Flow& f) { m_y = f.rowTop + f.rowHeight + px(10); }

    // A layer's slot is an index into the colour names in slots; a slot past the end of the list
    // uses "Default". The layers share one origin and are drawn in order, later ones on top.
    void drawImage(const tml::CImage& image, int x, int y, const std::vector<std::string>& slots) {
        for (const tml::CImageLayer* layer : image.layers()) {
            const int slot = layer->colorSlot();
            const std::string name = slot < int(slots.size()) ? slots[size_t(slot)] : "Default";
            drawLayer(*layer, x, y, color(name));
        }
    }

    // A frame view assembled from its eight pieces around a centre of the colour that the first
    // layer of the bottom-right piece names (its ramp position), as frame views draw it.
    void drawAssembledFrame(const tml::CImageSet& set, int first, int x, int y, int w, int h,
                            const std::vector<std::string>& slots) {
        // Pieces count from first, in the order the drawing below shows: 0 bottom, 1 left, 2
        // right, 3 top, 4 bottom left, 5 bottom right, 6 top left, 7 top right.
        auto piece = [&](int k) { return set.image(first + k); };
        // A missing piece or one without layers measures 0 by 0, which the check below turns into
        // an early return.
        auto size = [&](int k, int& pw, int& ph) {
            const tml::CImage* p = piece(k);
            pw = p && p->layers().count() ? p->layers()[0]->fullWidth() : 0;
            ph = p && p->layers().count() ? p->layers()[0]->fullHeight() : 0;
        };
        int lw, lh, rw, rh, tw, th, bw, bh;
        size(6, lw, th);
        size(5, rw, bh);
        size(3, tw, th);
        size(0, bw, bh);
        size(1, lw, lh);
        size(2, rw, rh);
        // tw and lh are the steps of the tiling loops, so a zero there would never let them end.
        if (!m_bitmap || lw <= 0 || rw <= 0 || th <= 0 || bh <= 0 || tw <= 0 || lh <= 0) return;
        const tml::CImage* centre = piece(5);
        if (centre && centre->layers().count()) {
            const tml::CImageLayer& l = *centre->layers()[0];
            const int slot = l.colorSlot();
            fill({x + lw, y + th, w - lw - rw, h - th - bh},
                 slot < int(slots.size()) ? slots[size_t(slot)] : "Default", l.rampPosition());
        }
        // Edge pieces repeat at full size and are not cut. With w 120, lw and rw 8 and tw 10, the
        // last tile starts at 108 and reaches 118, 6 pixels into the right corner. The bottom edge
        // uses the top piece's step.
        for (int cx = x + lw; cx < x + w - rw; cx += tw) {
            drawImage(*piece(3), cx, y, slots);
            drawImage(*piece(0), cx, y + h - bh, slots);
        }
        for (int cy = y + th; cy < y + h - bh; cy += lh) {
            drawImage(*piece(1), x, cy, slots);
            drawImage(*piece(2), x + w - rw, cy, slots);
        }
        // The corners come last so that they are painted over the ends of the edge tiles.
        drawImage(*piece(6), x, y, slots);
        drawImage(*piece(7), x + w - rw, y, slots);
        drawImage(*piece(4), x, y + h - bh, slots);
        drawImage(*piece(5), x + w - rw, y + h - bh, slots);
    }

    void imageSets() {
        std::vector<fs::path> manifests;
        for (const auto& entry : fs::directory_iterator(m_sourceDir / "Imagesets"))
            if (entry.path().extension() == ".xml") manifests.push_back(entry.path());
        // Directory iteration has no guaranteed order; sorting keeps the sections in the same
        // order in both passes and from one run to the next.
        std::sort(manifests.begin(), manifests.end());
        for (const fs::path& manifest : manifests) {
            const std::string name = manifest.stem().string();
            // The manifest supplies the slot names and the first index of each frame, the built
            // .is file of the same stem the images.
            const ImageSetSheetInfo info = readImageSetSheetInfo(manifest.string());
            const auto set = loadSet<tml::CImageSet>(m_skinDir / "Imagesets" / (name + ".is"));
            std::string ranges;
            // Lists each range as its name and indices, such as " Knob 3-10", or a single number
            // when first and last are equal. An empty name is shown as a pair of quotes so that it
            // stays visible.
            for (auto it = set->ranges().begin(); it; ++it) {
                const std::string rangeName = it->key().toUTF8().chars8();
                ranges += " ";
                ranges += rangeName.empty() ? std::string("\"\"") : rangeName;
                ranges += " ";
                ranges += std::to_string(it->value().first);
                if (it->value().last != it->value().first) {
                    ranges += "-";
                    ranges += std::to_string(it->value().last);
                }
            }
            heading(name + ".is  (slots: " +
                    (info.colors.empty() ? std::string("none") : joined(info.colors)) + ")");
            wrappedText(*m_small, "ranges:" + (ranges.empty() ? std::string(" none") : ranges),
                        "BackgroundText");
            Flow flow;
            startFlow(flow);
            const int numberHeight = lineHeight(*m_small);
            for (int n = 0; n < set->images().count(); ++n) {
                const tml::CImage* image = set->image(n);
                // Skipped images leave a gap in the printed numbers, because the label is the
                // index in the set.
                if (!image || image->layers().count() == 0) continue;
                const int w = image->layers()[0]->fullWidth();
                const int h = image->layers()[0]->fullHeight();
                // An image drawn around its origin (data left of or above it) is shifted into its box.
                int shiftX = 0, shiftY = 0;
                // The shift is the largest overhang of the layers: data starting at -5 gives 5,
                // and data starting at or right of 0 gives none. Layers without data are left out.
                for (const tml::CImageLayer* layer : image->layers()) {
                    if (layer->dataWidth() == 0) continue;
                    shiftX = std::max(shiftX, -layer->dataX());
                    shiftY = std::max(shiftY, -layer->dataY());
                }
                int x, y;
                // The box is at least 16 nominal units wide to give the number under a tiny image
                // some room, and its height includes the number's line.
                place(flow, std::max(w, px(16)), h + numberHeight, x, y);
                fill({x, y, w, h}, "Background", 40);
                outline(x, y, w, h, "Border");
                drawImage(*image, x + shiftX, y + shiftY, info.colors);
                text(*m_small, x, y + h + roundToInt(m_small->lineHeight * m_scale), std::to_string(n),
                     "BackgroundText");
            }
            // Each frame is also shown assembled at 120 by 48 nominal units, in the same flow as
            // the single images. Its place is taken in the measuring pass too, though
            // drawAssembledFrame then draws nothing.
            for (int first : info.frameFirsts) {
                int x, y;
                place(flow, px(120), px(48), x, y);
                drawAssembledFrame(*set, first, x, y, px(120), px(48), info.colors);
            }
            endFlow(flow);
        }
    }

    static std::string joined(const std::vector<std::string>& words) {
        std::string out;
        for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
        return out;
    }

    void fonts() {
        const std::unique_ptr<XmlElement> root = parseXmlFile((m_sourceDir / "Fonts" / "fonts.xml").string());
        for (const auto& child : root->children) {
            if (child->name != "font") continue;
            const std::string name = child->text("name");
            const auto font = loadSet<tml::CFont>(m_skinDir / "Fonts" / (name + ".fnt"));
            heading(name + ".fnt  (line height " + std::to_string(font->lineHeight) + ", gap " +
                    std::to_string(font->lineGap) + ", descent " + std::to_string(font->descent) + ")");
            // Line and gap are rounded separately here, so their sum can differ by a pixel from
            // lineHeight: 12 and 2 at scale 1.2 give 14 + 2 = 16, while 14 * 1.2 rounds to 17.
            const int line = roundToInt(font->lineHeight * m_scale);
            const int gap = roundToInt(font->lineGap * m_scale);
            // Every glyph in its full box: the line top, the baseline (line height below) and the
            // line gap under it.
            Flow flow;
            startFlow(flow);
            for (int code = 0; code < font->images().count(); ++code) {
                const tml::CImage* glyph = font->image(code);
                if (!glyph || glyph->layers().count() == 0) continue;
                const tml::CImageLayer& l = *glyph->layers()[0];
                // A glyph with no width still gets a column one pixel wide, which keeps its box
                // visible.
                const int w = std::max(l.fullWidth(), 1);
                int x, y;
                place(flow, w, line + gap, x, y);
                fill({x, y, w, line}, "Panel", 128);
                fill({x, y + line, w, gap}, "RealisticPanel", 128);
                drawLayer(l, x, y + line, color("PanelText"));
            }
            endFlow(flow);
            // Running text on the panel, as a text view sets it.
            const int top = m_y;
            fill({px(24), top, m_width - px(36), 2 * (line + gap)}, "Panel", 128);
            text(*font, px(28), top + line,
                 "Threshold -18.0 dB  Ratio 4.0:1  Attack 10 ms  Release 120 ms  Knee 6 dB  Makeup +3.5 dB",
                 "PanelText");
            text(*font, px(28), top + 2 * line + gap,
                 "The quick brown fox jumps over the lazy dog. 0123456789 (A/B) [x] {q} gjpqy", "KnobText");
            m_y = top + 2 * (line + gap) + px(10);
        }
    }

    void brushes() {
        const auto set = loadSet<tml::CBrushSet>(m_skinDir / "Brushes" / "brushes.bs");
        heading("brushes.bs  (" + std::to_string(set->brushes().count()) + " brushes)");
        const int rowHeight = px(40);
        fill({px(24), m_y, m_width - px(36), rowHeight * set->brushes().count()}, "Panel", 128);
        for (int b = 0; b < set->brushes().count(); ++b) {
            const tml::CBrush& brush = *set->brushes()[b];
            const int top = m_y + b * rowHeight;
            std::vector<tml::CPoint> points;
            // 201 points trace about two and a half sine waves, since the angle runs from 0 to 16
            // radians. At scale 1, x goes from 140 to 1340 and y swings 12 either side of the
            // middle of a 40 pixel row, leaving 8 above and below for the stroke's thickness.
            for (int i = 0; i <= 200; ++i) {
                const double x = px(140) + i * (m_width - px(200)) / 200.0;
                points.push_back({x, top + rowHeight / 2.0 + std::sin(i * 0.08) * rowHeight * 0.3});
            }
            text(*m_small, px(32), top + rowHeight / 2 + px(4),
                 "size " + std::to_string(brush.size()).substr(0, 4) + " extent " +
                     std::to_string(brush.extent()),
                 "PanelText");
            if (m_bitmap)
                m_bitmap->drawBrushLine(points.data(), int32_t(points.size()), 0, 0, brush,
                                        {0, 0, m_bitmap->width(), m_bitmap->height()},
                                        color("GraphCurrentLines"), 255, 1.0);
        }
        m_y += rowHeight * set->brushes().count() + px(10);
    }

    void palettes() {
        // The fixed order puts a colour in the same column for every scheme, so schemes can be
        // compared downwards. The row does not wrap: at scale 1 these swatches end at 856 and the
        // gradient strip runs from 864 to 1120, so added names use up the space left to 1400.
        static const char* const kNames[] = {
            "Background",    "Panel",         "RealisticPanel", "Button",    "Button_Hover",
            "Button_Active", "ComplexButton", "Action",         "Selection", "Knob",
            "KnobIndicator", "Custom1",       "Custom2",        "Custom3",   "Custom4",
            "Custom5",       "Custom6",       "Custom7",        "Custom8",   "LevelMeterPeak",
            "Indicator",     "GraphLines",    "SpectrumMain",   "PanelText", "ButtonText",
            "DisabledText"};
        for (const char* scheme : {"Default", "Blue", "Green", "Military", "Red"}) {
            const auto palette =
                loadSet<tml::CPalette>(m_skinDir / "Palettes" / (std::string(scheme) + ".pal"));
            heading(std::string(scheme) + ".pal");
            const int size = px(28);
            int x = px(24);
            for (const char* name : kNames) {
                const tml::CColor& c = *palette->findColor(tml::CString(name), 0.0);
                // Draws the ramp one pixel row at a time, from entry 255 at the top to 0 at the
                // bottom. Multiplying before dividing keeps the integer steps fine: for size 28,
                // the second row is 255 * 26 / 27 = 245.
                if (m_bitmap)
                    for (int i = 0; i < size; ++i)
                        m_bitmap->fillRect({x, m_y + i, size, 1}, c, 255 * (size - 1 - i) / (size - 1), 1.0);
                x += size + px(4);
            }
            // The zone gradient as the meters take it.
            const int entries = 64;
            // Dividing by 63 makes the 64 samples reach both ends of the gradient, 0.0 at k = 0
            // and 1.0 at k = 63.
            for (int k = 0; k < entries; ++k) {
                const tml::CColor& c = *palette->findColor(tml::CString("LevelMeterZoneGradient"), k / 63.0);
                if (m_bitmap) m_bitmap->fillRect({x + px(8) + k * px(4), m_y, px(4), size}, c, 224, 1.0);
            }
            m_y += size + px(6);
        }
    }

    double m_scale;
    fs::path m_skinDir;
    fs::path m_sourceDir;
    std::unique_ptr<tml::CPalette> m_palette;
    std::unique_ptr<tml::CFont> m_label;
    std::unique_ptr<tml::CFont> m_small;
    // Not owned; null during the measuring pass.
    tml::CLinearBitmap* m_bitmap = nullptr;
    int m_width = 0;
    // Top of the next free space, in pixels; a section leaves it below its own content.
    int m_y = 0;
};

} // namespace

void writeContactSheet(const std::string& pngPath, double scale, const std::string& skinDir,
                       const std::string& sourceDir) {
    // Set before the Sheet constructor loads the palette and fonts, and left at this value after
    // the function returns.
    tml::uiScale = scale;
    Sheet sheet(scale, skinDir, sourceDir);
    // The height is known only after this pass, so it must come before the bitmap is sized.
    sheet.run(nullptr);
    tml::CLinearBitmap bitmap;
    if (tml::CErrorList* error = bitmap.resize(sheet.width(), sheet.height())) {
        tml::CErrorList::logAndDelete(error);
        throw SkinError(pngPath + ": the sheet's bitmap cannot be made");
    }
    sheet.run(&bitmap);
    // The bitmap's pixels are blue, green, red and an unused byte: cairo's RGB24 in memory.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        bitmap.pixels(), CAIRO_FORMAT_RGB24, bitmap.width(), bitmap.height(), bitmap.stride());
    // The surface uses the bitmap's memory directly, so the bitmap has to live until the surface
    // is destroyed. The status is kept so that the surface is released before a failure is thrown.
    const cairo_status_t status = cairo_surface_write_to_png(surface, pngPath.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw SkinError(pngPath + ": " + cairo_status_to_string(status));
}

} // namespace skin
