#pragma once
// The object of the shared tree that holds one image set (class tag "imageset"): its attribute
// "file" names the resource to load. Views find it by path ("shared::is.knob").
#include "Core/CObject.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CDeferredDataSet.h"

namespace tml {

class CImageSetObject : public CObject {
    TML_OBJECT_CLASS(CImageSetObject)

public:
    CImageSetObject() = default;

    // Binds "file".
    static void describe(CClassBinder<CImageSetObject>& binder);
    // Loads the image set from the resource named by the value; an empty name or a read-only
    // object changes nothing. A failure keeps the set loaded before. While loads are
    // deferred (CDataSet::DeferredLoads) the name is recorded and read on first use.
    [[nodiscard]] virtual CErrorList* attrFile(CAttrValue* value);

    // The first image of the named range of the image-set object at path (from the shared root):
    // an unknown range counts as image 0 (a name that is not empty logs "Range not found <%s>").
    // When that image does not exist, image 0 with fallback (which may be null), else null. Null
    // without such an object or set.
    static CImage* findImage(const CString& path, const CString& rangeName, bool fallback);

    // The loaded set, null until a "file" has been loaded (read here when the shared tree deferred it).
    CImageSet* imageSet() const { return m_imageSet.get(*this); }

private:
    CDeferredDataSet<CImageSet> m_imageSet;
};

} // namespace tml
