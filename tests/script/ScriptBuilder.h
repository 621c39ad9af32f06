// Building script trees in code, as reading an archive builds them: every owned child gets one
// reference from its owner, blocks get their variables then ResetVariables, and the root is bound
// last. The functions return new nodes with a count of 0; putting one into a block (or holding
// it in a TScriptRef) gives it its reference.
//
//     TScriptRef<CTestScriptRoot> root(Block<CTestScriptRoot>({Probe(1), Block({Probe(2)})},
//                                                             {{"x", kMwVarInteger}}));
//     BindRoot(root.Get());
//     CMwCmdScript::RunChild(root.Get());
//
// Later parts of the interpreter add their nodes here (assignments, expressions, loops, the main
// block), each doing what its archive reading does: owning loops on bodies, own-frame flags,
// dependant links.
#pragma once

#include "ScriptTestClasses.h"
#include "ScriptTestSupport.h"

#include "objectmodel/MwMemberPath.h"

#include <initializer_list>

// A variable as a block declares it: name, type, persistent flag, extra.
struct CVarSpec
{
    const char* m_Name;
    u32 m_Type;
    u32 m_Persistent = 0;
    u32 m_Extra = 0;
};

// Fills block (any block class) with instructions, declared variables and frame-0 values.
template <class B>
B* FillBlock(B* block, std::initializer_list<CMwCmdScript*> cmds, std::initializer_list<CVarSpec> declared = {},
             std::initializer_list<CVarSpec> frame = {})
{
    for (CMwCmdScript* cmd : cmds)
        block->AddCmd(cmd);
    for (const CVarSpec& v : declared)
        block->DeclareVariable(v.m_Name, v.m_Type, v.m_Persistent, v.m_Extra);
    for (const CVarSpec& v : frame)
        block->AddFrameVariable(v.m_Name, v.m_Type, v.m_Persistent, v.m_Extra);
    block->ResetVariables();
    return block;
}

template <class B = CMwCmdBlock>
B* Block(std::initializer_list<CMwCmdScript*> cmds, std::initializer_list<CVarSpec> declared = {},
         std::initializer_list<CVarSpec> frame = {})
{
    return FillBlock(new B, cmds, declared, frame);
}

CMwCmdBlockCast* CastBlock(const char* variable, u32 classId, std::initializer_list<CMwCmdScript*> cmds,
                           std::initializer_list<CVarSpec> declared = {}, std::initializer_list<CVarSpec> frame = {});

CTestScriptProbe* Probe(u32 tag, u32 action = CTestScriptProbe::kNothing, const char* variable = "");

CMwCmdExpNum* Num(s32 value);
CMwCmdExpNum* NumF(float value);
CMwCmdExpClass* ExpClass(u32 classId);
CTestScriptNodExp* NodExp(CMwNod* nod);

// A member path parsed from text against class classId ("Children[0]", "Numbers"); asserts it
// parses.
CMwMemberPath* Path(u32 classId, const char* text);

// Binds a tree from its root, as reading a main block does at its end.
void BindRoot(CMwCmdScript* root);

// The first active variable of block named name (asserted present).
CBlockVariable& Var(CMwCmdBlock* block, const char* name);
