/*
 * Implements the script instructions and expressions that assert, execute, duplicate and load
 * objects. Assert and Exec only archive their children here, while DuplicateNod and LoadNod
 * compute an object in Run and pass it to TakeResult. Their shared base puts that object in the
 * frame of the main block's current invocation, or keeps the reference itself when there is none.
 * Each Run must therefore begin with DropResult, which frees what an earlier run outside an
 * invocation left behind.
 */
#include "system/SystemCmd.h"

#include "script/MwCmdBlockMain.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemFidFactory.h"

MW_DEFINE_CLASS(CSystemCmdAssert, kMwFactory, nullptr);
MW_DEFINE_CLASS(CSystemCmdExec, kMwFactory, nullptr);
MW_DEFINE_CLASS(CSystemCmdDuplicateNod, kMwFactory, nullptr);
MW_DEFINE_CLASS(CSystemCmdLoadNod, kMwFactory, nullptr);

// Exec cannot use its class id alone as its chunk id, as the other three commands do, because it
// has two layouts. Only the second is written.
constexpr u32 kChunkId_CSystemCmdExec_Old = 0x0B010000;
constexpr u32 kChunkId_CSystemCmdExec = 0x0B010001;

MW_DEFINE_CHUNKS(CSystemCmdAssert, {kSystemClassId_CSystemCmdAssert, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CSystemCmdExec, {kChunkId_CSystemCmdExec_Old, kMwChunkReadOnly},
                 {kChunkId_CSystemCmdExec, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CSystemCmdDuplicateNod, {kSystemClassId_CSystemCmdDuplicateNod, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CSystemCmdLoadNod, {kSystemClassId_CSystemCmdLoadNod, kMwChunkReadWrite})

/*
================
CSystemCmdInstPair, CSystemCmdAssert, CSystemCmdExec
================
*/

void CSystemCmdAssert::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kSystemClassId_CSystemCmdAssert)
        MwArchiveChildren(archive, m_First, m_Second);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}

void CSystemCmdExec::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kChunkId_CSystemCmdExec_Old)
    {
        // The child comes before the flag in both layouts; the order of the calls is the order in
        // the file.
        MwArchiveChildren(archive, m_First);
        MwReleaseChildren(m_Second); // the older layout has no second child
        archive.ArchiveBools(&m_Flag);
    }
    else if (chunkId == kChunkId_CSystemCmdExec)
    {
        MwArchiveChildren(archive, m_First, m_Second);
        archive.ArchiveBools(&m_Flag);
    }
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}

/*
================
Results held by the invocation
================
*/

CSystemCmdExpNodResult::~CSystemCmdExpNodResult()
{
    DropResult();
}

void CSystemCmdExpNodResult::DropResult()
{
    // The member is cleared before Release, so code that runs during the release never finds a
    // pointer to an object being destroyed. m_Value is not touched, and each Run clears it right
    // after this call.
    if (CMwNod* held = m_Held)
    {
        m_Held = nullptr;
        held->Release();
    }
}

void CSystemCmdExpNodResult::TakeResult(CMwNod* nod)
{
    // m_Value is a plain pointer without a reference of its own; the frame or m_Held keeps the
    // object alive behind it.
    m_Value = nod;
    if (!nod)
        return;
    CMwCmdScript* root = GetRootScript();
    // The root script is cast only after the kind check; a missing root or one of another kind
    // counts as having no invocation.
    CMwCmdBlockMain* main =
        root && root->IsKindOf(kMwClassId_CMwCmdBlockMain) ? static_cast<CMwCmdBlockMain*>(root) : nullptr;
    if (main && main->GetCurrentInvocation())
    {
        // The frame takes hold first and the handed-over reference is released second. In the
        // reverse order, a new object with a single reference would be destroyed before the frame
        // had it.
        main->HoldNodInFrame(nod);
        nod->Release();
        return;
    }
    // This overwrites m_Held without releasing it, which is right only because Run has called
    // DropResult before.
    m_Held = nod; // no invocation to hold it: kept until the next run
}

/*
================
CSystemCmdDuplicateNod
================
*/

void CSystemCmdDuplicateNod::Run()
{
    DropResult();
    // The old value may point to the object just released, so it is cleared before the child runs.
    m_Value = nullptr;
    if (m_Child)
    {
        RunChild(m_Child);
        m_Value = m_Child->m_Value;
    }
    if (!m_Value)
    {
        MwScriptLog("Script Warning : Trying to duplicate a null nod.");
        return;
    }
    // The pointer goes in as the source and comes back as the copy, so m_Value still names the
    // source during the call.
    CMwNod* copy = m_Value;
    if (!CSystemArchiveKvn::DuplicateNod(&copy, false) || !copy)
    {
        // Without this, a failed copy would hand the script the source object as if it were the
        // duplicate.
        m_Value = nullptr;
        MwScriptLog("Script Warning : Unable to duplicate nod.");
        return;
    }
    TakeResult(copy);
}

void CSystemCmdDuplicateNod::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kSystemClassId_CSystemCmdDuplicateNod)
        MwArchiveChildren(archive, m_Child);
    else
        CMwCmdExpClass::ArchiveChunk(archive, chunkId);
}

/*
================
CSystemCmdLoadNod
================
*/

bool CSystemCmdLoadNod::IsBelowRoot(const CClassicStringView& name)
{
    // Splits the name at both kinds of slash and checks each component. "Data\Car" gives "Data"
    // and "Car" and passes; "Data\..\Car" fails at its second component.
    const u32 length = name.m_Length;
    if (!length || name.m_Text[0] == '\\' || name.m_Text[0] == '/')
        return false;
    u32 start = 0;
    // The loop runs one step past the end, where a made-up separator closes the last component
    // without reading beyond the text. A trailing slash thus leaves an empty component: "Data\"
    // fails at i = 5 with n = 0.
    for (u32 i = 0; i <= length; ++i)
    {
        const char c = i < length ? name.m_Text[i] : '\\';
        if (c == ':' || c == 0)
            return false; // a drive, or a name the file system would cut short
        if (c != '\\' && c != '/')
            continue;
        const u32 n = i - start;
        const char* part = name.m_Text + start;
        if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}

void CSystemCmdLoadNod::Run()
{
    DropResult();
    m_Value = nullptr;
    CSystemFidFactory* factory = CSystemFidFactory::GetCurrent();
    CSystemFids* root = factory ? factory->GetRootFolder() : nullptr;
    CMwNod* loaded = nullptr;
    // With no factory, no root folder or a refused name, loaded stays null and the run ends in the
    // same warning as a failed load.
    if (root && IsBelowRoot(m_FileName.GetView()))
    {
        CClassicStringInt path;
        path.AssignNarrow(m_FileName.GetView());
        CSystemArchiveKvn archive;
        // The outcome is judged by the loaded pointer, not by the call's return value.
        archive.LoadNodFromFile(path, &loaded, root, kKvnLoadFull, true);
    }
    if (!loaded)
    {
        CClassicString line("Script Warning : Unable to load nod \"");
        line << m_FileName << "\"";
        MwScriptLog(line.GetView());
        return;
    }
    TakeResult(loaded);
}

void CSystemCmdLoadNod::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kSystemClassId_CSystemCmdLoadNod)
        archive.ArchiveStrings(&m_FileName);
    else
        CMwCmdExpClass::ArchiveChunk(archive, chunkId);
}
