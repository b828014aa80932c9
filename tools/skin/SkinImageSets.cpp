/*
 * Turns an XML manifest and its SVG artwork into the images of an image set. readManifest expands
 * the <image>, <frames> and <frame> elements into one flat list of ImageSpec, each with its box
 * and layers. buildImageSet walks that list, has SvgDocument render each layer once per scale into
 * straight-alpha pixels, and passes them to the set's layer encoder. The specs point into the
 * parsed XML tree, which the Manifest keeps alive so that a late failure can still be reported
 * against the element that caused it.
 */
#include "SkinImageSets.h"

#include "SkinOutput.h"
#include "SkinXml.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>

namespace skin {

namespace {

struct LayerSpec {
    enum class Motion { None, Rotate, Translate, Sweep };
    int slot = 0;
    std::string element;
    Motion motion = Motion::None;
    // The four numbers of the motion attribute in the order written there; empty when motion is
    // None.
    std::vector<double> args;
    const XmlElement* where = nullptr;
};

struct ImageSpec {
    int number = 0;
    double x = 0, y = 0, width = 0, height = 0;
    // The point the image is drawn at, in the SVG's units; the box's top-left corner by default.
    bool hasOrigin = false;
    double originX = 0, originY = 0;
    // The frame's place in its sequence, 0..1.
    double t = 0;
    std::vector<LayerSpec> layers;
    const XmlElement* where = nullptr;
};

struct Manifest {
    // Owns the elements that the where pointers of images and layers refer to, so no spec may
    // outlive the Manifest. The elements sit on the heap, so returning or moving the Manifest
    // leaves those pointers valid.
    std::unique_ptr<XmlElement> root;
    std::string svgPath;
    int bytesPerPixel = 2;
    std::vector<ImageSpec> images;
};

// Reads the child elements as layers and keeps their order, in which buildImageSet adds them to
// the image. Only <frames> passes motions as true, because a motion is a function of t and a still
// image has no sequence to move through.
std::vector<LayerSpec> parseLayers(const XmlElement& parent, bool motions) {
    std::vector<LayerSpec> layers;
    for (const auto& child : parent.children) {
        if (child->name != "layer") throw child->error("unexpected <" + child->name + ">");
        LayerSpec layer;
        layer.where = child.get();
        layer.slot = child->integer("slot");
        if (layer.slot < 0 || layer.slot > 3) throw child->error("colour slots are 0 to 3");
        layer.element = child->text("element");
        const struct {
            const char* name;
            LayerSpec::Motion motion;
            size_t count;
        } kinds[] = {{"rotate", LayerSpec::Motion::Rotate, 4},
                     {"translate", LayerSpec::Motion::Translate, 4},
                     {"sweep", LayerSpec::Motion::Sweep, 4}};
        for (const auto& kind : kinds) {
            if (!child->has(kind.name)) continue;
            if (!motions) throw child->error(std::string(kind.name) + " needs a <frames> sequence");
            // The loop tries all three attributes, so a second one on the same layer is caught
            // here instead of silently replacing the first.
            if (layer.motion != LayerSpec::Motion::None) throw child->error("one motion per layer");
            layer.motion = kind.motion;
            layer.args = parseNumbers(child->text(kind.name), *child);
            if (layer.args.size() != kind.count)
                throw child->error(std::string(kind.name) + " takes " + std::to_string(kind.count) +
                                   " numbers");
        }
        layers.push_back(layer);
    }
    if (layers.empty()) throw parent.error("an image needs at least one layer");
    return layers;
}

void readBox(const XmlElement& element, ImageSpec& image) {
    image.x = element.number("x");
    image.y = element.number("y");
    image.width = element.number("width");
    image.height = element.number("height");
    if (image.width <= 0 || image.height <= 0) throw element.error("an image box needs a size");
    if (element.has("origin")) {
        const std::vector<double> origin = parseNumbers(element.text("origin"), element);
        if (origin.size() != 2) throw element.error("origin takes two numbers");
        image.hasOrigin = true;
        image.originX = origin[0];
        image.originY = origin[1];
    }
}

Manifest readManifest(const std::string& path) {
    Manifest manifest;
    manifest.root = parseXmlFile(path);
    const XmlElement& root = *manifest.root;
    if (root.name != "imageset") throw root.error("the root element is <imageset>");
    manifest.svgPath = (std::filesystem::path(path).parent_path() / root.text("svg")).string();
    manifest.bytesPerPixel = root.integer("bytes-per-pixel");
    if (manifest.bytesPerPixel != 2 && manifest.bytesPerPixel != 4)
        throw root.error("bytes-per-pixel is 2 (ramp index) or 4 (colour)");
    for (const auto& child : root.children) {
        const XmlElement& e = *child;
        // Ranges need no rendering; buildImageSet reads them straight from the kept tree.
        if (e.name == "range") continue;
        if (e.name == "image") {
            ImageSpec image;
            image.where = &e;
            image.number = e.integer("number");
            readBox(e, image);
            image.layers = parseLayers(e, false);
            manifest.images.push_back(image);
        } else if (e.name == "frames") {
            const int first = e.integer("first");
            const int last = e.integer("last");
            // Two frames at least also keep last - first above zero for the division that gives t.
            // With first 10 and last 14, image 11 gets t = 0.25 and image 14 gets 1.
            if (last <= first) throw e.error("a sequence needs at least two frames");
            const std::vector<LayerSpec> layers = parseLayers(e, true);
            for (int n = first; n <= last; ++n) {
                ImageSpec image;
                image.where = &e;
                image.number = n;
                readBox(e, image);
                image.t = double(n - first) / double(last - first);
                image.layers = layers;
                manifest.images.push_back(image);
            }
        } else if (e.name == "frame") {
            const int first = e.integer("first");
            ImageSpec box;
            readBox(e, box);
            const double c = e.number("corner");
            const double tile = e.number("tile");
            // The corners and one tile must fit along the shorter side. The small tolerance lets
            // an exact fit pass when fractions add up slightly off in binary floating point.
            if (c <= 0 || tile <= 0 || 2 * c + tile > std::min(box.width, box.height) + 1e-9)
                throw e.error("corner and tile do not fit the frame's box");
            // Left edge of the right-hand pieces, then top edge of the bottom ones. A box of 100 x
            // 60 at 0, 0 with corner 10 gives 90 and 50, so piece 7 (top-right) is cut at 90, 0.
            const double right = box.x + box.width - c;
            const double bottom = box.y + box.height - c;
            // bottom, left, right, top, bottom-left, bottom-right, top-left, top-right
            const double pieces[8][4] = {{box.x + c, bottom, tile, c}, {box.x, box.y + c, c, tile},
                                         {right, box.y + c, c, tile},  {box.x + c, box.y, tile, c},
                                         {box.x, bottom, c, c},        {right, bottom, c, c},
                                         {box.x, box.y, c, c},         {right, box.y, c, c}};
            std::vector<double> made = {0, 1, 2, 3, 4, 5, 6, 7};
            if (e.has("pieces")) made = parseNumbers(e.text("pieces"), e);
            const std::vector<LayerSpec> layers = parseLayers(e, false);
            for (double piece : made) {
                // parseNumbers yields doubles, so a piece such as 2.5 is refused by comparing it
                // with its truncated value. The index also sets the number: with first 200, piece
                // 7 becomes image 207 even if other pieces are left out. A piece listed twice
                // fails later as a repeated image number.
                const int k = int(piece);
                if (k < 0 || k > 7 || k != piece) throw e.error("pieces are numbered 0 to 7");
                ImageSpec image;
                image.where = &e;
                image.number = first + k;
                image.x = pieces[k][0];
                image.y = pieces[k][1];
                image.width = pieces[k][2];
                image.height = pieces[k][3];
                image.layers = layers;
                manifest.images.push_back(image);
            }
        } else {
            throw e.error("unexpected <" + e.name + ">");
        }
    }
    return manifest;
}

// One layer rendered at a scale: straight-alpha pixels (b0, b1, b2, alpha) of its non-transparent
// box inside the image's full box.
struct RenderedLayer {
    int fullWidth = 0, fullHeight = 0;
    int dataX = 0, dataY = 0, dataWidth = 0, dataHeight = 0;
    std::vector<uint8_t> pixels;
};

// Holds one librsvg handle for the whole build, so the SVG is loaded once however many layers and
// scales are drawn from it.
class SvgDocument {
public:
    explicit SvgDocument(const std::string& path) {
        GError* error = nullptr;
        m_handle = rsvg_handle_new_from_file(path.c_str(), &error);
        if (!m_handle) {
            const std::string message = error ? error->message : "unknown error";
            if (error) g_error_free(error);
            throw SkinError(path + ": " + message);
        }
        if (!rsvg_handle_get_intrinsic_size_in_pixels(m_handle, &m_width, &m_height))
            throw SkinError(path + ": the SVG needs a width and a height in pixels");
        m_path = path;
    }
    ~SvgDocument() { g_object_unref(m_handle); }
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // librsvg looks up an element by its id with a leading "#". Asking first gives a misspelt id
    // its own message, before any surface is made.
    void checkElement(const LayerSpec& layer) const {
        if (!rsvg_handle_has_sub(m_handle, ("#" + layer.element).c_str()))
            throw layer.where->error(m_path + " has no element \"" + layer.element + "\"");
    }

    RenderedLayer render(const ImageSpec& image, const LayerSpec& layer, double scale,
                         int bytesPerPixel) const {
        RenderedLayer out;
        out.fullWidth = roundToInt(image.width * scale);
        out.fullHeight = roundToInt(image.height * scale);
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.fullWidth, out.fullHeight);
        cairo_t* cr = cairo_create(surface);
        // The origin lands on a whole pixel of the box at every scale, so that drawing the image at a
        // point puts the origin exactly there; the data offsets are taken from it.
        int originX = 0, originY = 0;
        if (image.hasOrigin) {
            // With x 10, originX 20.3 and scale 1.25, the offset 12.875 becomes pixel 13. The
            // translation below is then 13 / 1.25 - 20.3 = -9.9, which puts 20.3 at 10.4 units,
            // that is pixel 13.
            originX = roundToInt((image.originX - image.x) * scale);
            originY = roundToInt((image.originY - image.y) * scale);
        }
        // Scaling comes first, so the translations after it, the motion's included, are in SVG
        // units and need no scale of their own.
        cairo_scale(cr, scale, scale);
        if (image.hasOrigin)
            cairo_translate(cr, originX / scale - image.originX, originY / scale - image.originY);
        else
            cairo_translate(cr, -image.x, -image.y);
        applyMotion(cr, layer, image.t);
        // The viewport is the whole document at its own size, and librsvg draws a single layer
        // where it stands in that document, so the manifest's box coordinates apply to it.
        const RsvgRectangle viewport = {0, 0, m_width, m_height};
        GError* error = nullptr;
        const bool ok =
            rsvg_handle_render_layer(m_handle, cr, ("#" + layer.element).c_str(), &viewport, &error);
        cairo_destroy(cr);
        if (!ok) {
            const std::string message = error ? error->message : "unknown error";
            if (error) g_error_free(error);
            cairo_surface_destroy(surface);
            throw layer.where->error("rendering \"" + layer.element + "\" failed: " + message);
        }
        // cairo may hold back drawing, so the surface has to be flushed before its memory is read
        // directly.
        cairo_surface_flush(surface);
        straighten(surface, bytesPerPixel, out);
        // straighten counts from the box's corner; from here on the offsets count from the origin
        // and are negative for pixels left of or above it.
        out.dataX -= originX;
        out.dataY -= originY;
        cairo_surface_destroy(surface);
        return out;
    }

private:
    static void applyMotion(cairo_t* cr, const LayerSpec& layer, double t) {
        const std::vector<double>& a = layer.args;
        switch (layer.motion) {
        case LayerSpec::Motion::None:
            break;
        case LayerSpec::Motion::Rotate:
            // cairo applies the last transform to the coordinates first: the centre is moved to 0,
            // 0, turned, and moved back. From -135 to 135 degrees, t = 0.25 gives -67.5.
            cairo_translate(cr, a[0], a[1]);
            cairo_rotate(cr, (a[2] + (a[3] - a[2]) * t) * M_PI / 180);
            cairo_translate(cr, -a[0], -a[1]);
            break;
        case LayerSpec::Motion::Translate:
            cairo_translate(cr, a[0] + (a[2] - a[0]) * t, a[1] + (a[3] - a[1]) * t);
            break;
        case LayerSpec::Motion::Sweep: {
            // The wedge is a pie slice used as a clip, with a radius of 10000 units, so artwork
            // nearer than that is cut by angle alone. From 135 to 405 degrees at t = 0.5 it spans
            // 135 to 270.
            const double from = a[2] * M_PI / 180;
            const double to = (a[2] + (a[3] - a[2]) * t) * M_PI / 180;
            cairo_new_path(cr);
            if (to > from) {
                cairo_move_to(cr, a[0], a[1]);
                cairo_arc(cr, a[0], a[1], 1e4, from, to);
                cairo_close_path(cr);
            }
            // At t = 0 the path is empty, and clipping to an empty path hides everything, so the
            // frame shows nothing. buildImageSet accepts that for a moving layer.
            cairo_clip(cr);
            break;
        }
        }
    }

    // cairo's premultiplied pixels (blue, green, red, alpha in memory) to straight alpha, cropped
    // to the pixels that the layer encoder keeps (alpha 4 and above).
    static void straighten(cairo_surface_t* surface, int bytesPerPixel, RenderedLayer& out) {
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The bounds start inside out; if no pixel reaches alpha 4, right stays -1 and out keeps
        // its zero data size and empty pixels.
        int left = out.fullWidth, top = out.fullHeight, right = -1, bottom = -1;
        for (int y = 0; y < out.fullHeight; ++y)
            for (int x = 0; x < out.fullWidth; ++x)
                if (data[y * stride + 4 * x + 3] >= 4) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) return;
        out.dataX = left;
        out.dataY = top;
        out.dataWidth = right - left + 1;
        out.dataHeight = bottom - top + 1;
        out.pixels.resize(size_t(out.dataWidth) * size_t(out.dataHeight) * 4);
        uint8_t* to = out.pixels.data();
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x, to += 4) {
                const uint8_t* p = data + y * stride + 4 * x;
                const int alpha = p[3];
                int c[3] = {0, 0, 0};
                // Divides the alpha back out with rounding: 64 stored at alpha 128 gives (64 * 255
                // + 64) / 128 = 128. Fully transparent pixels can lie inside the cropped box,
                // hence the guard against dividing by zero.
                if (alpha > 0)
                    for (int i = 0; i < 3; ++i) c[i] = std::min(255, (p[i] * 255 + alpha / 2) / alpha);
                if (bytesPerPixel == 2) {
                    // The grey level (blue, green, red weighted as luminance) is the ramp index.
                    const int grey = (c[0] * 19 + c[1] * 183 + c[2] * 54 + 128) >> 8;
                    // The weights add up to 256, so white stays at 255 after the shift.
                    to[0] = to[1] = to[2] = uint8_t(grey);
                } else {
                    to[0] = uint8_t(c[0]);
                    to[1] = uint8_t(c[1]);
                    to[2] = uint8_t(c[2]);
                }
                to[3] = uint8_t(alpha);
            }
    }

    RsvgHandle* m_handle = nullptr;
    double m_width = 0;
    double m_height = 0;
    std::string m_path;
};

} // namespace

// Fills the set from the manifest: ranges first, then each image with its layers at each entry of
// kScales. An error is thrown as soon as it is met, so images added before it stay in the set.
void buildImageSet(const std::string& manifestPath, tml::CImageSet& set) {
    const Manifest manifest = readManifest(manifestPath);
    for (const auto& child : manifest.root->children) {
        if (child->name != "range") continue;
        const tml::CString name(child->text("name").c_str());
        if (set.findRange(name))
            throw child->error("the range \"" + child->text("name") + "\" is given twice");
        set.setRange(name, child->integer("first"), child->integer("last"));
    }

    const SvgDocument svg(manifest.svgPath);
    for (const ImageSpec& wanted : manifest.images) {
        if (wanted.number < 0 || wanted.number > tml::CImageSet::kMaxImageNumber)
            throw wanted.where->error("image numbers are 0 to 65535");
        // The set itself is the record of numbers used, so this also catches <image>, <frames> and
        // <frame> groups whose numbers overlap.
        if (set.image(wanted.number))
            throw wanted.where->error("image " + std::to_string(wanted.number) + " is given twice");
        tml::CImage* image = set.addImage(wanted.number);
        for (const LayerSpec& layerSpec : wanted.layers) {
            svg.checkElement(layerSpec);
            tml::CImageLayer* layer = image->addLayer();
            for (double scale : kScales) {
                const RenderedLayer r = svg.render(wanted, layerSpec, scale, manifest.bytesPerPixel);
                // Only a moving layer may be empty (a value arc at its start).
                if (r.dataWidth == 0 && layerSpec.motion == LayerSpec::Motion::None)
                    throw layerSpec.where->error("\"" + layerSpec.element + "\" draws nothing in image " +
                                                 std::to_string(wanted.number) + " at scale " +
                                                 std::to_string(scale));
                // The two differences are the columns and rows that cropping removed, so the size
                // of the full box is not lost.
                layer->encodePixels(scale, layerSpec.slot, r.pixels.data(), r.dataWidth, r.dataHeight, 32,
                                    r.dataX, r.dataY, r.fullWidth - r.dataWidth, r.fullHeight - r.dataHeight,
                                    0.0, manifest.bytesPerPixel, true);
            }
        }
    }
}

// Reads just the sheet's part of the manifest, without the checks of readManifest. A <frame> that
// has a pieces attribute is left out, even if it lists all eight, since its border may be
// incomplete.
ImageSetSheetInfo readImageSetSheetInfo(const std::string& manifestPath) {
    ImageSetSheetInfo info;
    const std::unique_ptr<XmlElement> root = parseXmlFile(manifestPath);
    std::istringstream words(root->text("colors", ""));
    for (std::string word; words >> word;) info.colors.push_back(word);
    for (const auto& child : root->children)
        if (child->name == "frame" && !child->has("pieces"))
            info.frameFirsts.push_back(child->integer("first"));
    return info;
}

} // namespace skin
