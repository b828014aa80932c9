/*
 * Keeps one process-wide pointer to the installed backend and falls back, while it is null, to a
 * static one that is built on the first call of current().
 */
#include "Platform/CFileChooserBackend.h"

#include "Platform/CExternalFileChooserBackend.h"

#include <atomic>

namespace tml {

namespace {

std::atomic<CFileChooserBackend*> g_installedFileChooserBackend{nullptr};

} // namespace

CFileChooserBackend& CFileChooserBackend::current() {
    static CExternalFileChooserBackend external;
    CFileChooserBackend* installed = g_installedFileChooserBackend.load();
    return installed ? *installed : external;
}

void CFileChooserBackend::install(CFileChooserBackend* backend) {
    g_installedFileChooserBackend.store(backend);
}

} // namespace tml
