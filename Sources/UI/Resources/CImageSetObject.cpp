/*
 * Loads an image set through "file" and finds single images for views: from the shared root to the
 * object at a path, to its set, to the first image of a range.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/Log.h"
#include "Core/ObjectClass.h"

namespace tml {

void CImageSetObject::describe(CClassBinder<CImageSetObject>& binder) {
    TML_BIND_ATTR(binder, "file", attrFile);
}

CErrorList* CImageSetObject::attrFile(CAttrValue* value) {
    TML_CHECK_OWNER(m_imageSet.setFile(*this, value), fullName());
    return nullptr;
}

CImage* CImageSetObject::findImage(const CString& path, const CString& rangeName, bool fallback) {
    const CObject* root = CObject::sharedRoot();
    const auto* object = root ? dynamic_cast<const CImageSetObject*>(root->findObject(path)) : nullptr;
    // Asking for the set can load it here, if its file was recorded while loads were deferred.
    const CImageSet* set = object ? object->imageSet() : nullptr;
    if (!set) return nullptr;

    int32_t index = 0;
    if (const CImageSetRange* range = set->findRange(rangeName)) {
        index = range->first;
    } else if (!rangeName.isEmpty()) {
        logLine("Range not found <%s>", rangeName.narrowed().chars8());
    }
    // Null when the range's first index has no image.
    if (CImage* image = set->image(index)) return image;
    return fallback && set->images().count() > 0 ? set->images()[0] : nullptr;
}

} // namespace tml
