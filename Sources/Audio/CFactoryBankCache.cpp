/*
 * Keeps one loaded preset bank per embedded resource in a process-wide table, with a reference
 * count beside each bank. A request searches the table by resource and either raises the count of
 * the match or loads a new bank; a release searches by bank pointer and lowers the count. Each
 * successful acquire needs one release of its own.
 */
#include "Audio/CFactoryBankCache.h"

#include "Core/CArray.h"
#include "Core/CMemoryReader.h"
#include "Platform/CCriticalSection.h"

namespace tml {

namespace {

struct CachedFactoryBank {
    const uint8_t* data;
    int32_t size;
    CAudioPresetBank* bank;
    int32_t references;
};

struct FactoryBankTable {
    CCriticalSection lock;
    CArray<CachedFactoryBank> banks;
};

// Made on first use, after the pool the table's array takes its storage from, so the library's
// unloading destroys it before that pool; every instance has released its bank by then.
FactoryBankTable& factoryBankTable() {
    static FactoryBankTable table;
    return table;
}

} // namespace

const CAudioPresetBank* CFactoryBankCache::acquire(const CResourceData& resource, CErrorList*& error) {
    error = nullptr;
    FactoryBankTable& table = factoryBankTable();
    CCriticalSectionLock guard(table.lock);
    for (CachedFactoryBank& cached : table.banks) {
        if (cached.data != resource.data || cached.size != resource.size) continue;
        ++cached.references;
        return cached.bank;
    }
    // The lock stays held while the bank loads, so two threads asking for the same resource cannot
    // both miss and add two entries.
    auto* bank = new CAudioPresetBank();
    CMemoryReader reader(resource.data, resource.size);
    if (CErrorList* failed = bank->loadBlock(reader)) {
        delete bank;
        error = failed;
        return nullptr;
    }
    bank->name = "Factory ROM";
    table.banks.add(CachedFactoryBank{resource.data, resource.size, bank, 1});
    return bank;
}

void CFactoryBankCache::release(const CAudioPresetBank* bank) {
    if (!bank) return;
    FactoryBankTable& table = factoryBankTable();
    CAudioPresetBank* gone = nullptr;
    {
        CCriticalSectionLock guard(table.lock);
        for (int i = 0; i < table.banks.count(); ++i) {
            CachedFactoryBank& cached = table.banks[i];
            if (cached.bank != bank) continue;
            if (--cached.references == 0) {
                gone = cached.bank;
                table.banks.removeAt(i);
            }
            break;
        }
    }
    // Deleted after the inner block has let go of the lock. The entry has already left the table,
    // so no acquire can return this bank, and other threads need not wait for its destructor.
    delete gone;
}

int CFactoryBankCache::count() {
    FactoryBankTable& table = factoryBankTable();
    CCriticalSectionLock guard(table.lock);
    return table.banks.count();
}

} // namespace tml
