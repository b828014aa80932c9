#pragma once
// Writing a class of the object model: its describe function and its class-tag row.
//
// A class declares itself with TML_OBJECT_CLASS (Core/CObject.h) and binds the attribute and event
// names it handles in a describe function of its own, which takes the binder of its class:
//
//   class CKnob : public CControl {
//       TML_OBJECT_CLASS(CKnob)
//   public:
//       static void describe(CClassBinder<CKnob>& binder);
//       ...
//   void CKnob::describe(CClassBinder<CKnob>& binder) {
//       TML_BIND_ATTR(binder, "value", onValueChanged);    // CErrorList* onValueChanged(CAttrValue*)
//       TML_BIND_EVENT(binder, "tick", onTick);            // CErrorList* onTick()
//       TML_BIND_EVENT_ARGS(binder, "release", onRelease); // CErrorList* onRelease(CAttrMap*)
//   }
//
// A row of a subsystem's table registers the class under a tag: classRow<CKnob>("ui:knob"), or
// classRow<CClass, &CClass::create>(tag) for a class with a creator of its own (which returns the
// class). The row's describe function is describeClass<CKnob>: the describe functions of the
// declared classes from CObject down to the class, each class before the ones below it, so that a
// name bound again takes the handler of the class below. A describe function binds its own names
// only: the chain brings the bases' in, and no describe function calls another.
//
// The compiler checks that a row's class and a binder's class derive from CObject, that a class
// with a describe function declares itself, that a declared class's describe function takes the
// binder of that class (a declared class without one of its own binds nothing itself), and that
// each thunk calls an operation of the binder's class. The classes between two declared classes
// can therefore bind nothing, and the chain passes them over.
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CClassDescription.h"
#include "Core/CClassTagTable.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <type_traits>

namespace tml {

namespace detail {

// The nearest class declared with TML_OBJECT_CLASS at or above T (Excluded void), or strictly
// above T (Excluded T).
template <typename T, typename Excluded>
using NearestDeclared = std::remove_pointer_t<decltype(tmlNearestObjectClass(static_cast<Excluded*>(nullptr),
                                                                             static_cast<T*>(nullptr)))>;

// True when T is an object-model class that declares itself.
template <typename T> constexpr bool isDeclared() {
    if constexpr (std::is_base_of_v<CObject, T>)
        return std::is_same_v<NearestDeclared<T, void>, T>;
    else
        return false;
}

// True when the describe function found by T's name takes the binder of T.
template <typename T>
constexpr bool describesItself = std::is_same_v<decltype(&T::describe), void (*)(CClassBinder<T>&)>;

// True when the names A::describe and B::describe find the same function.
template <typename A, typename B> constexpr bool sameDescribe() {
    if constexpr (std::is_same_v<decltype(&A::describe), decltype(&B::describe)>)
        return &A::describe == &B::describe;
    else
        return false;
}

template <typename T> void describeDeclared(CClassDescription* description);

template <typename T, T* (*Create)(CClassDescription*)> CObject* createWith(CClassDescription* description) {
    return Create(description);
}

} // namespace detail

// What a describe function binds with: the description of a row whose class is T or a class below
// it. Only the describe chain makes binders, one for each class with a describe function.
template <typename T> class CClassBinder {
    static_assert(std::is_base_of_v<CObject, T>, "A class that binds handlers derives from CObject.");
    static_assert(!std::is_base_of_v<CObject, T> || detail::isDeclared<T>(),
                  "A class with a describe function declares itself: TML_OBJECT_CLASS(Class) in its body.");

public:
    using Class = T;

    CClassBinder(const CClassBinder&) = delete;
    CClassBinder& operator=(const CClassBinder&) = delete;

    // As CClassDescription's: a name bound again takes the new handler. Used by the thunks.
    void bindAttr(const CString& name, AttrHandler handler) { m_description->bindAttr(name, handler); }
    void bindEvent(const CString& name, CEventBinding::Handler handler) {
        m_description->bindEvent(name, handler);
    }
    void bindEvent(const CString& name, CEventBinding::AlternateHandler handler) {
        m_description->bindEvent(name, handler);
    }

private:
    explicit CClassBinder(CClassDescription* description) : m_description(description) {}
    template <typename U> friend void detail::describeDeclared(CClassDescription* description);

    CClassDescription* m_description;
};

namespace detail {

// The describe functions of the declared classes from CObject down to the declared class T.
template <typename T> void describeDeclared(CClassDescription* description) {
    if constexpr (!std::is_same_v<T, CObject>) describeDeclared<NearestDeclared<T, T>>(description);
    if constexpr (describesItself<T>) {
        CClassBinder<T> binder(description);
        T::describe(binder);
    } else {
        static_assert(sameDescribe<T, NearestDeclared<T, T>>(),
                      "The describe function of a declared class takes the binder of that class: "
                      "static void describe(CClassBinder<Class>& binder).");
    }
}

} // namespace detail

// Fills a description for T: the describe chain of the nearest declared class at or above T. The
// describe function of T's row; the registry describes the plain description with CObject's.
template <typename T> void describeClass(CClassDescription* description) {
    static_assert(std::is_base_of_v<CObject, T>, "A class of the object model derives from CObject.");
    if constexpr (std::is_base_of_v<CObject, T>) {
        using Declared = detail::NearestDeclared<T, void>;
        static_assert(
            std::is_same_v<Declared, T> || detail::sameDescribe<T, Declared>(),
            "A class with a describe function declares itself: TML_OBJECT_CLASS(Class) in its body.");
        detail::describeDeclared<Declared>(description);
    }
}

// The row of the class T under tag: objects made by CObject::createInstance<T>, described by
// describeClass<T>.
template <typename T> constexpr CClassTagEntry classRow(const char* tag) {
    static_assert(std::is_base_of_v<CObject, T>, "A class of the object model derives from CObject.");
    return CClassTagEntry(tag, &CObject::createInstance<T>, &describeClass<T>);
}

// The row of the class T under tag, with a creator of the class's own (which makes a T and gives it
// the description), described by describeClass<T>.
template <typename T, T* (*Create)(CClassDescription*)> constexpr CClassTagEntry classRow(const char* tag) {
    static_assert(std::is_base_of_v<CObject, T>, "A class of the object model derives from CObject.");
    return CClassTagEntry(tag, &detail::createWith<T, Create>, &describeClass<T>);
}

} // namespace tml

// Handler thunks, used inside a describe function. Each expands to a function that calls one
// operation of the binder's class on the object it is given and, when the operation fails, adds one
// location entry of the line where the binding is written (without an owner).
//   TML_BIND_ATTR(binder, "value", onValueChanged);  // CErrorList* onValueChanged(CAttrValue* value)
//   TML_BIND_EVENT(binder, "tick", onTick);          // CErrorList* onTick()
//   TML_BIND_EVENT_ARGS(binder, "release-child-bridged", onReleaseChildBridged); // (CAttrMap* arguments)
#define TML_BIND_ATTR(binder, name, operation)                                                               \
    (binder).bindAttr(::tml::CString(name),                                                                  \
                      [](::tml::CObject* object_, ::tml::CAttrValue* value_) -> ::tml::CErrorList* {         \
                          using Class_ = typename ::std::remove_reference_t<decltype(binder)>::Class;        \
                          if (::tml::CErrorList* error_ = static_cast<Class_*>(object_)->operation(value_))  \
                              return TML_PASS(error_, ::tml::CString::empty());                              \
                          return nullptr;                                                                    \
                      })
#define TML_BIND_EVENT(binder, name, operation)                                                              \
    (binder).bindEvent(::tml::CString(name), [](::tml::CObject* object_) -> ::tml::CErrorList* {             \
        using Class_ = typename ::std::remove_reference_t<decltype(binder)>::Class;                          \
        if (::tml::CErrorList* error_ = static_cast<Class_*>(object_)->operation())                          \
            return TML_PASS(error_, ::tml::CString::empty());                                                \
        return nullptr;                                                                                      \
    })
#define TML_BIND_EVENT_ARGS(binder, name, operation)                                                         \
    (binder).bindEvent(::tml::CString(name),                                                                 \
                       [](::tml::CObject* object_, ::tml::CAttrMap* arguments_) -> ::tml::CErrorList* {      \
                           using Class_ = typename ::std::remove_reference_t<decltype(binder)>::Class;       \
                           if (::tml::CErrorList* error_ =                                                   \
                                   static_cast<Class_*>(object_)->operation(arguments_))                     \
                               return TML_PASS(error_, ::tml::CString::empty());                             \
                           return nullptr;                                                                   \
                       })
