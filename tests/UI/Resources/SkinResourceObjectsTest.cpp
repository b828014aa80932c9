// The skin's resource objects: "file" loads a data set (an empty name nothing, a failure keeps what
// was loaded), a shared tree once built ignores later files, fonts are loaded per style child, and
// findImage answers by range with its fallback.
#include "Core/CCoreClassTags.h"
#include "Core/CDataSet.h"
#include "Core/LogTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CUIClassTags.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tml::skinobjectstest {

using namespace objecttest;

const char* const kKnob = "../../../Gfx/Imagesets/knob.is";
const char* const kButton = "../../../Gfx/Imagesets/button.is";

class SkinResourceObjectsTest : public TreeTestBase {
protected:
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CCoreClassTags::rows(), CUIClassTags::rows()});
    }

    // A font object below parent with style children (name, file, is-font-style); the message of its
    // initChilds, empty for success.
    std::string makeFont(CObject* parent, const char* name,
                         std::vector<std::tuple<const char*, const char*, const char*>> children,
                         CFontObject** made) {
        CObject* object = nullptr;
        EXPECT_EQ(parent->addChild(object, CString("font"), CString(name), false), nullptr);
        *made = dynamic_cast<CFontObject*>(object);
        EXPECT_EQ(object->init(), nullptr);
        EXPECT_EQ(object->postInit(), nullptr);
        for (const auto& [childName, file, isStyle] : children) {
            std::vector<std::pair<const char*, const char*>> attributes;
            if (file) attributes.push_back({"file", file});
            if (isStyle) attributes.push_back({"is-font-style", isStyle});
            CObject* child = nullptr;
            EXPECT_EQ(object->addChild(child, CString("core:object"), CString(childName), false), nullptr);
            for (const auto& [attribute, value] : attributes)
                EXPECT_EQ(child->setAttribute(CString(attribute), CString(value), false), nullptr);
            EXPECT_EQ(child->init(), nullptr);
            EXPECT_EQ(child->postInit(), nullptr);
            EXPECT_EQ(child->initChilds(), nullptr);
        }
        return filetest::takeMessage(object->initChilds());
    }

    // Writes an image set to a file and returns its path (the resource reader falls back to files).
    std::string writeSet(const CImageSet& set, const char* name) {
        const drawtest::Bytes bytes = drawtest::written(set);
        const std::string path = folder / name;
        filetest::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    filetest::ScratchFolder folder;
};

TEST_F(SkinResourceObjectsTest, FileLoadsADataSetOfTheObjectsKind) {
    drawtest::ScaleGuard scale(1.0);
    CObject* object = nullptr;
    EXPECT_EQ(create(shared, "imageset", "knob", {{"file", kKnob}}, &object), "");
    auto* images = dynamic_cast<CImageSetObject*>(object);
    ASSERT_NE(images, nullptr);
    ASSERT_NE(images->imageSet(), nullptr);
    EXPECT_EQ(images->imageSet()->images().count(), 101);

    EXPECT_EQ(create(shared, "palette", "Default", {{"file", "../../../Gfx/Palettes/Default.pal"}}, &object),
              "");
    ASSERT_NE(dynamic_cast<CPaletteObject*>(object)->palette(), nullptr);
    EXPECT_EQ(create(shared, "brushset", "brushes", {{"file", "../../../Gfx/Brushes/brushes.bs"}}, &object),
              "");
    EXPECT_EQ(dynamic_cast<CBrushSetObject*>(object)->brushSet()->brushes().count(), 4);

    // An empty name loads nothing and is no error.
    EXPECT_EQ(create(shared, "palette", "none", {{"file", ""}}, &object), "");
    EXPECT_EQ(dynamic_cast<CPaletteObject*>(object)->palette(), nullptr);

    // A failure names the resource and the object; the set loaded before stays.
    const CImageSet* before = images->imageSet();
    CErrorList* error =
        images->setAttribute(CString("file"), CString("../../../Gfx/Imagesets/none.is"), true);
    const std::vector<std::string> entries = takeEntries(error);
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries[0].find("../../../Gfx/Imagesets/none.is"), std::string::npos) << entries[0];
    bool namesTheObject = false;
    for (const std::string& entry : entries)
        namesTheObject = namesTheObject || (entry.find("CImageSetObject.cpp") != std::string::npos &&
                                            entry.find("// knob") != std::string::npos);
    EXPECT_TRUE(namesTheObject);
    EXPECT_EQ(images->imageSet(), before);

    // A new file replaces the set.
    EXPECT_EQ(filetest::takeMessage(images->setAttribute(CString("file"), CString(kButton), true)), "");
    EXPECT_EQ(images->imageSet()->images().count(), 81);
}

TEST_F(SkinResourceObjectsTest, TheSharedTreeOnceBuiltIgnoresLaterFiles) {
    // Objects built while no shared root exists are the shared tree's: read-only once built.
    CObject::setSharedRoot(nullptr);
    CObject* object = nullptr;
    EXPECT_EQ(create(root, "imageset", "knob", {{"file", kKnob}}, &object), "");
    CObject::setSharedRoot(shared);
    auto* images = dynamic_cast<CImageSetObject*>(object);
    ASSERT_TRUE(images->isReadOnly());
    const CImageSet* loaded = images->imageSet();
    ASSERT_NE(loaded, nullptr);

    EXPECT_EQ(filetest::takeMessage(images->setAttribute(CString("file"), CString(kButton), true)), "");
    CAttrValue value;
    value.setFromText(CString(kButton));
    EXPECT_EQ(filetest::takeMessage(images->attrFile(&value)), "");
    EXPECT_EQ(images->imageSet(), loaded);
    EXPECT_EQ(images->imageSet()->images().count(), 101);
}

TEST_F(SkinResourceObjectsTest, FontsLoadOneFontPerStyleChild) {
    CFontObject* font = nullptr;
    // Only "regular" and "bold"; a child that is no style is passed over.
    EXPECT_EQ(makeFont(shared, "two",
                       {{"regular", "../../../Gfx/Fonts/base.fnt", "true"},
                        {"note", "../../../Gfx/Fonts/title.fnt", nullptr},
                        {"italic", "../../../Gfx/Fonts/title.fnt", "false"},
                        {"bold", "../../../Gfx/Fonts/base_b.fnt", "true"}},
                       &font),
              "");
    ASSERT_EQ(font->fonts().count(), CFontObject::kStyleCount);
    EXPECT_NE(font->font(CFontObject::kBold), nullptr);
    EXPECT_NE(font->font(CFontObject::kRegular), nullptr);
    for (int32_t style : {CFontObject::kBoldItalic, CFontObject::kItalic, CFontObject::kSuperscript})
        EXPECT_EQ(font->font(style), nullptr) << style;
    EXPECT_EQ(font->font(CFontObject::kRegular)->lineHeight, 14);

    // Style names are exact; a style child without "file" is a resource that cannot be opened. The
    // fonts loaded before the failing child stay.
    EXPECT_EQ(makeFont(shared, "capital",
                       {{"regular", "../../../Gfx/Fonts/base.fnt", "true"},
                        {"Bold", "../../../Gfx/Fonts/base_b.fnt", "true"}},
                       &font),
              "Unknown font style 'Bold'.");
    EXPECT_NE(font->font(CFontObject::kRegular), nullptr);
    EXPECT_EQ(makeFont(shared, "no-file", {{"superscript", nullptr, "true"}}, &font),
              "Unable to open file '' for reading (error 2, flags 0).");
}

TEST_F(SkinResourceObjectsTest, WhileLoadsAreDeferredSetsAreReadWhenFirstAskedFor) {
    drawtest::ScaleGuard scale(1.0);
    CImageSet one, two;
    for (CImageSet* set : {&one, &two}) {
        for (int number = 0; number < (set == &one ? 1 : 2); ++number) {
            const uint8_t pixel[4] = {uint8_t(number), 0, 0, 255};
            set->addImage(number)->addLayer()->encodePixels(1.0, 0, pixel, 1, 1, 32, 0, 0, 0, 0, 0.0, 2,
                                                            true);
        }
    }
    const std::string path = writeSet(one, "deferred.is");
    CObject *images = nullptr, *missing = nullptr, *palette = nullptr;
    CFontObject* font = nullptr;
    {
        CDataSet::DeferredLoads deferred;
        EXPECT_EQ(create(shared, "imageset", "deferred", {{"file", path.c_str()}}, &images), "");
        EXPECT_EQ(
            create(shared, "imageset", "missing", {{"file", "../../../Gfx/Imagesets/none.is"}}, &missing),
            "");
        EXPECT_EQ(
            create(shared, "palette", "Default", {{"file", "../../../Gfx/Palettes/Default.pal"}}, &palette),
            "");
        EXPECT_EQ(makeFont(shared, "fonts",
                           {{"regular", "../../../Gfx/Fonts/base.fnt", "true"},
                            {"bold", "../../../Gfx/Fonts/none.fnt", "true"}},
                           &font),
                  "");
        // A style name is checked at once all the same.
        CFontObject* capital = nullptr;
        EXPECT_EQ(makeFont(shared, "capital", {{"Bold", "../../../Gfx/Fonts/base_b.fnt", "true"}}, &capital),
                  "Unknown font style 'Bold'.");
    }
    // Nothing was read yet: the set in the file when it is first asked for is the one held.
    writeSet(two, "deferred.is");
    // Editors on several threads may ask first at once: one reads, every one gets the same set.
    const CImageSet* seen[4] = {};
    {
        std::vector<std::thread> threads;
        for (const CImageSet*& slot : seen)
            threads.emplace_back(
                [&slot, images] { slot = dynamic_cast<CImageSetObject*>(images)->imageSet(); });
        for (std::thread& thread : threads) thread.join();
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->images().count(), 2);
    for (const CImageSet* set : seen) EXPECT_EQ(set, seen[0]);
    EXPECT_NE(dynamic_cast<CPaletteObject*>(palette)->palette(), nullptr);

    // A resource that cannot be read is logged, with the object, when it is first asked for.
    {
        logtest::LogRecorder log;
        EXPECT_EQ(dynamic_cast<CImageSetObject*>(missing)->imageSet(), nullptr);
        EXPECT_EQ(font->font(CFontObject::kBold), nullptr);
        EXPECT_NE(font->font(CFontObject::kRegular), nullptr);
        EXPECT_EQ(font->font(CFontObject::kRegular)->lineHeight, 14);
        std::string text;
        for (const std::string& line : log.lines()) text += line + "\n";
        EXPECT_NE(text.find("Gfx/Imagesets/none.is"), std::string::npos) << text;
        EXPECT_NE(text.find("Gfx/Fonts/none.fnt"), std::string::npos) << text;
        // Read once: asking again reads and logs nothing.
        const size_t lines = log.lines().size();
        EXPECT_EQ(dynamic_cast<CImageSetObject*>(missing)->imageSet(), nullptr);
        EXPECT_EQ(font->font(CFontObject::kBold), nullptr);
        EXPECT_EQ(log.lines().size(), lines);
    }
    // Outside the scope a file is read at once again.
    writeSet(one, "deferred.is");
    EXPECT_EQ(filetest::takeMessage(images->setAttribute(CString("file"), CString(path.c_str()), true)), "");
    EXPECT_EQ(dynamic_cast<CImageSetObject*>(images)->imageSet()->images().count(), 1);
}

TEST_F(SkinResourceObjectsTest, FindImageAnswersByRangeWithItsFallback) {
    // Image 0 and 5; ranges "gap" starting at a missing image and "five".
    CImageSet set;
    for (int number : {0, 5}) {
        CImageLayer* layer = set.addImage(number)->addLayer();
        const uint8_t pixel[4] = {uint8_t(number), 0, 0, 255};
        layer->encodePixels(1.0, 0, pixel, 1, 1, 32, 0, 0, 0, 0, 0.0, 2, true);
    }
    set.setRange(CString("gap"), 3, 4);
    set.setRange(CString("five"), 5, 5);
    set.setRange(CString("negative"), -2, 5);
    CObject* is = nullptr;
    EXPECT_EQ(create(shared, "core:object", "is", {}, &is), "");
    EXPECT_EQ(create(is, "imageset", "test", {{"file", writeSet(set, "test.is").c_str()}}), "");
    EXPECT_EQ(create(is, "palette", "other", {}), "");
    const CImageSet* loaded =
        dynamic_cast<CImageSetObject*>(shared->findObject(CString("is.test")))->imageSet();
    const CImage* image0 = loaded->image(0);
    const CImage* image5 = loaded->image(5);

    const struct {
        const char* path;
        const char* range;
        bool fallback;
        const CImage* image;
        bool logged;
    } cases[] = {
        {"is.test", "five", false, image5, false},
        {"is.test", "", false, image0, false},          // empty name: image 0, no line
        {"is.test", "Nope", false, image0, true},       // unknown name: image 0 after the line
        {"is.test", "gap", false, nullptr, false},      // the range's first image is missing
        {"is.test", "gap", true, image0, false},        // ... the fallback is image 0
        {"is.test", "negative", false, nullptr, false}, // a negative first number
        {"is.test", "negative", true, image0, false},
        {"is.other", "five", true, nullptr, false}, // not an image-set object
        {"is.missing", "five", true, nullptr, false},
        {"", "five", true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range + (c.fallback ? " with fallback" : ""));
        logtest::LogRecorder log;
        EXPECT_EQ(CImageSetObject::findImage(CString(c.path), CString(c.range), c.fallback), c.image);
        EXPECT_EQ(log.lines(),
                  c.logged ? std::vector<std::string>{"Range not found <Nope>"} : std::vector<std::string>{});
    }
}

} // namespace tml::skinobjectstest
