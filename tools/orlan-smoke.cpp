// Smoke check of the built framework library: exercises the allocator, strings, containers and the
// error path once and reports the result. Exits non-zero on any mismatch.
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdio>
#include <initializer_list>

using namespace tml;

int main() {
    int failures = 0;
    // A failed check is only counted, so the later ones still run and a single exit status covers
    // them all.
    auto check = [&](bool ok, const char* what) {
        std::printf("%-48s %s\n", what, ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    };

    CString pattern("Creator for '%1' has already been registered.");
    CString result;
    CString arg("ui:knob");
    CArray<const CString*> args;
    args.add(&arg);
    pattern.format(result, args);
    check(result == "Creator for 'ui:knob' has already been registered.", "string formatting");
    // 0.125 is exact in binary, so rounding to two digits meets a true tie; rounding half to even
    // would give 0.12.
    check(CString::fromReal(0.125, 2) == "0.13", "number to text, half away from zero");
    check(CString("Cubase WaveLab 12").matchWildcard("*WaveLab*"), "wildcard matching");

    // The keys go in as b, a, c, so a map that kept insertion order would begin with b and fail.
    CMap<CString, int> map;
    for (const char* key : {"b", "a", "c"}) map.findOrInsert(key)->value() = 1;
    check(map.count() == 3 && map.begin()->key() == "a", "ordered map");

    // The expected text shows that the leading @ token is dropped, %1 is filled in and a line end
    // is added.
    CErrorList* list = TML_ERROR(CString("plugin"), "@tmlstr_Smoke_main_Test Smoke %1.", "test");
    CString text;
    CErrorList::takeText(list, text, false);
    check(text == "Smoke test.\r\n", "error list");

    std::printf("%s\n", failures ? "smoke check FAILED" : "smoke check passed");
    return failures ? 1 : 0;
}
