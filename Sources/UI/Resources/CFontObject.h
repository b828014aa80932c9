#pragma once
// The object of the shared tree that holds one font in its styles (class tag "font"). Each child
// whose "is-font-style" is true gives one style by its name ("bold", "bold-italic", "italic",
// "regular" or "superscript") and names its font's resource in "file".
#include "Core/CObject.h"
#include "Other/CFont.h"

#include <atomic>

namespace tml {

class CFontObject : public CObject {
    TML_OBJECT_CLASS(CFontObject)

public:
    // Style indexes of fonts().
    static constexpr int32_t kBold = 0;
    static constexpr int32_t kBoldItalic = 1;
    static constexpr int32_t kItalic = 2;
    static constexpr int32_t kRegular = 3;
    static constexpr int32_t kSuperscript = 4;
    static constexpr int32_t kStyleCount = 5;

    CFontObject() = default;
    ~CFontObject() override;

    // Loads the font of every style child, in child order (a later child of the same style
    // replaces the earlier font). An unknown style name fails with "Unknown font style '%1'."; a
    // style child without "file" fails as a resource that cannot be opened. Fonts loaded before a
    // failure stay. While loads are deferred (CDataSet::DeferredLoads) each style's resource is
    // recorded and read when the fonts are first asked for; a failure then is logged.
    [[nodiscard]] CErrorList* initChilds() override;

    // Exactly kStyleCount entries after initChilds, indexed by style; null for a style no child
    // gives.
    const CArray<CFont*, 5>& fonts() const {
        readDeferredFonts();
        return m_fonts;
    }
    CFont* font(int32_t style) const {
        readDeferredFonts();
        return style >= 0 && style < m_fonts.count() ? m_fonts[style] : nullptr;
    }

    // Authoring: makes font (owned from now on; null for none) the font of style (0..kStyleCount
    // - 1), replacing the one there, for fonts that are made rather than loaded.
    void setFont(int32_t style, CFont* font);

    // The style index of a style name (exact, case-sensitive), -1 for any other name.
    static int32_t styleIndex(const CString& name);

private:
    void setFontCount(int32_t count);
    // Reads the fonts whose resources initChilds recorded, once, on whichever thread asks first.
    void readDeferredFonts() const {
        if (m_fontsDeferred.load(std::memory_order_acquire)) readRecordedFonts();
    }
    void readRecordedFonts() const;

    CArray<CFont*, 5> m_fonts;
    // The resource of each style that initChilds recorded, the styles recorded (bit per style), and
    // whether any is left to read.
    mutable CString m_recordedFiles[kStyleCount];
    mutable uint32_t m_recordedStyles = 0;
    mutable std::atomic<bool> m_fontsDeferred{false};
};

} // namespace tml
