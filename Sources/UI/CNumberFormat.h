#pragma once
// printf-style formats of one number that come from descriptions ("out-format" of the level
// meters, "format" of the value lists' scale labels, the rulers' "label-format"). Such a format is
// used only when it is literal text, "%%" and exactly one conversion of f, F, e, E, g, G, a or A
// with flags, a width and a precision of at most two digits each (and an optional 'l'): anything
// else ("%s", "%n", "*", a second conversion, an integer conversion) would read or write through
// garbage when given one double. A format that is not valid is replaced by "%g", which checked
// logs once for the object that read it.
#include "Core/CString.h"

namespace tml {

class CNumberFormat {
public:
    // The replacement of a format that is not valid.
    static constexpr const char* kFallback = "%g";

    // Whether format (taken as 8-bit text) is the format of one number; see the file comment.
    static bool isValid(const CString& format);
    // The 8-bit format to print with: format itself when valid, else kFallback after one log line
    // naming owner and the attribute.
    static CString checked(const CString& format, const CString& owner, const char* attribute);
    // value printed with format (kFallback in place of a format that is not valid), its whole length,
    // or at most maxLength characters when maxLength is above 0.
    static CString print(const CString& format, double value, int maxLength = 0);
};

} // namespace tml
