#pragma once
// The application start-up. AppInit checks the processor, sets the floating-point mode, notes the
// module's path, reads the UI scale, registers our window classes and makes the application
// object; none of it needs anything from the host. The library entry
// (CLibraryEntry) runs it once; an error it returns is shown in the fatal-error window and the
// library then gives the host no effect.
#include "Core/CErrorList.h"
#include "Core/CString.h"

namespace tml {

class CApplicationData;

// The user-interface scale factor, read once by the start-up (1.0 until then): the code that sizes
// and draws the user interface multiplies or divides its pixel measures by it.
extern double uiScale;

// The scales the start-up accepts; any other stored value gives kDefaultUiScale.
constexpr double kMinUiScale = 0.5;
constexpr double kMaxUiScale = 4.0;
constexpr double kDefaultUiScale = 1.0;

// The start-up; null on success. On failure the error list is returned and the floating-point mode
// of the caller is back; a failed set-up of the application object leaves no application object.
[[nodiscard]] CErrorList* AppInit();

// Reads the item "ui-scale" of the per-product application data store (CLocalData) into scale: a
// stored text read by uiScaleFromText, 1.0 when the item is missing.
void readUiScale(double& scale);
// The same from another store.
void readUiScale(CApplicationData& store, double& scale);
// The scale a stored text gives: an optional "-" first, decimal digits, optionally "." or ","
// followed by decimal digits, and nothing else. A text that is not of that form, or whose value
// lies outside kMinUiScale..kMaxUiScale (the empty text and a lone "-" read as 0), gives
// kDefaultUiScale.
double uiScaleFromText(const CString& text);

// The text the window class names start with: the maker's and the product's names and "vst", each
// followed by a blank. Each registration appends its own suffix.
CString windowClassBaseName();

// A registration of one of the library's window classes, given the base name. A class that is
// registered already (another copy of the library in the process made it) counts as registered.
using WindowClassRegistration = CErrorList* (*)(const CString& baseName);
// The window classes that the start-up registers, in their order, ended by null. The first that
// fails ends the start-up, so a failed class skips the ones after it. The product defines the list
// (Sources/Product/ProductWindowClasses.cpp); the library's weak default is empty.
extern const WindowClassRegistration kProductWindowClasses[];

// The processor check of the start-up: true when the processor has SSE2. Tests replace it to see
// the start-up fail; null puts the real check back.
using ProcessorCheck = bool (*)();
void setProcessorCheck(ProcessorCheck check);

} // namespace tml
