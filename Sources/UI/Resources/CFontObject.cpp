/*
 * Owns the fonts of one font object in an array indexed by style. While the children are
 * initialised, each style child's font is loaded at once or, when loads are deferred, its resource
 * name and style bit are recorded; the first later access reads the recorded ones under the lock
 * that deferred loads share. The release stores of the pending flag pair with the acquire load in
 * the header, so a thread that skips the lock sees the finished fonts.
 */
#include "UI/Resources/CFontObject.h"

#include "Core/CDataSet.h"
#include "Core/ObjectClass.h"

#include <mutex>

namespace tml {

CFontObject::~CFontObject() {
    setFontCount(0);
}

void CFontObject::setFontCount(int32_t count) {
    // Shrinks from the end and takes each entry out before deleting its font, so the array never
    // holds a deleted pointer.
    for (int32_t i = m_fonts.count() - 1; i >= count; --i) {
        CFont* font = m_fonts[i];
        m_fonts.setCount(i);
        delete font;
    }
    if (count > m_fonts.count()) m_fonts.setCount(count);
}

void CFontObject::setFont(int32_t style, CFont* font) {
    assert(style >= 0 && style < kStyleCount);
    if (style < 0 || style >= kStyleCount) {
        delete font;
        return;
    }
    // Recorded fonts are read first; a later read would otherwise delete the font set here and put
    // the recorded one in its place.
    readDeferredFonts();
    if (m_fonts.count() < kStyleCount) setFontCount(kStyleCount);
    // Setting the font that is already there must not delete it.
    if (m_fonts[style] != font) delete m_fonts[style];
    m_fonts[style] = font;
}

void CFontObject::readRecordedFonts() const {
    std::lock_guard<std::mutex> guard(CDataSet::deferredLoadLock());
    // Another thread may have read the fonts while this one waited for the lock.
    if (!m_fontsDeferred.load(std::memory_order_relaxed)) return;
    auto& fonts = const_cast<CArray<CFont*, 5>&>(m_fonts);
    for (int32_t style = 0; style < kStyleCount; ++style) {
        // One bit per style: bold (0) and regular (3) recorded give 1 + 8 = 9.
        if (!(m_recordedStyles & (1u << style))) continue;
        auto* loaded = new CFont();
        if (CErrorList* error = loaded->load(m_recordedFiles[style])) {
            delete loaded;
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
            // The style keeps its earlier font and the others are still read; the mask is cleared
            // below, so a failed resource is not tried again.
            continue;
        }
        delete fonts[style];
        fonts[style] = loaded;
    }
    m_recordedStyles = 0;
    for (CString& file : m_recordedFiles) file = CString();
    m_fontsDeferred.store(false, std::memory_order_release);
}

int32_t CFontObject::styleIndex(const CString& name) {
    static const char* const kNames[kStyleCount] = {"bold", "bold-italic", "italic", "regular",
                                                    "superscript"};
    for (int32_t i = 0; i < kStyleCount; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

CErrorList* CFontObject::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    setFontCount(kStyleCount);
    const CString styleAttr("is-font-style");
    for (int i = 0; i < childCount(); ++i) {
        const CObject* styleChild = child(i);
        if (!styleChild->getAttrBool(styleAttr)) continue;
        const CString& name = styleChild->getAttrString(CString("name"));
        const int32_t style = styleIndex(name);
        if (style < 0)
            return TML_ERROR(
                fullName(), "@tmlstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name);
        const CString& file = styleChild->getAttrString(CString("file"));
        if (CDataSet::loadsDeferred()) {
            std::lock_guard<std::mutex> guard(CDataSet::deferredLoadLock());
            m_recordedFiles[style] = file;
            m_recordedStyles |= 1u << style;
            m_fontsDeferred.store(true, std::memory_order_release);
            continue;
        }
        delete m_fonts[style];
        // The array owns the new font before it loads, so a failed load leaves it to be deleted
        // with the object.
        m_fonts[style] = new CFont();
        TML_CHECK_OWNER(m_fonts[style]->load(file), fullName());
    }
    return nullptr;
}

} // namespace tml
