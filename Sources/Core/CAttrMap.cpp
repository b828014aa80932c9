/*
 * Gives typed access by name to the values of a map. The setters go through findOrInsertAttr and
 * so create a missing entry; the getters go through findAttr and add none, though a read may cache
 * a converted form inside the value it finds.
 */
#include "Core/CAttrMap.h"

namespace tml {

CAttrMap::Node* CAttrMap::findOrInsertAttr(const char* key) {
    return findOrInsert(CString(key));
}

// The result points into the map's node, so it must not be used once that entry is gone.
CAttrValue* CAttrMap::findAttr(const CString& key) {
    Node* node = find(key);
    return node ? &node->value() : nullptr;
}

const CAttrValue* CAttrMap::findAttr(const CString& key) const {
    const Node* node = find(key);
    return node ? &node->value() : nullptr;
}

// The type stays text: "12" set here remains a text, while setFromText makes it the integer 12.
void CAttrMap::setString(const char* key, const CString& text) {
    findOrInsertAttr(key)->value().setText(text);
}

void CAttrMap::setLiteralText(const char* key, const CString& text) {
    findOrInsertAttr(key)->value().setLiteralText(text);
}

void CAttrMap::setFromText(const char* key, const CString& text) {
    findOrInsertAttr(key)->value().setFromText(text);
}

void CAttrMap::setInt(const char* key, int32_t value) {
    findOrInsertAttr(key)->value().setInt(value);
}

void CAttrMap::setBool(const char* key, bool value) {
    findOrInsertAttr(key)->value().setBool(value);
}

void CAttrMap::setReal(const char* key, double value) {
    findOrInsertAttr(key)->value().setReal(value);
}

void CAttrMap::setPointer(const char* key, void* value) {
    findOrInsertAttr(key)->value().setPointer(value);
}

// The text "yes" gives false just as a missing entry does; use findAttr to tell them apart.
bool CAttrMap::getBool(const CString& key) const {
    const CAttrValue* value = findAttr(key);
    return value ? value->getBool() : false;
}

int32_t CAttrMap::getInt(const CString& key) const {
    const CAttrValue* value = findAttr(key);
    return value ? value->getInt() : 0;
}

double CAttrMap::getReal(const CString& key) const {
    const CAttrValue* value = findAttr(key);
    return value ? value->getReal() : 0.0;
}

// A later set of the same entry invalidates the returned reference, so copy the text to keep it
// longer.
const CString& CAttrMap::getString(const CString& key) const {
    const CAttrValue* value = findAttr(key);
    return value ? value->getString() : CString::empty();
}

void* CAttrMap::getPointer(const CString& key) const {
    const CAttrValue* value = findAttr(key);
    return value ? value->getPointer() : nullptr;
}

} // namespace tml
