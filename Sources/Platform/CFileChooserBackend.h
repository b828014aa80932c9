#pragma once
// Where file choosers come from. Everything is asked through the current backend: the product's
// starts an external program (CExternalFileChooserBackend), tests install a scripted one
// (CScriptedFileChooser) in its place.
//
// The caller's thread only, like the choosers it starts.
#include "Platform/CFileChooser.h"

#include <memory>
#include <string>

namespace tml {

class CFileChooserBackend {
public:
    virtual ~CFileChooserBackend() = default;
    // A running chooser, or null with the reason in failure when none could be started.
    virtual std::unique_ptr<CFileChooser> start(const CFileChooserOptions& options, std::string& failure) = 0;
    // A yes/no question whether the existing file at path may be replaced.
    virtual std::unique_ptr<CFileChooser> askOverwrite(const std::string& path, unsigned long ownerWindow,
                                                       std::string& failure) = 0;

    // The backend in use: the installed one, else the external programs'.
    static CFileChooserBackend& current();
    // Installs a backend (not owned) for this process; null goes back to the external programs.
    static void install(CFileChooserBackend* backend);
};

} // namespace tml
