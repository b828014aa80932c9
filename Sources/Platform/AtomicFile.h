#pragma once
// Replacing a file so that it is never seen half written: the bytes go to a new file in the same
// folder, which is flushed to the disk and then renamed over the old one. Whatever fails on the way,
// the old file stays as it was and the new one is removed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tml::atomicFile {

// 0 on success, else the system's error code of the step that failed.
int replace(const std::string& path, const void* bytes, size_t size);

// Renames whatever is at the path (a file, a folder, a link, a pipe) to path + suffix in the same
// folder, never over something that is there: a taken name gets "-2", "-3" and so on appended. 0 on
// success with keptAs the new path, else the system's error code (the thing stays where it was).
int keepAside(const std::string& path, const std::string& suffix, std::string& keptAs);

// False only when the system reports that nothing is at the path (a missing folder on the way
// included).
bool exists(const std::string& path);

// Simulates a full file system for tests: writes of replace() fail with ENOSPC once this many bytes
// have been written into a file (after writing what fits). Negative: no limit.
void setSpaceLimitForTesting(int64_t bytes);

} // namespace tml::atomicFile
