#pragma once
// Work done in a child process of its own, its result handed back through a pipe. orlan-host's
// checks make each effect in a fresh child of a process that has loaded the library, so that every
// effect starts from the same process-wide state, and a crash shows as a failed check.
#include "HostAudio.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orlanhost {

struct ChildResult {
    std::string error; // empty when the work succeeded
    std::vector<double> values;
    std::vector<uint8_t> bytes;
    Audio audio;
};

// Runs work in a forked child and answers what it filled in. When the child dies, exits with
// another code or its result does not arrive whole, the answer's error says so.
ChildResult runInChild(const std::function<void(ChildResult&)>& work);

// The result as bytes and back; false when the bytes are not a whole result.
std::string serializeResult(const ChildResult& result);
bool deserializeResult(const std::string& bytes, ChildResult& result);

} // namespace orlanhost
