// Commands: work that runs again and again (a pump, a per-frame update, a suspended script),
// installed in one of the numbered command buffers of the scheduler core (MwCmdBuffer.h).
//
//     m_UpdateCmd = MwNewFastCall<&CFooEngine::UpdateFrame>(this);
//     m_UpdateCmd->AddRef();
//     m_UpdateCmd->SelectBuffer(kMwCmdBufferSystemFrame);
//     m_UpdateCmd->Install();
//     ...
//     m_UpdateCmd->Uninstall();          // a call whose owner dies first uninstalls itself
//     m_UpdateCmd->Release();
#pragma once

#include "objectmodel/MwNod.h"

class CMwCmdBuffer;

// Frame buffers that engine objects of this system install into (SelectBuffer indexes).
enum : u32
{
    kMwCmdBufferSystemFrame = 1,          // the System engine's per-frame update
    kMwCmdBufferNetPump = 2,              // HTTP client pump, file transfer
    kMwCmdBufferScript = 13,              // the fid layer's walk; scripts' Sleep and Wait
    kMwCmdBufferHttp = 14,                // HTTP client
    kMwCmdBufferTimedFirst = 128,         // SelectBuffer: 128 + j is timed buffer j
};

// A buffer holds one reference to each command it lists; the command keeps only a plain pointer
// to the buffer it selected, as a dependant link: when that buffer dies the pointer and the flags
// are cleared, so a command that outlives its buffer installs and uninstalls nowhere.
class CMwCmd : public CMwNod
{
    MW_DECLARE_CLASS(CMwCmd, CMwNod, kMwClassId_CMwCmd)

    enum : u32
    {
        kInstalled = 0x1,
        kRemovalPending = 0x2,            // uninstalled, still listed until the buffer's next pass
    };

    CMwCmd() = default;
    ~CMwCmd() override;
    CMwCmd(const CMwCmd&) = delete;
    CMwCmd& operator=(const CMwCmd&) = delete;

    virtual void Run();                   // nothing here
    virtual void Install();               // into the selected buffer; nothing when installed or none is selected
    virtual void Uninstall();             // nothing when not installed

    // Below 128 frame buffer index, from 128 timed buffer index - 128, of the global core. An
    // index naming no buffer (33-127, from 146) or no core keeps the previous choice. An installed
    // command moves: uninstalled from the old buffer, installed into the new one.
    void SelectBuffer(u32 index);
    // Another buffer than the core's (a buffer made by id); null forgets the choice.
    void SetBuffer(CMwCmdBuffer* buffer);
    CMwCmdBuffer* GetBuffer() const { return m_Buffer; }
    u32 GetFlags() const { return m_Flags; }
    bool IsInstalled() const { return m_Flags & kInstalled; }

    void OnNodDestroyed(CMwNod* nod) override;
    void OnNodReleased(CMwNod* nod) override;

private:
    friend class CMwCmdBuffer;

    void ForgetBuffer(CMwNod* buffer);

    CMwCmdBuffer* m_Buffer = nullptr;     // not referenced: this command is its dependant
    u32 m_Flags = 0;

protected:
    // Set by a fast call while it has an owner: a pass calls its method without the virtual Run.
    u32 m_IsFastCall = 0;
};

typedef void (*MwFastCallMethod)(CMwNod* owner);

// Calls owner->method() when run. The owner is not referenced: the call is its dependant, so
// when the owner dies (or is released to 0) first, the call forgets it and uninstalls itself,
// and does not install again.
class CMwCmdFastCall final : public CMwCmd
{
    MW_DECLARE_CLASS(CMwCmdFastCall, CMwCmd, kMwClassId_CMwCmdFastCall)

    CMwCmdFastCall(CMwNod* owner, MwFastCallMethod method);
    ~CMwCmdFastCall() override;

    void Run() override
    {
        if (m_Owner)
            m_Method(m_Owner);
    }
    void RunOwned() { m_Method(m_Owner); } // while m_IsFastCall: the owner is there
    void Install() override;              // nothing once the owner is gone
    CMwNod* GetOwner() const { return m_Owner; }

    void OnNodDestroyed(CMwNod* nod) override;
    void OnNodReleased(CMwNod* nod) override;

private:
    void ForgetOwner(CMwNod* owner);

    CMwNod* m_Owner;                      // not referenced: this call is its dependant
    MwFastCallMethod m_Method;
};

template <auto kMethod> void MwFastCallThunk(CMwNod* owner)
{
    (static_cast<typename TMwMethodPointer<decltype(kMethod)>::Class*>(owner)->*kMethod)();
}

// A new fast call (count 0) that runs owner->*kMethod(), kMethod a void T::Method().
template <auto kMethod, class T> CMwCmdFastCall* MwNewFastCall(T* owner)
{
    static_assert(std::is_base_of<typename TMwMethodPointer<decltype(kMethod)>::Class, T>::value,
                  "the method belongs to the owner's class");
    return new CMwCmdFastCall(owner, &MwFastCallThunk<kMethod>);
}
