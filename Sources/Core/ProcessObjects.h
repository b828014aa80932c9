#pragma once
// The process-wide objects of the library, set up in one fixed order when the library is attached
// and released at unload in the reverse order (after the life guard has finalised the application
// object). The product lists them (kProductProcessObjects, Sources/Product/ProductProcessObjects.cpp);
// each subsystem adds its objects to that list.
namespace tml {

struct ProcessObject {
    // What the object is (for the reader of the list); null in the end entry.
    const char* what;
    // Makes the object. Objects kept as function-local statics are made by their first use; the
    // run-time library then registers their destructors, which release them at unload.
    void (*setUp)();
    // For an object that has no destructor of its own: releases it at unload, at its place in the
    // reverse order. Null otherwise.
    void (*release)();
};

// The objects in the order of their set-up, ended by the entry {null, null, null}. The library's
// weak default is empty: a program that links no list makes its objects at their first use.
extern const ProcessObject kProductProcessObjects[];

// Makes every object of the list, in its order. Each object's clean-up is registered with the
// run-time library as the object is made, so the library's static clean-up releases them last
// first. Runs once, at the library's attach, before the start-up.
void setUpProcessObjects();

} // namespace tml
