#pragma once
// The desktop's file chooser, run without blocking the caller: start gives a running chooser that
// the caller polls (the file dialog polls on a timer of its hidden window) until the user has
// chosen, cancelled, or the chooser failed. Everything is asked through the current backend: the
// product's starts an external program (CExternalFileChooserBackend), tests install a scripted
// one (CScriptedFileChooser) in its place.
//
// The caller's thread only; a chooser is polled and terminated by the thread that started it.
#include <memory>
#include <string>
#include <vector>

namespace tml {

// One file type: extension without the dot, and its description.
struct CFileChooserFilter {
    std::string extension;
    std::string description;
};

struct CFileChooserOptions {
    // 0 open existing files, 1 save to a name, 2 choose a folder.
    int mode = 0;
    // The folder to start in; empty leaves it to the chooser.
    std::string initialFolder;
    // The name proposed in the open or save chooser.
    std::string fileName;
    // In the order shown; the chooser preselects the first.
    std::vector<CFileChooserFilter> filters;
    bool multiSelect = false;
    // The X11 window the chooser belongs to; 0 for none.
    unsigned long ownerWindow = 0;
};

class CFileChooser {
public:
    enum class State { Running, Chosen, Cancelled, Failed };

    virtual ~CFileChooser() = default;
    // Running until the chooser has ended; then Chosen with the chosen paths in names (a question:
    // Chosen for yes), Cancelled (a question: no), or Failed with a text in failure.
    virtual State poll(std::vector<std::string>& names, std::string& failure) = 0;
    // Ends a chooser that still runs; nothing once it has ended.
    virtual void terminate() = 0;
};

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

// The desktop's own chooser program, started with posix_spawnp (no shell) from PATH: zenity first,
// kdialog first when XDG_CURRENT_DESKTOP names KDE, the other as the fall-back. Its standard output
// is read through a pipe without blocking (at most 1 MiB, more fails the chooser); its other
// streams are /dev/null, it gets no other descriptor, an empty signal mask, default signal
// dispositions and a process group of its own. Exit 0: the output's lines are the names; exit 1:
// cancelled; anything else failed. zenity's version is asked once per process (zenity --version,
// on the same path): before 3.91 the chooser is attached to the owner window and confirms
// overwrites when told to; later versions refuse the attachment and confirm overwrites themselves.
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
