#include "Core/CResourceTable.h"

// The table of a program that links none of its own: the end row alone. A generated table
// (a strong definition of the same symbol) takes its place at link time.
extern "C" __attribute__((weak)) const tml::CResourceTableEntry tml_resource_table[] = {{nullptr, ""}};
