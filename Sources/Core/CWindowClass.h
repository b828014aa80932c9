#pragma once
// The pattern of the library's window classes: a class with no instances, declared as
//     class CFooClass : public CWindowClass<CFooClass> {
//     public:
//         static CErrorList* init(const CString& baseName); // record().registerClass(...), its message
//     };
// Its record lives once, as a function-local static object. The start-up calls init (a row of
// kProductWindowClasses, Sources/Product/ProductWindowClasses.cpp), and the product's process
// objects (Sources/Product/ProductProcessObjects.cpp) make the record and release it at unload
// with a row {"...", [] { CFooClass::isRegistered(); }, &CFooClass::release}.
#include "Core/CWindowClassRecord.h"

namespace tml {

template <typename Derived> class CWindowClass {
public:
    CWindowClass() = delete;

    // Unregisters the class when init registered it, and forgets the name; a class that still has
    // windows stays registered, and a later release tries again.
    static void release() { record().release(); }
    // The class name; empty before init.
    static const CString& className() { return record().className(); }
    // The class name as the window registry knows it (UTF-8).
    static std::string registryName() { return record().registryName(); }
    // True when init registered the class itself.
    static bool isRegistered() { return record().isRegistered(); }

protected:
    static CWindowClassRecord& record() {
        static CWindowClassRecord classRecord;
        return classRecord;
    }
};

} // namespace tml
