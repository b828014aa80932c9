/*
 * Checks printf formats and prints one double with them. isValid is the gate for the other two
 * methods: checked applies it and logs a refusal, while print applies it again and falls back
 * without a log line, so print does not depend on an earlier call of checked.
 */
#include "UI/CNumberFormat.h"

#include "Core/Log.h"

#include <cstdio>
#include <cstring>

namespace tml {

bool CNumberFormat::isValid(const CString& format) {
    const CString narrow = format.narrowed();
    const char* p = narrow.chars8();
    int conversions = 0;
    while (*p) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        // The third digit refuses the format: "%12f" passes, "%100f" does not.
        for (int digits = 0; *p >= '0' && *p <= '9'; ++digits, ++p)
            if (digits == 2) return false;
        if (*p == '.') {
            ++p;
            for (int digits = 0; *p >= '0' && *p <= '9'; ++digits, ++p)
                if (digits == 2) return false;
        }
        if (*p == 'l') ++p;
        // std::strchr also finds the terminating null, so without the test of *p a format ending
        // in "%" would pass and the scan would run beyond its end.
        if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
        ++p;
        ++conversions;
    }
    return conversions == 1;
}

CString CNumberFormat::checked(const CString& format, const CString& owner, const char* attribute) {
    const CString narrow = format.narrowed();
    if (isValid(narrow)) return narrow;
    logLine("%s: %s '%s' is not the format of one number; \"%%g\" is used", owner.narrowed().chars8(),
            attribute, narrow.chars8());
    return CString(kFallback);
}

CString CNumberFormat::print(const CString& format, double value, int maxLength) {
    // narrow has to live through both snprintf calls, since used may point into it.
    const CString narrow = format.narrowed();
    const char* used = isValid(narrow) ? narrow.chars8() : kFallback;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // used holds exactly one conversion of a double (checked just above).
    int length = std::snprintf(nullptr, 0, used, value);
    if (length <= 0) return CString();
    // The limit cuts characters and does not round again: 2.71828 with "%.3f" is "2.718", and a
    // limit of 4 leaves "2.71".
    if (maxLength > 0 && length > maxLength) length = maxLength;
    // setLength keeps room for the terminator, which snprintf writes.
    CString text;
    text.setLength(length, false);
    std::snprintf(text.chars8(), size_t(length) + 1, used, value);
#pragma GCC diagnostic pop
    return text;
}

} // namespace tml
