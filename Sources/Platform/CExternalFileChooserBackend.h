#pragma once
// The desktop's own chooser program, started with posix_spawnp (no shell) from PATH: zenity first,
// kdialog first when XDG_CURRENT_DESKTOP names KDE, the other as the fall-back. Its standard output
// is read through a pipe without blocking (at most 1 MiB, more fails the chooser); its other
// streams are /dev/null, it gets no other descriptor, an empty signal mask, default signal
// dispositions and a process group of its own. Exit 0: the output's lines are the names; exit 1:
// cancelled; anything else failed. zenity's version is asked once per process (zenity --version,
// on the same path): before 3.91 the chooser is attached to the owner window and confirms
// overwrites when told to; later versions refuse the attachment and confirm overwrites themselves.
#include "Platform/CFileChooserBackend.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tml {

class CExternalFileChooserBackend : public CFileChooserBackend {
public:
    static constexpr size_t kMaxOutput = 1 << 20;

    std::unique_ptr<CFileChooser> start(const CFileChooserOptions& options, std::string& failure) override;
    std::unique_ptr<CFileChooser> askOverwrite(const std::string& path, unsigned long ownerWindow,
                                               std::string& failure) override;

    // The argument lists (the program's name first) for a chooser or a question; version is
    // zenity's as major * 100 + minor.
    static std::vector<std::string> zenityArguments(const CFileChooserOptions& options, int version);
    static std::vector<std::string> kdialogArguments(const CFileChooserOptions& options);
    static std::vector<std::string> zenityQuestion(const std::string& path, unsigned long ownerWindow,
                                                   int version);
    static std::vector<std::string> kdialogQuestion(const std::string& path, unsigned long ownerWindow);
    // "3.44.0" gives 344; -1 for a text that does not start with a version.
    static int parseVersion(const std::string& text);
    // Forgets zenity's version, so that the next chooser asks again (tests).
    static void forgetVersion();
};

} // namespace tml
