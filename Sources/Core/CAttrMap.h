#pragma once
// The name-keyed map of attribute values: the attributes of an object and the argument list of an
// event. Keys are CStrings in CString::compare order; a value inserted by a lookup starts empty.
#include "Core/CAttrValue.h"
#include "Core/CMap.h"

namespace tml {

class CAttrMap : public CMap<CString, CAttrValue> {
public:
    TML_POOL_OBJECT

    CAttrMap() = default;
    CAttrMap(const CAttrMap& other) = default;
    CAttrMap& operator=(const CAttrMap& other) = default;

    // The entry under the NUL-terminated 8-bit key; inserts an empty value under an 8-bit copy of
    // the key when there is none.
    Node* findOrInsertAttr(const char* key);
    // The value under key, or null; never inserts.
    CAttrValue* findAttr(const CString& key);
    const CAttrValue* findAttr(const CString& key) const;

    // Setters for filling argument lists: the value under key (inserted when missing) becomes the
    // given value; the protocol bits of an existing value stay.
    void setString(const char* key, const CString& text);
    // A text from outside (a name, a message), carried as it is (CAttrValue::setLiteralText).
    void setLiteralText(const char* key, const CString& text);
    void setFromText(const char* key, const CString& text);
    void setInt(const char* key, int32_t value);
    void setBool(const char* key, bool value);
    void setReal(const char* key, double value);
    void setPointer(const char* key, void* value);

    // Typed reads of an entry with the defaults of a missing or unconvertible value (false, 0,
    // 0.0, the shared empty string, null); nothing is inserted.
    bool getBool(const CString& key) const;
    int32_t getInt(const CString& key) const;
    double getReal(const CString& key) const;
    const CString& getString(const CString& key) const;
    void* getPointer(const CString& key) const;
};

// An event's argument by name, for handlers whose event may come without arguments: false and 0.0
// then.
inline bool argumentFlag(const CAttrMap* arguments, const char* name) {
    return arguments && arguments->getBool(CString(name));
}
inline double argumentReal(const CAttrMap* arguments, const char* name) {
    return arguments ? arguments->getReal(CString(name)) : 0.0;
}

} // namespace tml
