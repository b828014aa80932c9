// CObject: the tree, the lifecycle, class registration and the typed attribute reads.
#include "Core/CObject.h"

#include "Core/CClassRegistry.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectExtras.h"
#include "Core/CTemplateBody.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"

#include <cstdio>

namespace tml {

namespace {

CObject* g_sharedRoot = nullptr;

// "Creating CObject "name" (tag "tag")", joined with the creating object's full name when it has
// one.
void traceCreation(const CString& name, const CString& tag, const CString& context) {
    const CString name8 = name.narrowed();
    const CString tag8 = tag.narrowed();
    char line[kLogLineBufferSize];
    std::snprintf(line, sizeof line, "Creating CObject \"%s\" (tag \"%s\")", name8.chars8(), tag8.chars8());
    if (context.isEmpty()) {
        writeLog(CString(line));
        return;
    }
    const CString context8 = context.narrowed();
    char joined[2 * kLogLineBufferSize];
    std::snprintf(joined, sizeof joined, "%s // %s", line, context8.chars8());
    writeLog(CString(joined));
}

bool isSilentTag(const CString& tag) {
    return tag == "template" || tag == "content";
}

// Splits a child name into its base name (up to the first '#') and its number (the text after the
// '#' read as an integer; 0 when there is none or it is not a number).
void splitName(const CString& name, CString& base, int32_t& number) {
    for (int i = 0; i < name.length(); ++i) {
        if (name.unitAt(i) == '#') {
            base = name.mid(0, i);
            number = name.mid(i + 1, name.length() - i - 1).toInt(0);
            return;
        }
    }
    base = name;
    number = 0;
}

} // namespace

CObject::CObject() = default;

CObject::~CObject() {
    // A root owns the notify server of its tree; every other object of the tree has been
    // destroyed by now.
    if (!m_parent && m_notifyServer) {
        delete m_notifyServer;
        m_notifyServer = nullptr;
    }
    // The children have been destroyed by destroyTree; the maps and texts free themselves in the
    // reverse order of their declaration.
    delete m_templateBody;
    m_templateBody = nullptr;
    delete m_extras;
    m_extras = nullptr;
}

CObjectExtras& CObject::extras() {
    if (!m_extras) m_extras = new CObjectExtras();
    return *m_extras;
}

// ---- Class registration ------------------------------------------------------------------------

void CObject::describe(CClassBinder<CObject>& binder) {
    TML_BIND_EVENT_ARGS(binder, "release-child-bridged", onReleaseChildBridged);
}

CErrorList* CObject::registerCreator(const CString& tag, Creator creator, CClassDescription* description) {
    return CClassRegistry::registerCreator(tag, creator, description);
}

void CObject::setClassDescription(CClassDescription* description) {
    m_classDescription = description;
    m_classEventMap = description ? &description->eventMap() : nullptr;
}

// ---- Tree --------------------------------------------------------------------------------------

CObject* CObject::sharedRoot() {
    return g_sharedRoot;
}

void CObject::setSharedRoot(CObject* root) {
    g_sharedRoot = root;
}

CObject* CObject::ownTemplate(const CString& name) const {
    if (!m_extras) return nullptr;
    const auto* node = m_extras->templates.find(name);
    return node ? node->value() : nullptr;
}

CObject* CObject::createForTag(const CString& tag, const CString& traceTag, const CString& name) const {
    if (const CCreatorEntry* entry = CClassRegistry::find(tag)) return entry->creator(entry->description);
    CObject* object = new CObject();
    object->setClassDescription(CClassRegistry::plainDescription());
    if (!isSilentTag(traceTag)) traceCreation(name, traceTag, m_fullName);
    return object;
}

CErrorList* CObject::addChild(CObject*& child, const CString& tag, const CString& name, bool useTemplates) {
    if (m_readOnly)
        return TML_ERROR(m_fullName,
                         "@tmlstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    CObject* sourceTemplate = useTemplates ? findTemplate(tag) : nullptr;
    CObject* object;
    CString childTag;
    if (sourceTemplate) {
        // An instance of a run-time template: the class of its base tag, or a plain object that
        // keeps the requested tag.
        const CString& baseTag = sourceTemplate->m_templateBody->baseTag();
        object = createForTag(baseTag, baseTag, name);
        childTag = CClassRegistry::find(baseTag) ? baseTag : tag;
    } else {
        object = createForTag(tag, tag, name);
        childTag = tag;
    }

    object->m_parent = this;
    object->m_notifyServer = m_notifyServer;
    object->m_listenerId = m_notifyServer ? m_notifyServer->takeListenerId() : -1;
    object->m_root = m_root ? m_root : this;
    object->m_tag = childTag;
    object->m_sourceTemplate = sourceTemplate;
    object->m_attrOverrides = nullptr;
    child = object;

    nameChild(object, name);
    m_children.add(object);
    if (CErrorList* error = onAddChild(object)) return TML_PASS(error, m_fullName);
    return nullptr;
}

void CObject::nameChild(CObject* child, const CString& givenName) {
    CString base;
    int32_t number;
    splitName(givenName, base, number);

    bool inserted = false;
    CObjectExtras& own = extras();
    auto* counter = own.nameCounters.findOrInsert(base, &inserted);
    auto& numbers = own.nameIndex.findOrInsert(base)->value();
    if (inserted) {
        counter->value() = number;
    } else if (numbers.find(number)) {
        // Counters only grow; the arithmetic wraps rather than overflows.
        do {
            counter->value() = int32_t(uint32_t(counter->value()) + 1u);
        } while (numbers.find(counter->value()));
        number = counter->value();
    }
    numbers.findOrInsert(number)->value() = child;

    CString name(base);
    if (number != 0) {
        name.append("#");
        name.append(CString::fromInt(number));
    }
    CString fullName;
    if (!m_fullName.isEmpty()) {
        fullName = m_fullName;
        fullName.append(".");
    }
    fullName.append(name);
    child->m_fullName = fullName;
    child->m_attributes.findOrInsertAttr("name")->value().setFromText(name);
    child->m_attributes.findOrInsertAttr("full-name")->value().setFromText(fullName);
}

CErrorList* CObject::onAddChild(CObject* child) {
    return nullptr;
}

void CObject::onRemoveChild(CObject* child) {}

void CObject::removeChild(CObject* child) {
    onRemoveChild(child);
    const int index = m_children.indexOf(child);
    if (index >= 0) m_children.removeAt(index);

    // Naming a child made the record: without one there is no entry to remove.
    if (!m_extras) return;
    // The index entry is found through the child's "name" attribute; should that no longer name
    // the entry (the attribute was set since), the child is looked for by identity so that no
    // entry is left pointing at it.
    auto& nameIndex = m_extras->nameIndex;
    CString base;
    int32_t number;
    splitName(child->getAttrString(CString("name")), base, number);
    bool removed = false;
    if (auto* entry = nameIndex.find(base)) {
        auto* slot = entry->value().find(number);
        if (slot && slot->value() == child) {
            entry->value().erase(slot);
            if (entry->value().isEmpty()) nameIndex.erase(entry);
            removed = true;
        }
    }
    // An entry that is erased is not stepped from: the walk ends with the removal.
    for (auto* entry = nameIndex.begin().node(); entry && !removed;) {
        auto* slot = entry->value().begin().node();
        while (slot && slot->value() != child) slot = slot->next();
        if (!slot) {
            entry = entry->next();
            continue;
        }
        entry->value().erase(slot);
        if (entry->value().isEmpty()) nameIndex.erase(entry);
        removed = true;
    }

    if (child->m_templateBody) {
        auto& templates = m_extras->templates;
        auto* entry = templates.find(child->getAttrString(CString("name")));
        if (!entry || entry->value() != child)
            for (entry = templates.begin().node(); entry && entry->value() != child; entry = entry->next()) {
            }
        if (entry) templates.erase(entry);
    }
}

void CObject::detach() {
    if (m_parent) m_parent->removeChild(this);
}

void CObject::destroyTree(CObject* object) {
    if (!object) return;
    if (CErrorList* error = object->deinit()) CErrorList::logAndDelete(error);
    // Each child detaches itself from the object, so a copy of the array is walked.
    CArray<CObject*, 3> children(object->m_children);
    for (int i = children.count() - 1; i >= 0; --i) destroyTree(children[i]);
    object->detach();
    delete object;
}

void CObject::initAsRoot() {
    m_parent = nullptr;
    m_root = this;
    m_sourceTemplate = nullptr;
    m_attrOverrides = nullptr;
    setClassDescription(CClassRegistry::plainDescription());
    m_pending = nullptr;
}

CObject* CObject::findEventBridge(int32_t& threadId, CObjectEventBridge*& bridge) {
    for (CObject* object = this; object; object = object->m_parent) {
        if (!object->m_hasNoEventBridge) {
            threadId = object->m_bridgeThreadId;
            bridge = object->m_eventBridge;
            return object;
        }
    }
    return nullptr;
}

// ---- Lifecycle ---------------------------------------------------------------------------------

CErrorList* CObject::init() {
    if (m_sourceTemplate) TML_CHECK_OWNER(replayTemplate(true), m_fullName);
    if (m_attrOverrides && !m_readOnly) {
        for (auto* entry = m_attrOverrides->begin().node(); entry; entry = entry->next())
            TML_CHECK_OWNER(setAttrValue(entry->key(), entry->value(), false), m_fullName);
    }
    m_initState = kInitDone;
    return nullptr;
}

CErrorList* CObject::runPending(CAttrValue* head) {
    for (CAttrValue* value = head; value;) {
        CAttrValue* next = value->next(); // a handler may queue the value again
        value->setNext(nullptr);
        value->setQueued(false);
        if (value->isHandlerKnown() && value->handler()) {
            if (CErrorList* error = value->handler()(this, value)) {
                // The rest of the list is dropped; its values may be queued again later.
                for (CAttrValue* rest = next; rest;) {
                    CAttrValue* after = rest->next();
                    rest->setNext(nullptr);
                    rest->setQueued(false);
                    rest = after;
                }
                return error;
            }
        }
        value = next;
    }
    return nullptr;
}

CErrorList* CObject::postInit() {
    if (!m_readOnly) {
        CAttrValue* head = m_pending;
        m_pending = nullptr;
        TML_CHECK_OWNER(runPending(head), m_fullName);
    }
    m_initState = kPostInitDone;
    if (m_sourceTemplate) TML_CHECK_OWNER(replayTemplate(false), m_fullName);
    return nullptr;
}

CErrorList* CObject::initChilds() {
    m_readOnly = g_sharedRoot == nullptr;
    m_initState = kChildsDone;
    return nullptr;
}

CErrorList* CObject::deinit() {
    // Subscriptions: each is withdrawn at the server and each sender's events are dropped; the
    // sender entries go with the object.
    if (!m_extras) return nullptr;
    CObjectExtras& own = *m_extras;
    for (auto* sender = own.listenMap.begin().node(); sender; sender = sender->next()) {
        if (m_notifyServer)
            for (auto* event = sender->value().begin().node(); event; event = event->next())
                m_notifyServer->removeListener(this, sender->key(), event->key());
        sender->value().clear();
    }
    own.countedListens.clear();
    // Each side of a link has made its record when the link was made.
    for (auto* source = own.linkSources.begin().node(); source; source = source->next())
        source->key()->m_extras->linkMap.remove(this);
    for (auto* destination = own.linkMap.begin().node(); destination; destination = destination->next())
        destination->key()->m_extras->linkSources.remove(this);
    // Neither side refers to the other any more: nothing is forwarded from or to this object.
    own.linkSources.clear();
    own.linkMap.clear();
    return nullptr;
}

CErrorList* CObject::onReleaseChildBridged(CAttrMap* arguments) {
    const CString& sender = arguments ? arguments->getString(CString("sender")) : CString::empty();
    CObject* object = findObject(sender);
    if (!object) return nullptr;
    // The object running this handler and its ancestors stay: only objects below or beside it go.
    for (CObject* up = this; up; up = up->m_parent)
        if (up == object) return nullptr;
    destroyTree(object);
    return nullptr;
}

} // namespace tml
