// The control surface layer: the point templates it builds from "point-count" or its "ui:cs-point"
// children, its registration, the attributes it passes on, the count parameter and the sweep's
// choice of layer.
#include "UI/CColorSwatch.h"
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "UI/CColorSwatch.h"

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfacelayertest {

// Shared helpers for the tests below: makeLayer creates a layer under the surface "open", and
// templates reads back what that surface recorded for it. The two meet through layerIndex, so
// templates only suits layers made below "open".
class ControlSurfaceLayerTest : public ControlSurfaceTestBase {
protected:
    // A layer made now below the surface "open"; init's message.
    std::string makeLayer(const char* name,
                          std::initializer_list<std::pair<const char*, const char*>> attributes,
                          CControlSurfaceLayer** made = nullptr) {
        // Starts null so that, if creating fills in no object, the caller's pointer ends up null
        // too: dynamic_cast of a null pointer gives null. An object of another type also ends as
        // null, so callers assert on the returned message before they use the layer.
        CObject* object = nullptr;
        const std::string message =
            create(surface("open"), "ui:control-surface-layer", name, attributes, &object);
        if (made) *made = dynamic_cast<CControlSurfaceLayer*>(object);
        return message;
    }
    // The templates of a layer as "(x, y) colour kind label-base".
    std::vector<std::string> templates(CControlSurfaceLayer* layer) {
        std::vector<std::string> out;
        // The record is looked up in the surface on each call rather than kept, so a second call
        // after a rebuild reports the new points. A count of zero or less gives an empty list.
        CControlSurfaceLayerInfo* info = surface("open")->layerAt(layer->layerIndex);
        for (int32_t i = 0; i < info->pointCount; ++i) {
            const CControlSurfacePoint* p = info->pointAt(i);
            char text[96];
            // Positions are rounded to two decimals, so expected strings need no tolerance. The
            // label base is stored as a character code and printed as that character.
            std::snprintf(text, sizeof text, "(%.2f, %.2f) c%d k%d %c", p->x, p->y, int(p->colorIndex),
                          int(p->kind), char(p->labelBase));
            out.push_back(text);
        }
        return out;
    }
};

} // namespace controlsurfacelayertest

using namespace controlsurfacelayertest;

// Balanced points divide the axis evenly: point i of n sits at i / (n - 1), so three land at 0,
// 0.5 and 1. A single point would divide by zero under that rule and is expected in the middle, at
// 0.5. The spread runs along y for a horizontal layer and along x for a vertical one; the other
// coordinate stays 0.
TEST_F(ControlSurfaceLayerTest, CountedPointsAreSpreadAlongTheBalancedAxis) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        std::vector<std::string> points;
    };
    // Kind names match by exact case: "anchor" gives kind 3, while "Anchor" falls back to 0.
    // Without "base-point-num" the label base is the character 1, and without "color" the colour
    // is 0.
    const Case cases[] = {
        {"one balanced point, horizontal",
         {{"point-count", "1"}, {"is-balanced", "true"}},
         {"(0.00, 0.50) c0 k0 1"}},
        {"one balanced point, vertical",
         {{"point-count", "1"}, {"is-balanced", "true"}, {"is-vertical", "true"}},
         {"(0.50, 0.00) c0 k0 1"}},
        {"three balanced",
         {{"point-count", "3"}, {"is-balanced", "true"}, {"color", "4"}},
         {"(0.00, 0.00) c4 k0 1", "(0.00, 0.50) c4 k0 1", "(0.00, 1.00) c4 k0 1"}},
        {"three unbalanced, lettered anchors",
         {{"point-count", "3"}, {"base-point-num", "A"}, {"kind", "anchor"}},
         {"(0.00, 0.00) c0 k3 A", "(0.00, 0.00) c0 k3 A", "(0.00, 0.00) c0 k3 A"}},
        {"\"10\" counts its first character; \"Anchor\" is no kind",
         {{"point-count", "2"}, {"base-point-num", "10"}, {"kind", "Anchor"}},
         {"(0.00, 0.00) c0 k0 1", "(0.00, 0.00) c0 k0 1"}},
        {"a negative count", {{"point-count", "-2"}, {"is-balanced", "true"}}, {}},
        {"a count that is no number and no child", {{"point-count", "many"}}, {}},
    };
    // Numbers the layers so that each case gets its own name, as they all stay below the same
    // surface.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CControlSurfaceLayer* layer = nullptr;
        // Taking the log also empties it, so the entries read after the creation belong to this
        // case's layer alone.
        surface("open")->take();
        ASSERT_EQ(makeLayer(("layer" + std::to_string(++n)).c_str(), c.attributes, &layer), "");
        EXPECT_EQ(templates(layer), c.points);
        // The surface is told the count of the last rebuild, never a negative one.
        const std::vector<std::string> log = surface("open")->take();
        std::string lastCount;
        // Later entries overwrite earlier ones, which leaves the final count if the layer was
        // rebuilt more than once while being made. The rfind with position 0 is a test for the
        // prefix.
        for (const std::string& line : log)
            if (line.rfind("count ", 0) == 0) lastCount = line;
        // A layer that reported no count at all has nothing to compare here; its templates were
        // already checked above.
        if (!lastCount.empty()) {
            // With layer index 2 and three expected points the entry reads "count 2 3". For the
            // "-2" case the last number must be 0.
            EXPECT_EQ(lastCount,
                      "count " + std::to_string(layer->layerIndex) + " " + std::to_string(c.points.size()));
        }
        EXPECT_GE(surface("open")->layerAt(layer->layerIndex)->pointCount, 0);
    }
    // The label base of counted points: A, B, C.
    CControlSurfaceLayer* lettered = nullptr;
    ASSERT_EQ(makeLayer("lettered", {{"point-count", "3"}, {"base-point-num", "A"}}, &lettered), "");
    const CControlSurfaceLayerInfo* info = surface("open")->layerAt(lettered->layerIndex);
    // Every template holds the same base, not its own letter. The letter of a point is the base
    // plus its index, so the third point is 'A' + 2 = 'C'.
    EXPECT_EQ(info->points[0].labelBase + 2, 'C');
    EXPECT_EQ(info->defaultPoint.labelBase, 'A');
}

// Without "point-count" the templates come from the children, and each child mixes its own
// attributes with the layer's. The layer is vertical and balanced, so an x that a child leaves out
// comes from the spread.
TEST_F(ControlSurfaceLayerTest, PointChildrenGiveTheirOwnTemplates) {
    CControlSurfaceLayer* layer = nullptr;
    ASSERT_EQ(makeLayer("children", {{"is-balanced", "true"},
                                     {"is-vertical", "true"},
                                     {"color", "7"},
                                     {"base-point-num", "A"},
                                     {"is-fixed-y", "true"}}),
              "");
    // makeLayer was called without an output pointer, so the layer is fetched by its path: surface
    // name, then layer name.
    layer = find<CControlSurfaceLayer>("open.children");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(templates(layer).empty());
    ASSERT_EQ(create(layer, "ui:cs-point", "a", {{"x", "0.3"}, {"color", "-1"}, {"kind", "anchor"}}), "");
    ASSERT_EQ(create(layer, "ui:cs-point", "b", {{"is-fixed-y", "false"}}), "");
    // The children arrived after the layer was made, so the rebuild is asked for explicitly before
    // the templates are read.
    ASSERT_EQ(takeMessage(layer->rebuildPoints()), "");
    // Child "a" keeps its own x of 0.3, and its colour -1 means the layer's colour 7. Child "b"
    // has no x and is the second of two, so it gets 1 / (2 - 1) = 1.00; its missing colour is 0,
    // not the layer's. Neither child takes over the layer's label base 'A'.
    EXPECT_EQ(templates(layer), (std::vector<std::string>{"(0.30, 0.00) c7 k3 1", "(1.00, 0.00) c0 k0 1"}));
    const CControlSurfaceLayerInfo* info = surface("open")->layerAt(layer->layerIndex);
    // "a" says nothing about a fixed y and inherits true from the layer, while the explicit
    // "false" on "b" overrides it.
    EXPECT_TRUE(info->points[0].isFixedY);
    EXPECT_FALSE(info->points[1].isFixedY);
}

// Two kinds of attribute are told apart by setting the same value twice: "color" rebuilds the
// points only when the value differs, whereas "is-sorted" is passed to the surface each time.
TEST_F(ControlSurfaceLayerTest, AttributesRebuildOnlyOnChangeOrPassOnEveryTime) {
    CControlSurfaceLayer* layer = nullptr;
    ASSERT_EQ(makeLayer("passing", {{"point-count", "3"}, {"is-balanced", "true"}}, &layer), "");
    TRecordingSurface* open = surface("open");
    const int32_t index = layer->layerIndex;
    const std::string points = "points " + std::to_string(index) + " 3";
    open->take();
    for (const char* value : {"2", "2"})
        ASSERT_EQ(takeMessage(layer->setAttribute(CString("color"), CString(value), true)), "");
    for (const char* value : {"true", "true"})
        ASSERT_EQ(takeMessage(layer->setAttribute(CString("is-sorted"), CString(value), true)), "");
    ASSERT_EQ(takeMessage(layer->setAttribute(CString("is-hidden"), CString("true"), true)), "");
    const std::string i = std::to_string(index);
    // The two "color" calls leave one count and one points entry, the two "is-sorted" calls leave
    // two entries. "is-hidden" arrives inverted, so true is logged as visible 0.
    EXPECT_EQ(open->take(), (std::vector<std::string>{"count " + i + " 3", points, "sorted " + i + " 1",
                                                      "sorted " + i + " 1", "visible " + i + " 0"}));
    const CControlSurfaceLayerInfo* info = open->layerAt(index);
    EXPECT_TRUE(info->isSorted);
    EXPECT_FALSE(info->isVisible);

    // Records take the plain attributes; the freeform setters store theirs.
    ASSERT_EQ(takeMessage(layer->setAttribute(CString("linked-layer"), CString("bands"), true)), "");
    ASSERT_EQ(takeMessage(layer->setAttribute(CString("min-distance"), CString("0.1"), true)), "");
    ASSERT_EQ(takeMessage(layer->setAttribute(CString("freeform-drawing-point-count"), CString("12"), true)),
              "");
    ASSERT_EQ(takeMessage(
                  layer->setAttribute(CString("freeform-drawing-distance-threshold"), CString("0.2"), true)),
              "");
    EXPECT_EQ(utf8(info->linkedLayer), "bands");
    // Exact comparison works because the parsed text and the literal must give the same double.
    EXPECT_EQ(info->minDistance, 0.1);
    EXPECT_EQ(info->freeformDrawingPointCount, 12);
    EXPECT_EQ(info->freeformDrawingDistanceThreshold, 0.2);

    // A rebuild from 3 to 5 keeps where the first three were, except along a fixed axis.
    CControlSurfaceLayerInfo* record = open->layerAt(index);
    // Puts the points at places the balanced spread would never give them (x 0.1, 0.2, 0.3 and y
    // 0.9), so a kept position can be told from a recomputed one.
    for (int32_t p = 0; p < 3; ++p) {
        record->points[p].x = 0.1 * (p + 1);
        record->points[p].y = 0.9;
    }
    ASSERT_EQ(takeMessage(layer->setAttribute(CString("point-count"), CString("5"), true)), "");
    ASSERT_EQ(takeMessage(layer->rebuildPoints()), "");
    // Points 3 and 4 are new and take the spread for five: 3 / 4 = 0.75 and 4 / 4 = 1. All five
    // show colour 2, set earlier in this test.
    EXPECT_EQ(templates(layer), (std::vector<std::string>{"(0.10, 0.90) c2 k0 1", "(0.20, 0.90) c2 k0 1",
                                                          "(0.30, 0.90) c2 k0 1", "(0.00, 0.75) c2 k0 1",
                                                          "(0.00, 1.00) c2 k0 1"}));
    ASSERT_EQ(takeMessage(layer->setAttribute(CString("is-fixed-y"), CString("true"), true)), "");
    // Fixing y sends the first point back to its spread position 0 / 4 = 0 on that axis, while its
    // moved x of 0.10 survives. Setting the attribute is enough here; no separate rebuild is
    // called.
    EXPECT_EQ(templates(layer)[0], "(0.10, 0.00) c2 k0 1");
}

// Covers both ways a reference can fail, a path to nothing and a path to an object of the wrong
// type, and checks that a failed change leaves the record's binding alone.
TEST_F(ControlSurfaceLayerTest, ReferencesFailOnBadPathsAndResetWhenEmptied) {
    CControlSurfaceLayer* layer = nullptr;
    ASSERT_EQ(
        makeLayer("ranged", {{"min-max-x", "ui.cs-freq-range"}, {"color-swatch", "ui.cs-swatch"}}, &layer),
        "");
    CControlSurfaceLayerInfo* info = surface("open")->layerAt(layer->layerIndex);
    EXPECT_NE(info->minMaxX.resolve(), nullptr);
    EXPECT_NE(info->colorSwatch.resolve(), nullptr);
    EXPECT_EQ(takeMessage(layer->setAttribute(CString("min-max-x"), CString("ui.nothing"), true)),
              "Name attribute 'min-max-x' refers to a non-existent object 'ui.nothing' ('ui.nothing')");
    EXPECT_EQ(
        takeMessage(layer->setAttribute(CString("min-max-y"), CString("ui.cs-swatch"), true)),
        "Name attribute 'min-max-y' refers to object 'ui.cs-swatch' ('ui.cs-swatch') of incompatible type.");
    // The earlier binding stays after a failure, and goes when the attribute is emptied.
    EXPECT_NE(info->minMaxX.resolve(), nullptr);
    EXPECT_EQ(takeMessage(layer->setAttribute(CString("min-max-x"), CString(""), true)), "");
    EXPECT_EQ(info->minMaxX.owner(), nullptr);
    EXPECT_EQ(takeMessage(layer->setAttribute(CString("color-swatch"), CString(""), true)), "");
    EXPECT_EQ(info->colorSwatch.resolve(), nullptr);

    // A layer outside a surface.
    CObject* stray = nullptr;
    // The parent here is "ui", which is no control surface. The message names it by the relative
    // path '^' and then by its full name.
    EXPECT_EQ(create(ui, "ui:control-surface-layer", "stray", {}, &stray),
              "Incompatible type of object '^' ('ui')");
}

// The layer of "eq" starts with no points and takes its count from a parameter, so writing through
// the bridge must resize both the points and their order.
TEST_F(ControlSurfaceLayerTest, TheCountParameterRebuildsWithARoundedCount) {
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(bands->pointCount, 0);
    EXPECT_EQ(bands->defaultPoint.colorIndex, 1);
    // The fixture's layer: registered by its name, its parameters filed.
    EXPECT_EQ(utf8(bands->name), "bands");
    EXPECT_TRUE(bands->countParam && bands->xParam && bands->yParam && bands->bwParam && bands->dynParam &&
                bands->filterModeParam && bands->prevFilterModeParam && bands->selParam && bands->resetParam);
    // This layer has separate x and y parameters, so the combined one stays null.
    EXPECT_EQ(bands->xyParam, nullptr);

    // The sequence grows, shrinks and grows again: 2.5 rounds up to 3, then 1, then 4. The order
    // list has to keep the same length as the points at each step.
    for (const auto& [value, count] : std::vector<std::pair<double, int32_t>>{{2.5, 3}, {1.0, 1}, {4.0, 4}}) {
        SCOPED_TRACE(value);
        setPlain("cs-count-bridge", {value});
        EXPECT_EQ(bands->pointCount, count);
        EXPECT_EQ(bands->pointOrder.count(), count);
    }
    // A count below 0 (a count parameter at -0.5 rounds to -1) is no point.
    ASSERT_EQ(takeMessage(surface("eq")->setLayerPointCount(0, -1)), "");
    EXPECT_EQ(bands->pointCount, 0);
    EXPECT_EQ(bands->pointOrder.count(), 0);
}

TEST_F(ControlSurfaceLayerTest, TheSweepTakesTheFirstLayerOfItsName) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        int32_t layer;
        int32_t mode;
        bool bound;
    };
    // Layer 0 is expected both for the first match and when the name matches nothing. A missing
    // mode counts as 0. The audio groups are bound even without their attribute, except with mode
    // -1, which leaves them unbound.
    const Case cases[] = {
        {"named layer, no mode", {{"temp-point-layer-name", "twin"}}, 0, 0, true},
        {"no such layer, mode -1",
         {{"temp-point-layer-name", "none"}, {"temp-point-filter-mode", "-1"}},
         0,
         -1,
         false},
        {"mode 3",
         {{"temp-point-filter-mode", "3"}, {"temp-point-audio-groups", "ui.active-audio-groups"}},
         0,
         3,
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* made = nullptr;
        const std::string name = "sweeping" + std::to_string(++n);
        // The surface is only added here; its attributes are set next and init runs after them, so
        // that init sees the values of this case.
        ASSERT_EQ(ui->addChild(made, CString("test:recording-surface"), CString(name.c_str()), false),
                  nullptr);
        ASSERT_EQ(made->setAttribute(CString("is-root-view"), CString("true"), false), nullptr);
        ASSERT_EQ(made->setAttribute(CString("interface-client"), CString("ui.interface-client"), false),
                  nullptr);
        ASSERT_EQ(made->setAttribute(CString("timer-tag"), CString("core:timer"), false), nullptr);
        for (const auto& [attribute, value] : c.attributes)
            ASSERT_EQ(made->setAttribute(CString(attribute), CString(value), false), nullptr);
        ASSERT_EQ(takeMessage(made->init()), "");
        ASSERT_EQ(takeMessage(made->postInit()), "");
        // Both layers share one name on purpose, so that index 0 shows the first one wins. They
        // are added after the surface's init and postInit, and the sweep is read only after
        // initChilds, when both exist.
        for (const char* layer : {"twin", "twin"}) {
            CObject* child = nullptr;
            ASSERT_EQ(made->addChild(child, CString("ui:control-surface-layer"), CString(layer), false),
                      nullptr);
            ASSERT_EQ(takeMessage(child->init()), "");
        }
        ASSERT_EQ(takeMessage(made->initChilds()), "");
        auto* s = dynamic_cast<TRecordingSurface*>(made);
        ASSERT_EQ(s->layers.count(), 2);
        EXPECT_EQ(s->findLayerByName(CString("twin")), 0);
        EXPECT_EQ(s->sweep.tempPointLayer, c.layer);
        EXPECT_EQ(s->sweep.tempPointFilterMode, c.mode);
        // A non-null owner is taken as the sign that the reference was bound.
        EXPECT_EQ(s->sweep.audioGroups.owner() != nullptr, c.bound);
    }
}
