#pragma once
// The data set that a skin resource object holds, read from the resource its "file" names: at once,
// or, while the loading thread is in a CDataSet::DeferredLoads scope (the application building the
// shared tree), when the set is first asked for.
#include "Core/CAttrValue.h"
#include "Core/CDataSet.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <atomic>
#include <mutex>

namespace tml {

template <typename T> class CDeferredDataSet {
public:
    CDeferredDataSet() = default;
    ~CDeferredDataSet() { delete m_held.load(std::memory_order_relaxed); }
    CDeferredDataSet(const CDeferredDataSet&) = delete;
    CDeferredDataSet& operator=(const CDeferredDataSet&) = delete;

    // The handler of "file". Nothing happens for a read-only owner (the shared tree once built), a
    // null value or an empty name. While loads are deferred the name is recorded (in place of one
    // recorded before); otherwise a new set is read from the resource and, on success, takes the
    // place of the held one; on failure it is deleted, the held set stays and the error is returned.
    [[nodiscard]] CErrorList* setFile(const CObject& owner, CAttrValue* value) {
        if (owner.isReadOnly() || !value) return nullptr;
        const CString name = value->getString();
        if (name.isEmpty()) return nullptr;
        if (CDataSet::loadsDeferred()) {
            std::lock_guard<std::mutex> guard(CDataSet::deferredLoadLock());
            m_pendingName = name;
            m_pending.store(true, std::memory_order_release);
            return nullptr;
        }
        return read(name);
    }

    // The held set, null until one was read. A recorded resource is read first, by whichever thread
    // asks first while the others wait for it; a failure is logged under the owner's name and keeps
    // the set held before.
    T* get(const CObject& owner) const {
        if (m_pending.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> guard(CDataSet::deferredLoadLock());
            if (m_pending.load(std::memory_order_relaxed)) {
                if (CErrorList* error = read(m_pendingName))
                    CErrorList::logAndDelete(TML_PASS(error, owner.fullName()));
                m_pendingName = CString();
                m_pending.store(false, std::memory_order_release);
            }
        }
        return m_held.load(std::memory_order_acquire);
    }

private:
    CErrorList* read(const CString& name) const {
        T* loaded = new T();
        if (CErrorList* error = loaded->load(name)) {
            delete loaded;
            return error;
        }
        delete m_held.exchange(loaded, std::memory_order_acq_rel);
        return nullptr;
    }

    mutable std::atomic<T*> m_held{nullptr};
    mutable std::atomic<bool> m_pending{false};
    mutable CString m_pendingName;
};

} // namespace tml
