/*
 * Construction registers the recorder as log listener, and each logged line is stored as UTF-8
 * under a mutex that the readers take too. Destruction sets the listener to null and does not put
 * back an earlier one, so recorders should not overlap in lifetime.
 */
#pragma once
// Collects the lines written to the log sink while it exists, from any thread.
#include "Core/CLogListener.h"
#include "Core/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace tml::logtest {

class LogRecorder : public CLogListener {
public:
    LogRecorder() { setLogListener(this); }
    ~LogRecorder() override { setLogListener(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void onLogLine(const CString& line) override {
        const CString bytes = line.toUTF8();
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(bytes.chars8(), size_t(bytes.length()));
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        // Returns a copy made under the lock, so a caller can walk it while other threads still
        // append.
        return m_lines;
    }
    // Whether a line holds part.
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

} // namespace tml::logtest
