// The lists of a program that links none of the product's lists (Sources/Product): no class-tag
// table, no process-wide object, no window class. The product's lists (strong definitions of the
// same names) take their places at link time. The defaults stand in a file of their own: a
// compiler may fold a weak constant into the code of the file that defines it.
#include "Core/Application.h"
#include "Core/CClassTagTable.h"
#include "Core/ProcessObjects.h"

namespace tml {

__attribute__((weak)) extern const CClassTagTable::RowsFunction kProductClassTagTables[] = {nullptr};
__attribute__((weak)) extern const ProcessObject kProductProcessObjects[] = {{nullptr, nullptr, nullptr}};
__attribute__((weak)) extern const WindowClassRegistration kProductWindowClasses[] = {nullptr};

} // namespace tml
