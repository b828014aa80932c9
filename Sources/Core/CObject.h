#pragma once
// The base of every framework object: a named node of an object tree with a class tag, the
// description of its class, its attributes, its children, the run-time templates defined below it
// and the links through which other objects follow its attributes.
//
// Lifecycle: made by tag and attached with addChild; setting its attributes queues their
// handlers; init; postInit runs the queued handlers, latest first; the children go through the
// same; initChilds closes it. Teardown goes through destroyTree only: deinit, the children from the
// last one, detach, delete. An override of init, postInit or initChilds calls the CObject version
// before its own work; an override of deinit calls it after.
//
// The implementation is split by area: CObject.cpp (tree, lifecycle, class registration),
// CObjectPaths.cpp (paths and lookups), CObjectAttributes.cpp (setting attributes, substitution,
// links), CObjectDescription.cpp (compiled descriptions and run-time templates) and
// CObjectEvents.cpp (events, subscriptions, the notify server and event bridges).
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassDescription.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>
#include <type_traits>

// Declares a class of the object model, written first in the class's body:
//   class CKnob : public CControl {
//       TML_OBJECT_CLASS(CKnob)
//   public:
//       static void describe(CClassBinder<CKnob>& binder);
// A class with a describe function must declare itself (CClassBinder checks it); any other class
// may, and the classes below it then find it. The describe chain (describeClass, Core/ObjectClass.h)
// goes from a class to the nearest declared class above it, so no class names its base for it.
// How it is found: the declaration is a friend, tmlNearestObjectClass(Excluded_*, Class*), which
// argument-dependent lookup finds from a pointer to any class below; overload resolution picks the
// nearest class (a conversion to a nearer base ranks better), and leaves out the class given as
// Excluded_, so that Excluded_ = T gives the nearest declared class strictly above T.
#define TML_OBJECT_CLASS(Class)                                                                              \
    template <typename Excluded_, typename = ::std::enable_if_t<!::std::is_same_v<Excluded_, Class>>>        \
    friend constexpr Class* tmlNearestObjectClass(Excluded_*, Class*) {                                      \
        return nullptr;                                                                                      \
    }

namespace tml {

template <typename T> class CClassBinder;
class CDescriptionReader;
class CDescriptionStrings;
class CNotifyServer;
class CObjectEventBridge;
class CObjectExtras;
class CTemplateBody;

class CObject : public CCheckedObject {
    TML_OBJECT_CLASS(CObject)

public:
    using Creator = CObject* (*)(CClassDescription* description);
    using ListenMap = CMap<CString, CMap<CString, CEventBinding>>;
    // Sender full name to event name to the handler names of the counted subscriptions, oldest
    // first.
    using CountedListenMap = CMap<CString, CMap<CString, COwnedArray<CString>>>;
    using NameIndex = CMap<CString, CMap<int32_t, CObject*>>;
    using LinkMap = CMap<CObject*, CMap<CString, CString>>;

    // Init states.
    static constexpr int32_t kConstructed = 0;
    static constexpr int32_t kInitDone = 1;
    static constexpr int32_t kPostInitDone = 2;
    static constexpr int32_t kChildsDone = 3;
    static constexpr int32_t kBuilt = 4;

    CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    ~CObject() override;

    // Virtual operations, in slot order after the destructor.
    [[nodiscard]] virtual CErrorList* init();
    [[nodiscard]] virtual CErrorList* postInit();
    [[nodiscard]] virtual CErrorList* initChilds();
    [[nodiscard]] virtual CErrorList* onAddChild(CObject* child);
    virtual void removeChild(CObject* child);
    virtual void onRemoveChild(CObject* child);
    [[nodiscard]] virtual CErrorList* deinit();
    virtual void detach();
    [[nodiscard]] virtual CErrorList* setLinkedAttr(CObject* source, const CString& name, CAttrValue* value);
    // The handler of "release-child-bridged": destroys the object named by the argument "sender"
    // (a path from this object); nothing found is not an error.
    [[nodiscard]] virtual CErrorList* onReleaseChildBridged(CAttrMap* arguments);

    // ---- Class registration -------------------------------------------------------------------

    // Makes a new T with the given description: the creator of a class-tag row (classRow,
    // Core/ObjectClass.h).
    template <typename T> static CObject* createInstance(CClassDescription* description) {
        T* object = new T();
        object->setClassDescription(description);
        return object;
    }
    // CObject's describe function: binds "release-child-bridged".
    static void describe(CClassBinder<CObject>& binder);
    // Enters a tag in the creator map; fails when it is there already.
    [[nodiscard]] static CErrorList* registerCreator(const CString& tag, Creator creator,
                                                     CClassDescription* description);
    // Sets the class description and the class event map (creators; roots take the plain one).
    void setClassDescription(CClassDescription* description);

    // ---- Tree and lifecycle -------------------------------------------------------------------

    // Creates an object for tag (run-time templates first when useTemplates) and attaches it as
    // the last child, named after name with an instance number. Its lifecycle is not run.
    [[nodiscard]] CErrorList* addChild(CObject*& child, const CString& tag, const CString& name,
                                       bool useTemplates);
    // Destroys an object and its whole subtree: deinit, children last first, detach, delete.
    static void destroyTree(CObject* object);
    // Makes this object a root: no parent, itself as root, the plain class description.
    void initAsRoot();
    // The nearest event-bridge object at or above this one (with its thread id and bridge), or null.
    CObject* findEventBridge(int32_t& threadId, CObjectEventBridge*& bridge);
    // Gives this object a notify server (null for none) and takes its listener id from it (-1
    // without one). A root owns the server it is given and deletes it when it is deleted; a server
    // given before is not deleted here.
    void setNotifyServer(CNotifyServer* server);
    // The id of the object's notify server in the global server list; 0 without a server.
    int32_t getNotifyServerId() const;

    // The process-wide root of the shared tree, null until the application creates it.
    static CObject* sharedRoot();
    static void setSharedRoot(CObject* root);

    CObject* parent() const { return m_parent; }
    CObject* root() const { return m_root; }
    const CString& fullName() const { return m_fullName; }
    const CString& tag() const { return m_tag; }
    int32_t initState() const { return m_initState; }
    bool isReadOnly() const { return m_readOnly; }
    int childCount() const { return m_children.count(); }
    CObject* child(int index) const { return m_children[index]; }
    CClassDescription* classDescription() const { return m_classDescription; }
    CNotifyServer* notifyServer() const { return m_notifyServer; }
    int32_t listenerId() const { return m_listenerId; }
    CTemplateBody* templateBody() const { return m_templateBody; }
    CObject* sourceTemplate() const { return m_sourceTemplate; }
    // The run-time template defined directly below this object under name, or null.
    CObject* ownTemplate(const CString& name) const;

    // ---- Events (CObjectEvents.cpp) -----------------------------------------------------------

    // Runs the event bound to name in this object's class, on the calling thread: an alternate
    // handler gets the arguments (an empty list in the form without them), a plain handler does
    // not. An unbound name fails with "Unknown event '%1'.".
    [[nodiscard]] CErrorList* runEvent(const CString& name, CAttrMap& arguments);
    [[nodiscard]] CErrorList* runEvent(const CString& name);
    // Subscribes this object to the event of the object with the full name sender (which need not
    // exist); handlerName is an event of this object's class, run when the event arrives. A name
    // the class does not bind writes a diagnostic line and subscribes nothing (and fails an
    // assertion in debug builds). Subscribing again to the same sender and event replaces the
    // handler.
    void listenObject(const CString& sender, const CString& event, const CString& handlerName);
    // Withdraws a subscription; nothing when there is none. Made on the thread of the object's
    // event bridge, or while no delivery on another thread runs its handler (CNotifyServer).
    void unlistenObject(const CString& sender, const CString& event);
    // Subscriptions made for references (CTarget), counted: the object holds one subscription per
    // sender and event, so several references of this object to the same event of the same sender
    // share it, and each withdraws only its own. The subscription holds while any of them is
    // subscribed, with the handler of the newest one that still is; the last withdrawal removes it.
    // A direct listenObject or unlistenObject of the same sender and event acts on the shared
    // subscription as well.
    void listenObjectCounted(const CString& sender, const CString& event, const CString& handlerName);
    void unlistenObjectCounted(const CString& sender, const CString& event, const CString& handlerName);
    // Sends an event of this object to its subscribers through the notify server: subscribers
    // whose event bridge runs on the calling thread are called at once (unless force), every other
    // one through its bridge. The arguments are changed in place ("sender", "event-name" and, when
    // anything was posted, the routing of the last post). Without a server nothing happens.
    [[nodiscard]] CErrorList* notifyEvent(const CString& event, CAttrMap& arguments, bool force);
    [[nodiscard]] CErrorList* notifyEvent(const CString& event, bool force);
    // Posts the event to this object through its event bridge, also on the bridge's own thread;
    // the arguments get the routing entries. Nothing without a bridge; a failed post is logged.
    void runEventBridged(const CString& sender, const CString& event, CAttrMap& arguments);
    // Has the parent destroy this object later, on the thread of the parent's event bridge.
    // Nothing for a root or without a bridge at or above the parent; a failed post is logged.
    void releaseBridged();
    // This object's own subscriptions: sender full name to event name to the handler's binding.
    const ListenMap& listenMap() const;

    // ---- Attributes ---------------------------------------------------------------------------

    const CAttrMap& attributes() const { return m_attributes; }
    // The value of an attribute of this object, or null; never inserts. Changing a value goes
    // through the setters below, which run its handler and forward it.
    CAttrValue* findAttr(const CString& name) { return m_attributes.findAttr(name); }
    const CAttrValue* findAttr(const CString& name) const { return m_attributes.findAttr(name); }
    bool hasAttr(const CString& name) const { return findAttr(name) != nullptr; }

    // Typed reads (CAttrMap's): a missing or unconvertible attribute gives false, 0.0, 0, the
    // shared empty string or null. A read converts once and caches the form in the value.
    bool getAttrBool(const CString& name) const { return m_attributes.getBool(name); }
    double getAttrReal(const CString& name) const { return m_attributes.getReal(name); }
    int32_t getAttrInt(const CString& name) const { return m_attributes.getInt(name); }
    const CString& getAttrString(const CString& name) const { return m_attributes.getString(name); }
    void* getAttrPointer(const CString& name) const { return m_attributes.getPointer(name); }

    // Setters. Each ignores a read-only object and an empty name; each runs or queues the class
    // handler of the attribute, then forwards the change to the objects that follow it.
    [[nodiscard]] CErrorList* setAttribute(const CString& name, const CString& text, bool immediate);
    [[nodiscard]] CErrorList* setAttrInt(const CString& name, int32_t value, bool immediate);
    [[nodiscard]] CErrorList* setAttrReal(const CString& name, double value, bool immediate);
    // Pointer attributes run their handler at once.
    [[nodiscard]] CErrorList* setAttrPointer(const CString& name, void* value);
    [[nodiscard]] CErrorList* setAttrValue(const CString& name, CAttrValue& value, bool immediate);
    // Stores the text exactly as it is, for texts from outside (names, typed or parameter texts):
    // braces are not expanded as attribute references and no number or boolean is read from it. The
    // value is literal (CAttrValue::setLiteralText), and so it stays in every object that links to
    // the attribute or takes it by reference.
    [[nodiscard]] CErrorList* setAttrText(const CString& name, const CString& text, bool immediate);
    [[nodiscard]] CErrorList* setAttributes(CAttrMap& values, bool flush);
    // Runs (immediate) or queues the class handler of an attribute.
    [[nodiscard]] CErrorList* runAttrHandler(const CString& name, CAttrValue& value, bool immediate);
    // Forwards a change to the objects that follow this attribute.
    [[nodiscard]] CErrorList* propagateAttr(const CString& name, CAttrValue& value);

    // Substitution steps: the text of an attribute (of this object, of an ancestor or of the object
    // a '/' path names) or the alternative; and the text of another object's attribute, which this
    // object's attribute then follows. literal tells whether the text is a literal attribute's.
    CString lookupAttrText(const CString& key, const CString& attrName, const CString& alternative,
                           bool ownOnly, bool* literal = nullptr) const;
    CString linkAttrReference(const CString& attrName, const CString& reference, bool* literal = nullptr);
    // Bounds on one expansion, besides a working text of at most 1 Mi units: the braces replaced,
    // and the work, counted as the units that the replacements produce (an expansion costs in
    // proportion to them). A text whose references keep producing braces fails at the first
    // bound it reaches.
    static constexpr int kMaxSubstitutionSteps = 4096;
    static constexpr int64_t kMaxSubstitutionWork = int64_t(1) << 21;
    // Expands the parts of text written in braces for the attribute name into out; expanded tells
    // whether any part was, literal whether a part came from a literal attribute (whose text is
    // not expanded again, and which makes out a literal text). Fails only on a text whose
    // expansion does not end or exceeds a bound.
    [[nodiscard]] CErrorList* substitute(const CString& name, const CString& text, CString& out,
                                         bool* expanded = nullptr, bool* literal = nullptr);

    // ---- Paths and lookups --------------------------------------------------------------------

    CObject* findObject(const CString& path) const;
    CObject* findChild(const CString& name) const;
    CString getFullName(const CString& path) const;
    bool hasTemplate(const CString& tag) const;
    bool isDescendantOf(const CString& fullName) const;
    bool isSelfOrDescendantOf(const CString& fullName) const;

    // The object at path as a T. Not found: "Unable to find object '%1' ('%2')", result unchanged;
    // another class: "Incompatible type of object '%1' ('%2')", result null.
    template <typename T> [[nodiscard]] CErrorList* findObjectChecked(T*& result, const CString& path) const {
        CObject* object = findObject(path);
        if (!object) return lookupError(kCheckedFind, path, path);
        if constexpr (std::is_same_v<T, CObject>) {
            result = object;
        } else {
            result = dynamic_cast<T*>(object);
            if (!result) return lookupError(kCheckedCast, path, path);
        }
        return nullptr;
    }

    // The object named by the text of an attribute as a T. An empty text gives null, an error
    // when required; otherwise the messages name the attribute, its text and the full name.
    template <typename T>
    [[nodiscard]] CErrorList* findObjectByAttr(T*& result, const CString& attrName, bool required) const {
        const CString& path = getAttrString(attrName);
        if (path.isEmpty()) {
            result = nullptr;
            return required ? lookupError(kAttrEmpty, attrName, path) : nullptr;
        }
        CObject* object = findObject(path);
        if (!object) return lookupError(kAttrFind, attrName, path);
        if constexpr (std::is_same_v<T, CObject>) {
            result = object;
        } else {
            result = dynamic_cast<T*>(object);
            if (!result) return lookupError(kAttrCast, attrName, path);
        }
        return nullptr;
    }

    // ---- Compiled descriptions and run-time templates ----------------------------------------

    // Builds this object and its subtree from the compiled description of that resource name.
    // Without runLifecycle this object's own init, postInit and initChilds are not run.
    [[nodiscard]] CErrorList* loadDescription(const CString& resourceName, bool runLifecycle);
    // Builds this object from the node at the reader's position; the reader is advanced past it.
    [[nodiscard]] CErrorList* buildFromDescription(CDescriptionReader& reader, CDescriptionStrings* strings,
                                                   bool inPlace, bool runLifecycle, bool skipTagIndex,
                                                   bool skipAttributes, bool skipChildren);

    // Creates a child for tag (a run-time template first; required when templateRequired), checks
    // that it is a T, gives it the attribute overrides (applied by its init, not owned), sets the
    // attributes (handlers queued) and runs its init, postInit and initChilds.
    // Without the required template nothing is made and child is left as it was; when the child
    // cannot be made, or is not a T (it is destroyed again), child is null; when a later step
    // fails, the child stays attached and child points at it.
    template <typename T>
    [[nodiscard]] CErrorList* createChild(T*& child, const CString& tag, const CString& name,
                                          bool templateRequired, CAttrMap* overrides, CAttrMap* attributes) {
        if (templateRequired && !hasTemplate(tag)) return noTemplateError(tag);
        child = nullptr;
        CObject* object = nullptr;
        if (CErrorList* error = createChildObject(object, tag, name)) return error;
        T* typed;
        if constexpr (std::is_same_v<T, CObject>) {
            typed = object;
        } else {
            typed = dynamic_cast<T*>(object);
            if (!typed) {
                destroyTree(object);
                return invalidClassError(tag, name);
            }
        }
        child = typed;
        return initCreatedChild(object, overrides, attributes);
    }

protected:
    // Makes this object an event-bridge object: the bridge (not owned) serves it and every object
    // below it that has no nearer bridge, on the thread threadId.
    void becomeEventBridge(CObjectEventBridge* bridge, int32_t threadId);

private:
    enum LookupError { kCheckedFind, kCheckedCast, kAttrEmpty, kAttrFind, kAttrCast };
    [[nodiscard]] CErrorList* lookupError(LookupError kind, const CString& first, const CString& path) const;

    // createChild's steps around the type check.
    [[nodiscard]] CErrorList* noTemplateError(const CString& tag) const;
    [[nodiscard]] CErrorList* createChildObject(CObject*& object, const CString& tag, const CString& name);
    [[nodiscard]] CErrorList* initCreatedChild(CObject* child, CAttrMap* overrides, CAttrMap* attributes);
    [[nodiscard]] CErrorList* invalidClassError(const CString& tag, const CString& name) const;

    // The run-time template visible from this object under tag, or null.
    CObject* findTemplate(const CString& tag) const;
    // Makes the object for a tag through the creator map, or a plain object with a trace line.
    CObject* createForTag(const CString& tag, const CString& traceTag, const CString& name) const;
    // Files a new child under its base name and number and gives it its name and full name.
    void nameChild(CObject* child, const CString& givenName);
    // Replays the template body: its attributes (init) or its children (postInit).
    [[nodiscard]] CErrorList* replayTemplate(bool attributes);
    // Walks a detached pending list from its head and runs each handler.
    [[nodiscard]] CErrorList* runPending(CAttrValue* head);
    // Shared by the attribute-link bookkeeping of deinit and linkAttrReference.
    void addLink(CObject* destination, const CString& sourceName, const CString& destinationName);
    // The value of the name in this object or its nearest ancestor that has it.
    const CAttrValue* findInheritedAttr(const CString& name) const;
    // The steps every setter ends with: assign gives the value under name (inserted when missing)
    // its new content, then the handler runs or is queued and the change is forwarded.
    template <typename Assign>
    [[nodiscard]] CErrorList* assignAttr(const CString& name, bool immediate, Assign&& assign);
    // The record of the rarely used parts, made on first use.
    CObjectExtras& extras();
    // Walks a path as findObject does; fills the full name it designates when fullName is given.
    CObject* walkPath(const CString& path, CString* fullName) const;

    CClassDescription* m_classDescription = nullptr;
    CAttrMap m_attributes;
    CAttrValue* m_pending = nullptr;
    CArray<CObject*, 3> m_children; // three children inline
    CObjectEventBridge* m_eventBridge = nullptr;
    CClassDescription::EventMap* m_classEventMap = nullptr;
    CString m_fullName;
    int32_t m_initState = kConstructed;
    bool m_readOnly = false;
    CTemplateBody* m_templateBody = nullptr;
    CAttrMap* m_attrOverrides = nullptr;
    CObject* m_sourceTemplate = nullptr;
    CNotifyServer* m_notifyServer = nullptr;
    CObject* m_parent = nullptr;
    CObject* m_root = nullptr;
    int32_t m_listenerId = -1;
    CString m_tag;
    int32_t m_bridgeThreadId = 0;
    bool m_hasNoEventBridge = true;
    // Children's names, templates, subscriptions and links (Core/CObjectExtras.h); null until one
    // of them is first written.
    CObjectExtras* m_extras = nullptr;
};

} // namespace tml
