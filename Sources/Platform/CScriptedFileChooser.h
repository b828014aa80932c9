#pragma once
// A file chooser backend for tests: every start is recorded with all its inputs, and each chooser
// ends at its first poll after an answer was queued, with the oldest answer (names, a cancel, a
// failure; a question takes "yes" as names and "no" as a cancel). Without a queued answer it keeps
// running. With available false nothing can be started, as on a system without a chooser program.
// Installed for the process while it exists; the caller's thread only.
#include "Platform/CFileChooserBackend.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tml {

class CScriptedFileChooser : public CFileChooserBackend {
public:
    struct Start {
        bool question = false;
        CFileChooserOptions options; // a question: the owner window only
        std::string questionPath;
    };
    struct Answer {
        CFileChooser::State state = CFileChooser::State::Cancelled;
        std::vector<std::string> names;
        std::string failure;
    };

    CScriptedFileChooser();
    ~CScriptedFileChooser() override;

    std::unique_ptr<CFileChooser> start(const CFileChooserOptions& options, std::string& failure) override;
    std::unique_ptr<CFileChooser> askOverwrite(const std::string& path, unsigned long ownerWindow,
                                               std::string& failure) override;

    void choose(std::vector<std::string> names) {
        answers.push_back({CFileChooser::State::Chosen, std::move(names), {}});
    }
    void cancel() { answers.push_back({CFileChooser::State::Cancelled, {}, {}}); }
    void fail(const std::string& text) { answers.push_back({CFileChooser::State::Failed, {}, text}); }
    void answerYes() { answers.push_back({CFileChooser::State::Chosen, {}, {}}); }
    void answerNo() { cancel(); }

    std::vector<Start> starts;
    std::deque<Answer> answers;
    bool available = true;
    // Choosers made and not ended yet, and those ended by terminate.
    int running = 0;
    int terminated = 0;
};

} // namespace tml
