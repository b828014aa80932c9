/*
 * Answers file choices from a queue instead of running a chooser program. A start or question
 * appends its inputs to starts and returns a Chooser that refers back to the backend; the
 * Chooser's poll takes the front of answers. Choosers alive together share that one queue, so
 * whichever is polled first gets the oldest answer. The backend must outlive its choosers, since
 * they use its queue and counters.
 */
#include "Platform/CScriptedFileChooser.h"

namespace tml {

namespace scriptedchooser {

class Chooser : public CFileChooser {
public:
    explicit Chooser(CScriptedFileChooser& owner) : m_owner(owner) { ++m_owner.running; }
    ~Chooser() override { end(); }

    State poll(std::vector<std::string>& names, std::string& failure) override {
        // An ended chooser takes no further answer from the queue and leaves both outputs
        // untouched.
        if (m_ended) return State::Failed;
        if (m_owner.answers.empty()) return State::Running;
        CScriptedFileChooser::Answer answer = m_owner.answers.front();
        m_owner.answers.pop_front();
        end();
        names = answer.names;
        failure = answer.failure;
        return answer.state;
    }
    void terminate() override {
        if (m_ended) return;
        ++m_owner.terminated;
        end();
    }

private:
    void end() {
        // An answer, terminate and the destructor all come here; the flag keeps running from
        // dropping twice for one chooser.
        if (!m_ended) --m_owner.running;
        m_ended = true;
    }

    CScriptedFileChooser& m_owner;
    bool m_ended = false;
};

} // namespace scriptedchooser

CScriptedFileChooser::CScriptedFileChooser() {
    CFileChooserBackend::install(this);
}

CScriptedFileChooser::~CScriptedFileChooser() {
    CFileChooserBackend::install(nullptr);
}

std::unique_ptr<CFileChooser> CScriptedFileChooser::start(const CFileChooserOptions& options,
                                                          std::string& failure) {
    if (!available) {
        failure = "No file chooser was found (zenity or kdialog).";
        return nullptr;
    }
    Start record;
    record.options = options;
    starts.push_back(record);
    return std::make_unique<scriptedchooser::Chooser>(*this);
}

std::unique_ptr<CFileChooser>
CScriptedFileChooser::askOverwrite(const std::string& path, unsigned long ownerWindow, std::string& failure) {
    if (!available) {
        failure = "No file chooser was found (zenity or kdialog).";
        return nullptr;
    }
    Start record;
    record.question = true;
    record.questionPath = path;
    record.options.ownerWindow = ownerWindow;
    starts.push_back(record);
    return std::make_unique<scriptedchooser::Chooser>(*this);
}

} // namespace tml
