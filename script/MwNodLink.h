// A link to a node that does not keep it alive: it reads null once the node is destroyed, or
// released to a count of 0 while linked. Script objects that are not nodes themselves (the
// parameter access, identifier names) and nodes that keep several such links hold these rather
// than plain pointers that could outlive their target.
//
// The link is a dependant of its target (CMwNod's dependant list): setting it costs a search of
// the old target's dependants, so callers set it only when the target changes.
#pragma once

#include "objectmodel/MwNod.h"

// Not registered (reports CMwNod's record), never referenced: it lives inside its owner.
class CMwNodLink final : public CMwNod
{
public:
    CMwNodLink() = default;
    ~CMwNodLink() override { Set(nullptr); }
    CMwNodLink(const CMwNodLink&) = delete;
    CMwNodLink& operator=(const CMwNodLink&) = delete;

    CMwNod* Get() const { return m_Target; }
    void Set(CMwNod* target)
    {
        if (target == m_Target)
            return;
        if (m_Target)
            m_Target->RemoveDependant(this);
        m_Target = target;
        if (m_Target)
            m_Target->AddDependant(this);
    }

    void OnNodDestroyed(CMwNod* nod) override
    {
        if (nod == m_Target)
            m_Target = nullptr;           // the target has taken this link off its list
    }
    void OnNodReleased(CMwNod* nod) override
    {
        if (nod == m_Target)
            m_Target = nullptr;
        CMwNod::OnNodReleased(nod);       // detaches, which lets the target die
    }

private:
    CMwNod* m_Target = nullptr;
};

// The same, typed.
template <class T> class TMwNodLink
{
public:
    T* Get() const { return static_cast<T*>(m_Link.Get()); }
    void Set(T* target) { m_Link.Set(target); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return m_Link.Get() != nullptr; }

private:
    CMwNodLink m_Link;
};
