// Reads the input as a Kvn memory image of a script and, when a script node loads, binds it,
// gives it a "this" node and runs it twice. Archived back references may try to make the tree a
// graph (a node among its own children, a child used twice); the load refuses those, so every
// walk stays linear in the number of nodes and a slow input is a finding (libFuzzer's timeout).
// Anything may fail the load; nothing may crash, hang, leak or allocate without bound.
#include "system/SystemArchiveKvn.h"

#include "objectmodel/MwNodId.h"
#include "script/MwCmdScript.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "system/SystemFidFactory.h"
#include "system/SystemKvnServices.h"
#include "utilities/ClassicLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CreateNodIdTable();
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    LinkClassRegistry();
    CClassicLog::Get().m_Disabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CSystemFidFactory factory(CClassicStringIntView(u"\\nonexistent-brask-fuzz\\GameData\\Dummy"),
                              CClassicStringIntView(u"\\nonexistent-brask-fuzz\\Resource\\Media"));
    CSystemKvnServices services(factory);
    CClassicMemoryBuffer image;
    image.Write(data, u32(size));
    CMwNod* read = nullptr;
    {
        CSystemArchiveKvn archive;
        archive.LoadNodFromMemory(&image, &read);
    }
    services.RemoveMemoryFid(&image);
    if (read && read->IsKindOf(kMwClassId_CMwCmdScript))
    {
        CMwCmdScript* root = static_cast<CMwCmdScript*>(read);
        CMwNod self;
        CMwCmdScript::BindChild(root, nullptr);
        CMwCmdScript::SetThisChild(root, &self);
        CMwCmdScript::RunChild(root);
        CMwCmdScript::RunChild(root);
        CMwCmdScript::SetThisChild(root, nullptr);
    }
    if (read)
        read->Release();
    CClassicLog::ClearPrimaryText();
    return 0;
}
