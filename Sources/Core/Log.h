#pragma once
// The log sink: every diagnostic line goes to the installed listener and is appended, followed by
// CR LF, to the log file when a path is set. The plug-in installs neither, so lines are dropped.
#include "Core/CLogListener.h"

namespace tml {

// Lines are formatted into a buffer of this many bytes, terminator included; longer lines are cut.
constexpr int kLogLineBufferSize = 1024;

void writeLog(const CString& line);
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set-up of the sink by a host program or a test; the plug-in itself never calls these.
void setLogListener(CLogListener* listener);
// An empty or null path turns file logging off. The first line written after a path is set
// replaces whatever the file held.
void setLogFilePath(const char* path);
// The current log file path (8-bit), empty when none is set.
const CString& logFilePath();

} // namespace tml
