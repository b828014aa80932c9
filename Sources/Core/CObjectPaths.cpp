// CObject: object paths, child names with instance selectors, typed lookups and template tests.
#include "Core/CObject.h"

#include "Core/CObjectExtras.h"

namespace tml {

namespace {

// Object paths are resolved by walkPath, which picks a starting object and then goes down one
// findChild call per name. findChild splits an instance selector off the name and chooses among
// the numbered children sharing that base name. findObject and getFullName are two views of the
// same walk, and lookupError uses the latter to report where a failed path would have led.
// Template lookup climbs the parents instead, while the descendant tests compare full names
// without touching the tree.
bool startsWithShared(const CString& path) {
    static const char kPrefix[] = "shared::";
    // The 8 is the length of the prefix and must match the index from which walkPath starts
    // reading names.
    if (path.length() < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (path.unitAt(i) != unsigned(static_cast<unsigned char>(kPrefix[i]))) return false;
    return true;
}

// prefix + '.' + rest, for the full names of paths that do not resolve.
CString joinName(const CString& prefix, const CString& rest) {
    CString result(prefix);
    result.append(".");
    result.append(rest);
    return result;
}

// F begins with X followed by '.'.
bool isBelow(const CString& f, const CString& x) {
    // The dot test keeps siblings with a common beginning apart: "a.bc" is not below "a.b", but
    // "a.b.c" is. A name is not below itself.
    if (f.length() <= x.length() || f.unitAt(x.length()) != '.') return false;
    for (int i = 0; i < x.length(); ++i)
        if (f.unitAt(i) != x.unitAt(i)) return false;
    return true;
}

} // namespace

// A leading '.' or '^' starts at this object, "shared::" at the shared root, and anything else at
// the own root. fullName is emptied first and stays empty when the walk climbs past a root or the
// path ends without a name.
CObject* CObject::walkPath(const CString& path, CString* fullName) const {
    if (fullName) *fullName = CString();
    const int n = path.length();
    if (n == 0) return nullptr;

    CObject* current;
    int index = 0;
    const unsigned first = path.unitAt(0);
    if (first == '.' || first == '^') {
        current = const_cast<CObject*>(this);
    } else if (startsWithShared(path)) {
        if (!sharedRoot()) return nullptr;
        current = sharedRoot();
        index = 8;
    } else {
        // An object without a root pointer acts as its own root.
        current = m_root ? m_root : const_cast<CObject*>(this);
    }
    CObject* const ownRoot = m_root ? m_root : const_cast<CObject*>(this);

    int nameStart = index;
    for (int i = index; i < n; ++i) {
        const unsigned c = path.unitAt(i);
        if (c == '/') {
            // Returns to this object's own root even in a path that began with "shared::". A name
            // read so far but not closed by a dot is dropped without a lookup.
            current = ownRoot;
            nameStart = i + 1;
        } else if (c == '^') {
            // Each '^' climbs one level, so "^^a" is child a of the grandparent.
            current = current->m_parent;
            if (!current) return nullptr;
            if (i == n - 1) {
                if (fullName) *fullName = current->m_fullName;
                return current;
            }
            nameStart = i + 1;
        } else if (c == '.') {
            if (i > nameStart) {
                CObject* child = current->findChild(path.mid(nameStart, i - nameStart));
                if (!child) {
                    // The unread rest is appended as it stands: if "x" is missing below "main.a"
                    // in "x.y", the result is "main.a.x.y".
                    if (fullName)
                        *fullName = joinName(current->m_fullName, path.mid(nameStart, n - nameStart));
                    return nullptr;
                }
                // Reached only with a name before the dot. A dot without one, as in ".a" or "^.a",
                // keeps the current object, and if it ends the path that object is the result.
                current = child;
            } else if (i == n - 1) {
                if (fullName) *fullName = current->m_fullName;
                return current;
            }
            nameStart = i + 1;
        }
    }
    // No name is left after the last separator, as in "/" or "shared::" alone, so there is nothing
    // to find.
    if (nameStart >= n) return nullptr;
    const CString name = path.mid(nameStart, n - nameStart);
    CObject* child = current->findChild(name);
    if (fullName) *fullName = child ? child->m_fullName : joinName(current->m_fullName, name);
    return child;
}

CObject* CObject::findObject(const CString& path) const {
    return walkPath(path, nullptr);
}

CString CObject::getFullName(const CString& path) const {
    CString fullName;
    walkPath(path, &fullName);
    return fullName;
}

// With children numbered 1, 3, 7 in map order, "b" gives 1, "b#" gives 7, "b#+1" and "b#-1" both
// give 3, "b#3" gives 3 and "b#2" gives null.
CObject* CObject::findChild(const CString& name) const {
    int hash = -1;
    for (int i = 0; i < name.length(); ++i) {
        if (name.unitAt(i) == '#') {
            hash = i;
            break;
        }
    }
    const CString base = hash < 0 ? name : name.mid(0, hash);
    const auto* entry = m_extras ? m_extras->nameIndex.find(base) : nullptr;
    // The lines below use the first and last nodes without a null test, so an empty number map
    // must be turned away here.
    if (!entry || entry->value().isEmpty()) return nullptr;
    const CMap<int32_t, CObject*>& numbers = entry->value();
    using Node = CMap<int32_t, CObject*>::Node;

    if (hash < 0) return numbers.begin().node()->value();
    const CString selector = name.mid(hash + 1, name.length() - hash - 1);
    if (selector.isEmpty()) return numbers.last()->value();

    const unsigned sign = selector.unitAt(0);
    if (sign == '+' || sign == '-') {
        int32_t k = selector.mid(1, selector.length() - 1).toInt(0);
        // A negative step count is taken as 0, which selects the end node itself.
        if (k < 0) k = 0;
        Node* node = sign == '+' ? numbers.begin().node() : numbers.last();
        // Stepping past the end leaves node null: "b#+3" finds nothing among three children.
        for (; node && k > 0; --k) node = sign == '+' ? node->next() : node->previous();
        return node ? node->value() : nullptr;
    }
    const Node* node = numbers.find(selector.toInt(0));
    return node ? node->value() : nullptr;
}

CObject* CObject::findTemplate(const CString& tag) const {
    // The nearest definition wins, starting with this object's own templates; the shared root is
    // asked only after every ancestor.
    for (const CObject* object = this; object; object = object->m_parent)
        if (CObject* found = object->ownTemplate(tag)) return found;
    if (CObject* shared = sharedRoot()) return shared->ownTemplate(tag);
    return nullptr;
}

bool CObject::hasTemplate(const CString& tag) const {
    return findTemplate(tag) != nullptr;
}

bool CObject::isDescendantOf(const CString& fullName) const {
    // An empty name counts as above everything, so even an object whose own name is empty passes.
    return fullName.isEmpty() || isBelow(m_fullName, fullName);
}

bool CObject::isSelfOrDescendantOf(const CString& fullName) const {
    return fullName.isEmpty() || fullName == m_fullName || isBelow(m_fullName, fullName);
}

CErrorList* CObject::lookupError(LookupError kind, const CString& first, const CString& path) const {
    // Walks the path again, so the message reflects the tree as it is now, and a path that does
    // not resolve can still be shown in full.
    const CString fullName = getFullName(path);
    switch (kind) {
    case kCheckedFind:
        return TML_ERROR(m_fullName,
                         "@tmlstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                         path, fullName);
    case kCheckedCast:
        return TML_ERROR(
            m_fullName, "@tmlstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')",
            path, fullName);
    case kAttrEmpty:
        return TML_ERROR(
            m_fullName,
            "@tmlstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty.", first);
    case kAttrFind:
        return TML_ERROR(
            m_fullName,
            "@tmlstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent "
            "object '%2' ('%3')",
            first, path, fullName);
    case kAttrCast:
        // Leaves the switch for the return below it, so that the function ends in a return
        // whatever the kind.
        break;
    }
    return TML_ERROR(
        m_fullName,
        "@tmlstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') "
        "of incompatible type.",
        first, path, fullName);
}

} // namespace tml
