/*
 * Runs a list of script instructions and gives each entry into it private variable values, so that
 * one script can be suspended, resumed or called recursively. Run pushes a frame copied from frame
 * 0, steps through m_Cmds, and then either saves the frame (suspended) or pops it (ended or
 * stopped). Instructions work on the active variables; pushing, saving and loading copy values
 * between these and the frames. Return, Sleep and Wait set a flag on a block and climb to its
 * parent, while ResumeFrame goes down the same path to prepare a suspended invocation for its next
 * Run. ResetVariables must have built the active variables before names are looked up, which Bind
 * sees to.
 */
#include "script/MwCmdBlock.h"

#include "script/MwCmdBlockMain.h"

#include "objectmodel/MwMemberPath.h"

namespace
{

CMwMemberInfo s_Cmds = MwArray<kMwTypeClass>(MW_FIELD(CMwCmdBlock, m_Cmds), kMwMemberId_CMwCmdBlock_Cmds, "Cmds", "Cmds",
                                             kMwAccessRead, "Cmd", kMwAccessRead);
CMwMemberInfo s_IsSleeping = MwBool(MwComputed("m_IsSleeping"), kMwMemberId_CMwCmdBlock_IsSleeping, "IsSleeping",
                                    "Is Sleeping", kMwAccessComputed | kMwAccessVirtualSet);
CMwMemberInfo* const s_BlockMembers[] = {&s_Cmds, &s_IsSleeping};

// The count drops before each Release, and the list ends up empty but usable, so reading can fill
// it again.
void ReleaseVariables(CFastBuffer<CBlockVariable*>& list)
{
    while (list.m_Count)
        list.m_Items[--list.m_Count]->Release();
}

// The one reference taken here belongs to the list; callers get a borrowed pointer.
CBlockVariable* NewVariable(CFastBuffer<CBlockVariable*>& list)
{
    CBlockVariable* variable = new CBlockVariable;
    variable->AddRef();
    list.Add(variable);
    return variable;
}

CBlockVariable* NewVariable(CFastBuffer<CBlockVariable*>& list, const char* name, u32 type, u32 persistent, u32 extra)
{
    CBlockVariable* variable = NewVariable(list);
    variable->m_Name = name;
    variable->m_Type = type;
    variable->m_Persistent = persistent;
    variable->m_Extra = extra;
    return variable;
}

// A list of variables in the inline form: u32 count, then each variable.
void ArchiveVariables(CClassicArchive& archive, CFastBuffer<CBlockVariable*>& list)
{
    u32 count = list.m_Count;
    MwArchiveCount(archive, count, "block variables");
    if (archive.m_IsWriting)
    {
        for (u32 i = 0; i < count; ++i)
            list.m_Items[i]->ArchiveInline(archive);
        return;
    }
    // Reading replaces the old contents rather than adding to them. Each new variable is in the
    // list before its own data is read, so the list owns it from the start.
    ReleaseVariables(list);
    for (u32 i = 0; i < count; ++i)
        NewVariable(list)->ArchiveInline(archive);
}

} // namespace

MW_DEFINE_CLASS(CMwCmdBlock, kMwFactory, s_BlockMembers);
MW_DEFINE_CLASS(CMwCmdBlockCast, kMwFactory, nullptr);

// Older chunks are only read; a block is written through the last one alone.
MW_DEFINE_CHUNKS(CMwCmdBlock,
                 {kMwChunkId_CMwCmdBlock_Old0, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlock_Old1, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlock_Old2, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlock_Body, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlock, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdBlockCast, {kMwChunkId_CMwCmdBlockCast, kMwChunkReadWrite})

/*
================
CMwCmdBlockFrame
================
*/

CMwCmdBlockFrame::~CMwCmdBlockFrame()
{
    ReleaseVariables(m_Values);
}

void CMwCmdBlockFrame::SetValueCount(u32 n)
{
    // Both loops work at the end of the list, so the first min(old, n) variables stay the same
    // objects with their values.
    while (m_Values.m_Count > n)
        m_Values.m_Items[--m_Values.m_Count]->Release();
    while (m_Values.m_Count < n)
        NewVariable(m_Values);
}

/*
================
CMwCmdBlock: life, running, binding
================
*/

CMwCmdBlock::CMwCmdBlock()
{
    // Frame 0 exists from construction and no pop removes it, so m_FrameCount is at least 1 and
    // TopFrame can index m_FrameCount - 1.
    m_Frames.Add(new CMwCmdBlockFrame);
    m_FrameCount = 1;
}

CMwCmdBlock::~CMwCmdBlock()
{
    MwReleaseList(m_Cmds);
    ReleaseVariables(m_Active);
    ReleaseVariables(m_Declared);
    // Goes by m_Frames.m_Count, not m_FrameCount: the frames kept for reuse past the count in use
    // are owned too.
    for (u32 i = 0; i < m_Frames.m_Count; ++i)
        delete m_Frames.m_Items[i];
}

void CMwCmdBlock::Run()
{
    const bool ownFrame = m_BlockFlags & kOwnFrame;
    // A suspended block must not push: its frame is still there and m_Position points at the
    // instruction to continue. Only a fresh entry into a block with its own frame gets a new one.
    if ((m_BlockFlags & kSuspended) || !ownFrame)
        m_BlockFlags &= ~kSuspended;      // resuming, or the owner manages the frames
    else if (m_PlainFrames)
        CMwCmdBlock::PushFrame();
    else
        PushFrame();

    m_BlockFlags &= ~kStop;
    while (m_Position < m_Cmds.m_Count)
    {
        RunChild(m_Cmds.m_Items[m_Position]);
        // Tested before the position advances. If the second of three instructions suspends,
        // m_Position stays 1 and the next Run runs that instruction again, not the third.
        if (m_BlockFlags & (kSuspended | kStop))
            break;
        // The frame's copy is kept in step because a block without kOwnFrame does not call
        // SaveFrame when it suspends.
        TopFrame().m_Position = ++m_Position;
    }

    if (m_BlockFlags & kSuspended)
    {
        if (ownFrame)
            SaveFrame();                  // the position stays on the instruction that suspended
        return;
    }
    // Must come before PopFrame, which loads the position of the frame below. For a block without
    // its own frame, this zero is what makes the next Run start at the beginning.
    m_Position = 0;
    if (ownFrame)
        PopFrame();
}

void CMwCmdBlock::Bind(CMwCmdScript* parent)
{
    // Comes first because binding the instructions may look up names in this block, and the active
    // variables must exist by then.
    ResetVariables();
    CMwCmdScript::Bind(parent);
    for (u32 i = 0; i < m_Cmds.m_Count; ++i)
        BindChild(m_Cmds.m_Items[i], this);
}

void CMwCmdBlock::SetThis(CMwNod* nod)
{
    for (u32 i = 0; i < m_Cmds.m_Count; ++i)
        SetThisChild(m_Cmds.m_Items[i], nod);
}

CMwNod* CMwCmdBlock::GetThis()
{
    return m_ParentScript ? m_ParentScript->GetThis() : nullptr;
}

CMwCmdBlock* CMwCmdBlock::AsBlock()
{
    return this;
}

u32 CMwCmdBlock::GetThisClassId()
{
    CMwCmdBlock* parent = GetParentBlock();
    return parent ? parent->GetThisClassId() : 0;
}

void CMwCmdBlock::NoteSuspension()
{
    // Blocks of the main body's path are entered afresh by the next invocation; a call suspended
    // inside a procedure keeps its flags, since it continues when it is run again.
    CMwCmdScript* node = this;
    // A procedure anywhere from this block up to just below the root ends the walk without a note.
    // The step limit ends it even if the parent chain loops.
    for (u32 steps = 0; node->GetParentScript() && steps < kMaxParentSteps; ++steps)
    {
        if (node->IsKindOf(kMwClassId_CMwCmdBlockProcedure))
            return;
        node = node->GetParentScript();
    }
    if (node != this && node->IsKindOf(kMwClassId_CMwCmdBlockMain))
        static_cast<CMwCmdBlockMain*>(node)->NoteSuspended(this);
}

CMwCmdBlock* CMwCmdBlock::LeaveTurn(u32 flag)
{
    // The flag is what makes this block's Run leave its list once the current instruction returns,
    // so it is set at every level the call passes through.
    m_BlockFlags |= flag;
    if (flag & kSuspended)
        NoteSuspension();
    if (CMwCmdInst* loop = m_OwningLoop.Get())
        loop->Break(nullptr);
    return GetParentBlock();
}

void CMwCmdBlock::Return(CMwCmdExp* exp)
{
    if (CMwCmdBlock* parent = LeaveTurn(kStop))
        parent->Return(exp);
}

void CMwCmdBlock::Sleep(u32 ms)
{
    // The duration is only handed upward; nothing is timed at this level. Wait treats its
    // condition the same way.
    if (CMwCmdBlock* parent = LeaveTurn(kSuspended))
        parent->Sleep(ms);
}

void CMwCmdBlock::Wait(CMwCmdExpBool* condition)
{
    if (CMwCmdBlock* parent = LeaveTurn(kSuspended))
        parent->Wait(condition);
}

void CMwCmdBlock::ResumeFrame(u32 n)
{
    CMwCmdBlock* block = this;
    // Invocation n lives in frame n + 1 because frame 0 is the template: invocation 0 uses frame
    // 1. If there is no such frame, no flag is touched.
    if (!block->RestoreFrame(n + 1, false))
        return;
    // Bounded: a block may list itself when an archive says so.
    for (u32 steps = 0; steps < kMaxNesting; ++steps)
    {
        // Makes the next Run continue from the restored position instead of pushing a new frame.
        block->m_BlockFlags |= kSuspended;
        if (block->m_Position >= block->m_Cmds.m_Count)
            return;
        CMwCmdScript* cmd = block->m_Cmds.m_Items[block->m_Position];
        if (!cmd)
            return;
        if (CMwCmdBlock* inner = cmd->AsBlock())
        {
            // The inner block needs its own frame for the same invocation. Without one the walk
            // ends here, with the outer blocks already marked as suspended.
            if (!inner->RestoreFrame(n + 1, false))
                return;
            block = inner;
            continue;
        }
        if (cmd->IsKindOf(kMwClassId_CMwCmdInst))
            static_cast<CMwCmdInst*>(cmd)->ResumeFrame(n);
        return;
    }
}

/*
================
Frames
================
*/

u32 CMwCmdBlock::FrameSlots() const
{
    // Gives 0 rather than a wrapped unsigned value when variables were declared but ResetVariables
    // has not run yet: with 2 declared and 0 active, the subtraction would give 4294967294.
    return m_Active.m_Count > m_Declared.m_Count ? m_Active.m_Count - m_Declared.m_Count : 0;
}

// Only the values after the declared ones are saved, as declared variables are shared by all
// entries. When frame 0 is the top, the template itself is overwritten, so the values active at
// that moment become the initial ones.
void CMwCmdBlock::SaveFrame()
{
    CMwCmdBlockFrame& top = TopFrame();
    const u32 slots = FrameSlots();
    const u32 count = top.m_Values.m_Count < slots ? top.m_Values.m_Count : slots;
    CBlockVariable* const* values = top.m_Values.m_Items;
    CBlockVariable* const* active = m_Active.m_Items + m_Declared.m_Count;
    for (u32 k = 0; k < count; ++k)
        values[k]->AssignValue(*active[k]);
    top.m_Position = m_Position;
}

void CMwCmdBlock::LoadFrame(const CMwCmdBlockFrame& frame, bool names)
{
    const u32 slots = FrameSlots();
    const u32 count = frame.m_Values.m_Count < slots ? frame.m_Values.m_Count : slots;
    CBlockVariable* const* values = frame.m_Values.m_Items;
    CBlockVariable* const* active = m_Active.m_Items + m_Declared.m_Count;
    // Values are copied into the existing variables, never swapped for other objects, because
    // bound instructions hold pointers to them.
    for (u32 k = 0; k < count; ++k)
        if (names)
            active[k]->Assign(*values[k]);
        else
            active[k]->AssignValue(*values[k]);
    m_Position = frame.m_Position;
}

namespace
{

// PushFrame's values when every value involved is a number of the same type: SaveFrame (into
// frame 0 itself when it is the top), the initial values into the new frame and into the
// variables (LoadFrame), each value's steps touching only it. False, nothing copied, otherwise.
bool PushNumbers(CBlockVariable* const* saved, CBlockVariable* const* values, CBlockVariable* const* initials,
                 CBlockVariable* const* active, u32 count)
{
    // Every slot is checked before the first copy, so a refusal leaves everything unchanged and
    // PushValues can do the whole job.
    for (u32 k = 0; k < count; ++k)
        if (!saved[k]->TakesNumberOf(*active[k]) || !values[k]->TakesNumberOf(*initials[k]) ||
            !active[k]->TakesNumberOf(*initials[k]))
            return false;
    // The order matters. With 7 active and 5 in the template, a push over frame 1 saves 7 there
    // and puts 5 in the new frame and the variable. When frame 0 is the top, saved and initials
    // are the same variables, so 7 is stored first and then copied to both.
    for (u32 k = 0; k < count; ++k)
    {
        saved[k]->CopyNumber(*active[k]);
        values[k]->CopyNumber(*initials[k]);
        active[k]->CopyNumber(*initials[k]);
    }
    return true;
}

} // namespace

void CMwCmdBlock::PushFrame()
{
    // The common case without a call: a kept frame reused, frames as long as the active frame
    // variables, numbers only (or no values, as the body of an If or a While has). A frame
    // value's name is read only when it holds a Class value (DropClassValue keeps "this"), so
    // numbers leave the name as it is.
    if (m_FrameCount < m_Frames.m_Count)
    {
        CMwCmdBlockFrame& top = TopFrame();
        CMwCmdBlockFrame& frame = *m_Frames.m_Items[m_FrameCount];
        const CMwCmdBlockFrame& initial = *m_Frames.m_Items[0];
        const u32 count = initial.m_Values.m_Count;
        if (frame.m_Values.m_Count == count && top.m_Values.m_Count == count &&
            (!count || (FrameSlots() == count && PushNumbers(top.m_Values.m_Items, frame.m_Values.m_Items,
                                                              initial.m_Values.m_Items,
                                                              m_Active.m_Items + m_Declared.m_Count, count))))
        {
            // The outer entry's position is stored before m_Position is cleared; PopFrame loads it
            // back when the new entry ends.
            top.m_Position = m_Position;
            ++m_FrameCount;
            frame.m_Position = 0;
            m_Position = 0;
            return;
        }
    }
    PushValues();
}

void CMwCmdBlock::PushValues()
{
    // Must precede the increment of m_FrameCount below, since TopFrame depends on it.
    SaveFrame();                          // into frame 0 itself when it is the top
    if (m_FrameCount == m_Frames.m_Count)
        m_Frames.Add(new CMwCmdBlockFrame);
    CMwCmdBlockFrame& frame = *m_Frames.m_Items[m_FrameCount++];
    const CMwCmdBlockFrame& initial = *m_Frames.m_Items[0];
    const u32 count = initial.m_Values.m_Count;
    if (frame.m_Values.m_Count != count)
        frame.SetValueCount(count);
    // The initial values into the new frame and from it into the variables (LoadFrame) at once.
    const u32 slots = FrameSlots();
    CBlockVariable* const* values = frame.m_Values.m_Items;
    CBlockVariable* const* initials = initial.m_Values.m_Items;
    CBlockVariable* const* active = m_Active.m_Items + m_Declared.m_Count;
    // Assign also gives a new or reused frame value the template's name and type. Values beyond
    // the active slots are set in the frame but loaded nowhere.
    for (u32 k = 0; k < count; ++k)
    {
        values[k]->Assign(*initials[k]);
        if (k < slots)
            active[k]->AssignValue(*values[k]);
    }
    frame.m_Position = 0;
    m_Position = 0;
}

// Only pointers move. With frames 0, A, B, C and n = 1 the order becomes 0, B, C, A, so later
// invocations each drop one number.
void CMwCmdBlock::MoveFrameToTop(u32 n)
{
    CMwCmdBlockFrame* frame = m_Frames.m_Items[n];
    for (u32 i = n + 1; i < m_FrameCount; ++i)
        m_Frames.m_Items[i - 1] = m_Frames.m_Items[i];
    m_Frames.m_Items[m_FrameCount - 1] = frame;
}

bool CMwCmdBlock::RestoreFrame(u32 n, bool discard)
{
    // Frame 0 can be neither moved nor discarded, and frames past the count are not in use.
    if (n == 0 || n >= m_FrameCount)
        return false;
    if (discard)
    {
        CMwCmdBlockFrame& frame = *m_Frames.m_Items[n];
        for (u32 k = 0; k < frame.m_Values.m_Count; ++k)
            frame.m_Values.m_Items[k]->DropClassValue();
    }
    MoveFrameToTop(n);
    // The frame was moved to the top first, so lowering the count is enough to take it out of use.
    // With 0, A, B, C and n = 1, the frames 0, B, C remain, A is kept for reuse and C is loaded.
    if (discard)
        --m_FrameCount;                   // kept past the count, for the next push
    LoadFrame(TopFrame());
    return true;
}

void CMwCmdBlock::PopFrame()
{
    if (m_PlainFrames && m_FrameCount > 1)
    {
        // The common case without a call: frames as long as the active frame variables, numbers
        // only (nothing to drop). Copying a number again is harmless, so PopValues may redo it.
        const CMwCmdBlockFrame& top = TopFrame();
        const CMwCmdBlockFrame& next = *m_Frames.m_Items[m_FrameCount - 2];
        const u32 count = next.m_Values.m_Count;
        if (top.m_Values.m_Count == count && (!count || FrameSlots() == count))
        {
            CBlockVariable* const* dropped = top.m_Values.m_Items;
            CBlockVariable* const* values = next.m_Values.m_Items;
            CBlockVariable* const* active = m_Active.m_Items + m_Declared.m_Count;
            u32 k = 0;
            // Stops at the first slot that is not a plain number, or whose dropped value is a
            // Class value that needs releasing; k then falls short of count and PopValues takes
            // over.
            for (; k < count && dropped[k]->m_Type != kMwVarClass && active[k]->TakesNumberOf(*values[k]); ++k)
                active[k]->CopyNumber(*values[k]);
            if (k == count)
            {
                --m_FrameCount;
                m_Position = next.m_Position;
                m_BlockFlags &= ~kStop;
                return;
            }
        }
    }
    PopValues();
}

void CMwCmdBlock::PopValues()
{
    if (m_PlainFrames && m_FrameCount > 1)
    {
        // RestoreFrame of the top frame, without the move.
        const CMwCmdBlockFrame& top = TopFrame();
        for (u32 k = 0; k < top.m_Values.m_Count; ++k)
            if (top.m_Values.m_Items[k]->m_Type == kMwVarClass)
                top.m_Values.m_Items[k]->DropClassValue();
        // Lowered only after the Class values of the old top are dropped; TopFrame then names the
        // frame below, which is the one to load.
        --m_FrameCount;
        LoadFrame(TopFrame());
    }
    else
        RestoreFrame(m_FrameCount - 1, true);
    // The stop concerned only the entry that ended. In a recursive call, the entry below must go
    // on with its list.
    m_BlockFlags &= ~kStop;
}

void CMwCmdBlock::ResetVariables()
{
    // With 2 declared variables and 3 in the template, the active list gets 5 entries. It grows or
    // shrinks at its end, so variables that remain keep their addresses.
    const u32 declared = m_Declared.m_Count, count = declared + m_Frames.m_Items[0]->m_Values.m_Count;
    while (m_Active.m_Count > count)
        m_Active.m_Items[--m_Active.m_Count]->Release();
    while (m_Active.m_Count < count)
        NewVariable(m_Active);
    for (u32 i = 0; i < declared; ++i)
        m_Active.m_Items[i]->Assign(*m_Declared.m_Items[i]);
    // Names are copied here because variables just created have none of the template's; later
    // loads can then copy values alone.
    LoadFrame(*m_Frames.m_Items[0], true);
}

/*
================
Variables
================
*/

CBlockVariable* CMwCmdBlock::FindOwnVariable(const CClassicStringView& name) const
{
    // Declared variables come first in the active list, so one hides a frame variable of the same
    // name.
    for (u32 i = 0; i < m_Active.m_Count; ++i)
        if (m_Active.m_Items[i]->HasName(name))
            return m_Active.m_Items[i];
    return nullptr;
}

CBlockVariable* CMwCmdBlock::LookupScriptVariable(CMwCmdScript* node, const CClassicStringView& name)
{
    // Nodes that are not blocks are stepped over, and the innermost match wins. The result carries
    // no added reference.
    for (u32 steps = 0; node && steps < kMaxParentSteps; ++steps, node = node->GetParentScript())
        if (CMwCmdBlock* block = node->AsBlock())
            if (CBlockVariable* variable = block->FindOwnVariable(name))
                return variable;
    return nullptr;
}

bool CMwCmdBlock::CopyOwnVariable(CBlockVariable& query) const
{
    const CBlockVariable* variable = FindOwnVariable(query.m_Name);
    // When nothing matches, query is left as it was, so its name can still be searched for in the
    // parent.
    if (variable)
        query.Assign(*variable);
    return variable;
}

u32 CMwCmdBlock::FindInParent(CBlockVariable& query) const
{
    CMwCmdBlock* parent = GetParentBlock();
    return parent ? parent->FindVariable(query) : 0;
}

u32 CMwCmdBlock::FindVariable(CBlockVariable& query)
{
    return CopyOwnVariable(query) ? 1 : FindInParent(query);
}

void CMwCmdBlock::AddCmd(CMwCmdScript* cmd)
{
    MwAddChild(m_Cmds, cmd);
}

CBlockVariable* CMwCmdBlock::DeclareVariable(const char* name, u32 type, u32 persistent, u32 extra)
{
    return NewVariable(m_Declared, name, type, persistent, extra);
}

CBlockVariable* CMwCmdBlock::AddFrameVariable(const char* name, u32 type, u32 persistent, u32 extra)
{
    return NewVariable(m_Frames.m_Items[0]->m_Values, name, type, persistent, extra);
}

/*
================
Members and chunks
================
*/

u32 CMwCmdBlock::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    if (!MwTakeMember(path, kMwMemberId_CMwCmdBlock_IsSleeping))
        return CMwCmdScript::VirtualParamGet(path, out);
    // The flag is a plain value with no members below it, so a longer path is refused and out is
    // not filled.
    if (!path->AtEnd())
        return 2;
    out->SetInline(u32(m_BlockFlags & kSuspended ? 1 : 0));
    return 0;
}

u32 CMwCmdBlock::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    if (MwTakeMember(path, kMwMemberId_CMwCmdBlock_IsSleeping))
        return 0;
    return CMwCmdScript::VirtualParamSet(path, value);
}

void CMwCmdBlock::ArchiveBody(CClassicArchive& archive)
{
    // The order of the three lists is the stored format. The variables come from the declared list
    // and frame 0, not from the active copies.
    MwArchiveChildList(archive, m_Cmds, "block instructions");
    ArchiveVariables(archive, m_Declared);
    ArchiveVariables(archive, m_Frames.m_Items[0]->m_Values);
    // The active variables are derived from the lists just read and must be rebuilt to match them.
    if (!archive.m_IsWriting)
        ResetVariables();
}

void CMwCmdBlock::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    switch (chunkId)
    {
    case kMwChunkId_CMwCmdBlock_Old0:
    case kMwChunkId_CMwCmdBlock_Old1:
    case kMwChunkId_CMwCmdBlock_Old2:
        break;
    case kMwChunkId_CMwCmdBlock_Body:
        ArchiveBody(archive);
        break;
    case kMwChunkId_CMwCmdBlock:
        // Without the mode flag the chunk carries no body, and reading leaves the block as it is.
        if (archive.m_ModeFlag)
            ArchiveBody(archive);
        break;
    default:
        CMwCmdScript::ArchiveChunk(archive, chunkId);
        break;
    }
}

/*
================
CMwCmdBlockCast
================
*/

u32 CMwCmdBlockCast::FindVariable(CBlockVariable& query)
{
    if (!CopyOwnVariable(query))
        return FindInParent(query);
    // Only the copy in query is narrowed; the active variable keeps its own m_Extra, so lookups
    // that bypass this method still see the declared class.
    if (query.HasName(m_VariableName))
        query.m_Extra = m_ClassId;
    return 1;
}

void CMwCmdBlockCast::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdBlockCast)
    {
        CMwCmdBlock::ArchiveChunk(archive, chunkId);
        return;
    }
    archive.ArchiveStrings(&m_VariableName);
    archive.ArchiveU32s(&m_ClassId);
}
