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
    m_Flags = (m_Flags | kInstalled) & ~kRemovalPending;
}

void CMwCmd::Uninstall()
{
    if (!(m_Flags & kInstalled))
        return;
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
