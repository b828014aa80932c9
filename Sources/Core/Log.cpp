/*
 * Formats diagnostic lines and passes them first to the listener, then to the log file. One
 * process-wide sink, made at first use, holds both settings. The file is opened and closed for
 * each line, so no handle stays open between calls.
 */
#include "Core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tml {

namespace {

struct LogSink {
    std::mutex lock; // guards the path and the fresh-file flag, and serialises file appends
    CLogListener* listener = nullptr;
    CString path;
    bool freshFile = true;
};

LogSink& sink() {
    static LogSink s;
    return s;
}

} // namespace

void setLogListener(CLogListener* listener) {
    std::lock_guard<std::mutex> guard(sink().lock);
    sink().listener = listener;
}

void setLogFilePath(const char* path) {
    std::lock_guard<std::mutex> guard(sink().lock);
    sink().path.assign(path);
    sink().freshFile = true;
}

const CString& logFilePath() {
    return sink().path;
}

void writeLog(const CString& line) {
    LogSink& s = sink();
    CLogListener* listener;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        listener = s.listener;
    }
    // Called with the lock released: the mutex is not recursive, so a listener that logs or
    // changes the sink would otherwise deadlock.
    if (listener) listener->onLogLine(line);

    std::lock_guard<std::mutex> guard(s.lock);
    if (s.path.isEmpty()) return;
    if (s.freshFile) {
        // Append mode would keep old content, so the file is removed once per path set.
        std::remove(s.path.chars8());
        s.freshFile = false;
    }
    FILE* f = std::fopen(s.path.chars8(), "ab");
    if (!f) return;
    if (line.isWide()) {
        // Only the low byte of each 16-bit unit is written: 0x0142 becomes 0x42.
        for (int i = 0; i < line.length(); ++i) std::fputc(int(line.unitAt(i) & 0xFF), f);
    } else {
        std::fwrite(line.chars8(), 1, size_t(line.length()), f);
    }
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
}

void logLine(const char* format, ...) {
    // Each call formats into its own buffer, so threads never share one.
    char buffer[kLogLineBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    writeLog(CString(buffer));
}

} // namespace tml
