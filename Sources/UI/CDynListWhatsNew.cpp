#include "UI/CDynListWhatsNew.h"

namespace tml {

void CDynListWhatsNew::getListItems(int32_t, COwnedArray<CString>&) {}

} // namespace tml
