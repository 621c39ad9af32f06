// Member access from scripts, held inside the nodes that read, write, add to, remove from or call
// reflected members (assignments to members, calls, array operations, Param expressions), and
// the variable name of the nodes that name a script variable. Neither is a registered class;
// each is archived inside its owner's chunk.
//
// An access starts at an object (the script's "this", the node of a Class expression, or the
// node of a Class variable), then follows member paths: path k leads from object k to object
// k + 1, and the last one names the member the owner works on. Index expression k, when present,
// gives the element index of path k's last step:
//
//     Children[i].Numbers[j]   paths {Children[_]} {Numbers[_]}, index expressions {i, j}
//
//     access.RunIndexExpressions();
//     if (access.Resolve())
//         access.ParamSet(&value);     // on the resolved node, with the last path
#pragma once

#include "objectmodel/MwMemberPath.h"
#include "script/MwBlockVariable.h"
#include "script/MwNodLink.h"

class CMwCmdExpClass;
class CMwCmdExpNum;
class CMwCmdScript;

// A variable name bound to the variable it names. The link reads null once the variable's block
// is gone.
class CMwCmdIdentName
{
public:
    explicit CMwCmdIdentName(CMwCmdScript* owner) : m_Owner(owner) {}
    CMwCmdIdentName(const CMwCmdIdentName&) = delete;
    CMwCmdIdentName& operator=(const CMwCmdIdentName&) = delete;

    CClassicString m_Name;

    CMwCmdScript* GetOwner() const { return m_Owner; }
    CBlockVariable* GetVariable() const { return m_Variable.Get(); }
    // The owner's Bind: looks the name up from parent (CMwCmdBlock::LookupScriptVariable).
    void Bind(CMwCmdScript* parent);
    void Archive(CClassicArchive& archive); // the name, one string

private:
    CMwCmdScript* m_Owner;
    TMwNodLink<CBlockVariable> m_Variable;
};

// Owns its base expression and index expressions (one reference each) and its paths.
class CMwCmdParamAccess
{
public:
    explicit CMwCmdParamAccess(CMwCmdScript* owner) : m_Owner(owner) {}
    ~CMwCmdParamAccess();
    CMwCmdParamAccess(const CMwCmdParamAccess&) = delete;
    CMwCmdParamAccess& operator=(const CMwCmdParamAccess&) = delete;

    u32 m_UseThis = 0;                    // start at the script's "this"
    CClassicString m_VariableName;        // else, without a base expression, this Class variable

    CMwCmdScript* GetOwner() const { return m_Owner; }
    CMwCmdExpClass* GetBaseExp() const { return m_BaseExp; }
    void SetBaseExp(CMwCmdExpClass* exp); // one reference; null: none
    u32 GetPathCount() const { return m_Paths.m_Count; }
    CMwMemberPath* GetPath(u32 k) const { return m_Paths[k]; }
    CMwMemberPath* GetLastPath() const { return m_Paths.m_Count ? m_Paths[m_Paths.m_Count - 1] : nullptr; }
    u32 GetIndexCount() const { return m_IndexExps.m_Count; }
    CMwCmdExpNum* GetIndexExp(u32 k) const { return k < m_IndexExps.m_Count ? m_IndexExps[k] : nullptr; }
    // Building, in place of reading: path (taken over, one reference) with its index expression
    // (one reference; null for none) at the same position.
    void AddPath(CMwMemberPath* path, CMwCmdExpNum* index = nullptr);
    CBlockVariable* GetVariable() const { return m_Variable.Get(); }
    // The node of the last resolution; null after a failed one, and once that node is gone.
    CMwNod* GetNod() const { return m_Nod.Get(); }

    void Bind(CMwCmdScript* parent);      // the expressions with parent; the start variable looked up
    void SetThis(CMwNod* nod);            // to the expressions
    void RunIndexExpressions();
    // Walks from the start object to the node that holds the last path's member; false when an
    // object is missing (logged: "Param Access Failed : Null nod"), a path does not fit its
    // object, or a step does not lead to a node (silently).
    bool Resolve();

    // On the resolved node, with the last path from its last entry: result codes of member access
    // (MwMemberPath.h); 2 without a resolved node.
    u32 ParamGet(CMwCmdValueHolder* out);
    u32 ParamSet(const void* value);
    u32 ParamAdd(const void* value);
    u32 ParamSub(const void* value);
    // Stores the owner's value (an expression's GetValuePtr; a Class expression's node itself)
    // back into the member on the resolved node, the last path checked first; WriteBackValue with
    // a value of the caller's (a converted string). 2 without a resolved node.
    u32 WriteBack();
    u32 WriteBackValue(const void* value);

    // current: u32 0, use-this flag, the variable name when the flag is clear, the base
    // expression, the index expressions (count and references), the paths (count and each path's
    // own form). The older form lacks the leading u32 and the base expression.
    void Archive(CClassicArchive& archive, bool current);

private:
    bool StoreIndex(u32 k, CMwMemberPath* path) const; // index expression k's value into path's last step
    bool Fail();

    CMwCmdScript* m_Owner;
    CMwCmdExpClass* m_BaseExp = nullptr;
    CFastArray<CMwMemberPath*> m_Paths;
    CFastArray<CMwCmdExpNum*> m_IndexExps;  // entries may be null; as many as the archive gave
    TMwNodLink<CBlockVariable> m_Variable;
    CMwNodLink m_Nod;
};
