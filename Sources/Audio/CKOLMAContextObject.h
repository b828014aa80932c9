#pragma once
// The object that owns a plug-in instance's kernel context (class tag "audio:kolma-context"); the
// plug-in core finds it as "plugin.kolma-context" and hands its context to every process.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Core/CObject.h"

namespace tml {

class CKOLMAContextObject : public CObject {
public:
    CKOLMAContextObject() = default;
    ~CKOLMAContextObject() override;

    // Runs the object's init, then creates the context; fails when it cannot be allocated.
    [[nodiscard]] CErrorList* init() override;
    // Runs the object's detach, then destroys the context.
    void detach() override;

    // The context; null before init and after detach.
    CKOLMAContext* context() const { return m_context; }

private:
    CKOLMAContext* m_context = nullptr;
};

} // namespace tml
