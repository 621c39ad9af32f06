// The script bases. A script is a tree of nodes read from an archive: blocks (CMwCmdBlock) hold
// instructions (CMwCmdInst), instructions hold expressions (CMwCmdExp) and sub-blocks. A tree is
// bound once (every node learns its parent block, names are looked up), given its "this", then
// run any number of times:
//
//     CMwCmdScript::BindChild(root, nullptr); // reading a main block does this itself
//     CMwCmdScript::SetThisChild(root, nod);
//     CMwCmdScript::RunChild(root);
//
// Trees are outside data: back references in an archive could make a node its own descendant or
// the child of two nodes, which reading refuses (MwAdoptChild), and nesting can be deep; trees
// built in code are not checked. So every Bind, SetThis and Run of a child goes through BindChild,
// SetThisChild and RunChild, which skip null children, leave alone a node whose Bind or SetThis
// is already under way further up (a cycle), and refuse, with one log line, to nest deeper than
// kMaxNesting.
#pragma once

#include "objectmodel/MwCmd.h"
#include "objectmodel/MwParam.h"
#include "script/MwCmdClassIds.h"
#include "script/MwScriptArchive.h"

class CMwCmdBlock;

// Expression type codes (CMwCmdExp::m_ExpType), set by the constructor of each typed base.
enum : u32
{
    kMwExpBool = 0,
    kMwExpClass = 1,
    kMwExpEnum = 2,
    kMwExpIso4 = 3,
    kMwExpNum = 4,
    kMwExpString = 5,
    kMwExpVec2 = 6,
    kMwExpVec3 = 7,
    kMwExpNone = 0xFFFFFFFF,              // the abstract base
};

constexpr u32 kMwMemberId_CMwCmdScript_Run = kMwClassId_CMwCmdScript;
constexpr u32 kMwChunkId_CMwCmdExpClass = kMwClassId_CMwCmdExpClass;

// The shared log line emptied, text and "\r\n" appended, main flush: how the interpreter reports.
void MwScriptLog(const CClassicStringView& text);

// For a class's VirtualParam* overrides: true, the entry consumed, when the path's cursor is on
// the descriptor of member memberId; otherwise nothing moves (the call goes to the base).
bool MwTakeMember(CMwMemberPath* path, u32 memberId);

// Parent links are plain pointers: a node's parent is the block that bound it (an instruction
// binds its sub-blocks and expressions with its own enclosing block, not with itself).
class CMwCmdScript : public CMwCmd
{
    MW_DECLARE_CLASS(CMwCmdScript, CMwCmd, kMwClassId_CMwCmdScript)

    static constexpr u32 kMaxNesting = 8192; // nested Bind, SetThis or Run calls
    // Walks up parent links stop after this many steps: a chain is a tree's depth long, and only
    // one that loops would be longer.
    static constexpr u32 kMaxParentSteps = 1u << 16;

    CMwCmdScript() = default;

    virtual void Bind(CMwCmdScript* parent); // stores the parent; nodes with children bind them
    virtual void SetThis(CMwNod* nod);    // nothing; nodes with children pass it on
    virtual CMwNod* GetThis();            // null; blocks ask their parent
    virtual CMwCmdBlock* AsBlock();       // this when the node is a block, else null

    CMwCmdScript* GetParentScript() const { return m_ParentScript; }
    CMwCmdBlock* GetParentBlock() const { return m_ParentBlock; } // the parent when it is a block
    // Follows the parent links to the node that has none: the main block of a bound script, or
    // the node itself, or an unbound ancestor, which callers check by class.
    CMwCmdScript* GetRootScript();

    static void BindChild(CMwCmdScript* child, CMwCmdScript* parent);
    static void SetThisChild(CMwCmdScript* child, CMwNod* nod);
    // Inline: the interpreter's inner loop.
    static void RunChild(CMwCmd* child)
    {
        if (!child)
            return;
        if (s_RunDepth >= kMaxNesting)
        {
            RunTooDeep();
            return;
        }
        ++s_RunDepth;
        child->Run();
        --s_RunDepth;
    }

    void RunMember();                     // member Run: RunChild on this node
    static u32 GetRunDepth() { return s_RunDepth; }

protected:
    CMwCmdScript* m_ParentScript = nullptr;
    CMwCmdBlock* m_ParentBlock = nullptr; // the parent as a block, found once at Bind

private:
    // Running a node again inside its own run is how recursive procedures work, so only the
    // depth of runs is capped.
    static inline u32 s_RunDepth = 0;
    static void RunTooDeep();             // logged

    enum : u32
    {
        kBinding = 0x1,
        kGivingThis = 0x2,
    };
    // step on child, unless child is null, already in this walk, or the walk too deep.
    template <class T>
    static void Walk(CMwCmdScript* child, u32 walk, u32& depth, void (CMwCmdScript::*step)(T), T argument);

    u32 m_Walks = 0;                      // walks under way through this node
};

class CMwCmdInst : public CMwCmdScript
{
    MW_DECLARE_CLASS(CMwCmdInst, CMwCmdScript, kMwClassId_CMwCmdInst)

    // The resume walk of a suspended invocation j reaches the instruction that suspended it.
    virtual void ResumeFrame(u32 n);      // nothing
    // Loops: leave the loop (from: the Break instruction, or null when a block suspends or
    // returns) or go to its next turn.
    virtual void Break(CMwCmdScript* from);   // nothing
    virtual void Continue(CMwCmdScript* from); // nothing
};

// Every expression computes its value in Run into fields of its own, which its parent reads
// through these operations. A value pointer points to the value: a u32 word (Bool, Enum, a Num's
// word), a CMwNod* (Class), a CClassicString (String), or 2, 3 or 12 floats.
class CMwCmdExp : public CMwCmdScript
{
    MW_DECLARE_CLASS(CMwCmdExp, CMwCmdScript, kMwClassId_CMwCmdExp)

    u32 m_ExpType = kMwExpNone;

    virtual bool IsEqual(CMwCmdExp* other) = 0; // false for an expression of another type
    virtual void* GetValuePtr() = 0;
    virtual u32 WriteBack();              // 0; Ident and Param expressions store their value back
    virtual void SetValue(const void* value) = 0; // value: as GetValuePtr gives it
    virtual void* GetResultPtr();         // GetValuePtr
    virtual u32 IsTemporary();            // 1; Ident and Param expressions 0
    virtual void GetValue(CMwCmdValueHolder* holder) = 0; // a copy the holder points at
    virtual void ToString(CClassicString& out) = 0;
};

// Yields a node (a plain pointer: no reference) that is to be of class m_ClassId. The node
// itself is never archived.
class CMwCmdExpClass : public CMwCmdExp
{
    MW_DECLARE_CLASS(CMwCmdExpClass, CMwCmdExp, kMwClassId_CMwCmdExpClass)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    CMwNod* m_Value = nullptr;
    u32 m_ClassId = 0;                    // required class of the node

    CMwCmdExpClass() { m_ExpType = kMwExpClass; }

    void Run() override;                  // the value becomes null
    bool IsEqual(CMwCmdExp* other) override; // the same node
    void* GetValuePtr() override;         // &m_Value
    void SetValue(const void* value) override; // value: a CMwNod* slot
    void GetValue(CMwCmdValueHolder* holder) override;
    void ToString(CClassicString& out) override; // "Null", the node's identifier text, or "Nod"
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};
