/*
 * Deletes the application object, if one exists, and clears the shared instance pointer only after
 * its destructor has returned.
 */
#include "Core/CLifeGuard.h"

#include "Core/CApplication.h"
#include "Platform/CFloatingPointGuard.h"

namespace tml {

CLifeGuard::~CLifeGuard() {
    CFloatingPointGuard floatingPoint;
    if (CApplication* application = CApplication::instance()) {
        delete application;
        CApplication::setInstance(nullptr);
    }
}

} // namespace tml
