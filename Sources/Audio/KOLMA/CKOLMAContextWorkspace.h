#pragma once
// The base of the long-lived kernel-library state that every user of one kernel context shares
// (transform set-ups, filter design data), stored in the context under an integer key. The
// context owns its workspaces and deletes them through this base.

namespace tml {
class CKOLMAContext;
}

class CKOLMAContextWorkspace {
public:
    explicit CKOLMAContextWorkspace(tml::CKOLMAContext* context) : m_context(context) {}
    virtual ~CKOLMAContextWorkspace() = default;
    CKOLMAContextWorkspace(const CKOLMAContextWorkspace&) = delete;
    CKOLMAContextWorkspace& operator=(const CKOLMAContextWorkspace&) = delete;

    // The context the workspace belongs to.
    tml::CKOLMAContext* context() const { return m_context; }

private:
    tml::CKOLMAContext* m_context;
};
