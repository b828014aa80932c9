#pragma once
// The factory banks that the library carries embedded, read once per process and shared read-only
// by every master registry that names them. A bank is keyed by its resource's bytes (their address
// and count: embedded data never moves), read and inflated on the first request and named "Factory
// ROM"; every request counts a reference and the last release deletes it, so a host that closes
// every instance gets the memory back, and nothing is left for the library's unloading to free. A
// bank read from a file is no embedded resource and never comes here: it stays per instance.
//
// Requests and releases come from any thread (instances are made and closed on several); one lock
// guards the table, and a request waits while another thread reads the bank it asks for. A shared
// bank is never changed after it is read, so its readers need no lock.
#include "Audio/CAudioPresetBank.h"
#include "Core/CResourceMap.h"

namespace tml {

class CFactoryBankCache {
public:
    // The shared bank of an embedded resource, one reference more. When it does not read, null and
    // its error (nothing is kept: the next request reads it again).
    static const CAudioPresetBank* acquire(const CResourceData& resource, CErrorList*& error);
    // Gives a reference back; the last one deletes the bank. A bank that did not come from acquire
    // is left alone.
    static void release(const CAudioPresetBank* bank);
    // The banks held now (tests).
    static int count();
};

} // namespace tml
