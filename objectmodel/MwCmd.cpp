/*
 * Keeps a command's selected buffer, its flags and the buffer's list in step. Install and
 * Uninstall set the flags and call AddCmd or RemoveCmd; the destruction or release of a buffer or
 * owner arrives through OnNodDestroyed and OnNodReleased, which clear the plain pointers before
 * the base class handles the event.
 */
#include "objectmodel/MwCmd.h"

#include "objectmodel/MwCmdBuffer.h"

MW_DEFINE_CLASS(CMwCmd, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdFastCall, kMwNoFactory, nullptr);

CMwCmd::~CMwCmd()
{
    if (m_Buffer)
        m_Buffer->TryRemoveDependant(this);
}

void CMwCmd::Run()
{
}

void CMwCmd::Install()
{
    if ((m_Flags & kInstalled) || !m_Buffer)
        return;
    m_Buffer->AddCmd(this);
    // A command reinstalled before the next pass is still listed, so AddCmd does nothing; clearing
    // kRemovalPending is what keeps it there.
    m_Flags = (m_Flags | kInstalled) & ~kRemovalPending;
}

void CMwCmd::Uninstall()
{
    if (!(m_Flags & kInstalled))
        return;
    // When the buffer defers the removal, this flag is what DropRemoved looks for.
    m_Flags = (m_Flags & ~kInstalled) | kRemovalPending;
    m_Buffer->RemoveCmd(this, false);
}

void CMwCmd::SelectBuffer(u32 index)
{
    const CMwCmdBufferCore* core = CMwCmdBufferCore::Get();
    if (CMwCmdBuffer* buffer = core ? core->GetBuffer(index) : nullptr)
        SetBuffer(buffer);
}

void CMwCmd::SetBuffer(CMwCmdBuffer* buffer)
{
    if (buffer == m_Buffer)
        return;
    const bool installed = m_Flags & kInstalled;
    // Must come before m_Buffer changes, as Uninstall reaches the old buffer through it.
    if (installed)
        Uninstall();
    if (m_Buffer)
        m_Buffer->TryRemoveDependant(this);
    m_Buffer = buffer;
    if (m_Buffer)
        m_Buffer->AddDependant(this);
    if (installed)
        Install();
}

void CMwCmd::ForgetBuffer(CMwNod* buffer)
{
    if (buffer != m_Buffer)
        return;
    m_Buffer = nullptr;
    // With no flags left, a later Uninstall returns before touching the null buffer.
    m_Flags = 0;
}

void CMwCmd::OnNodDestroyed(CMwNod* nod)
{
    ForgetBuffer(nod);
    CMwNod::OnNodDestroyed(nod);
}

void CMwCmd::OnNodReleased(CMwNod* nod)
{
    ForgetBuffer(nod);
    CMwNod::OnNodReleased(nod); // detaches, which may let the buffer die
}

/*
================
CMwCmdFastCall
================
*/

CMwCmdFastCall::CMwCmdFastCall(CMwNod* owner, MwFastCallMethod method) : m_Owner(owner), m_Method(method)
{
    if (m_Owner)
        m_Owner->AddDependant(this);
    m_IsFastCall = m_Owner && m_Method;
}

CMwCmdFastCall::~CMwCmdFastCall()
{
    if (m_Owner)
        m_Owner->TryRemoveDependant(this);
}

void CMwCmdFastCall::Install()
{
    if (m_Owner)
        CMwCmd::Install();
}

void CMwCmdFastCall::ForgetOwner(CMwNod* owner)
{
    if (owner != m_Owner)
        return;
    m_Owner = nullptr;
    // From here a pass falls back to Run, which checks the owner.
    m_IsFastCall = 0;
    Uninstall(); // a pass under way blanks it, the next one drops it
}

void CMwCmdFastCall::OnNodDestroyed(CMwNod* nod)
{
    ForgetOwner(nod);
    CMwCmd::OnNodDestroyed(nod);
}

void CMwCmdFastCall::OnNodReleased(CMwNod* nod)
{
    ForgetOwner(nod);
    CMwCmd::OnNodReleased(nod); // detaches, which lets the owner die
}
