#pragma once
// A running file chooser of the desktop, which never blocks its caller: a backend
// (CFileChooserBackend) starts it, and the caller polls it (the file dialog polls on a timer of its
// hidden window) until the user has chosen, cancelled, or the chooser failed. The options and
// filters it is started with are the records below.
//
// The caller's thread only; a chooser is polled and terminated by the thread that started it.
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

} // namespace tml
