#pragma once
// The log sink. Each diagnostic line goes to the listener, if one is installed, and to the end of
// the log file, if a path is set. Lines in the file end in CR LF on purpose: the error texts shown
// to the user (CErrorList::takeText) end their lines the same way, and the probe's checks in
// orlan-host read the file as such. Only test programs and the probe build set up a listener or a
// file; the plug-in sets up neither, so its lines are formatted and then dropped.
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
