// The reference types of the framework's classes that exist in this library. Instantiating them
// here compiles every operation of each against its class; holders instantiate the same template
// where they use it.
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "Core/CTimer.h"

namespace tml {

template class CTarget<CObject*>;
// Bound and listened to ("tick") only; never resolved by its holders.
template class CTarget<CTimer*>;
template class CTarget<CSharedAttribute*>;

} // namespace tml
