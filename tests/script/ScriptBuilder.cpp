/*
 * Makes the nodes of test scripts and looks into the finished trees. Nodes come back without a
 * reference of their own, so the caller must put them into a tree or hold them. A tree is filled
 * first and bound from its root afterwards, and its variables are then read by name.
 */
#include "ScriptBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>

CMwCmdBlockCast* CastBlock(const char* variable, u32 classId, std::initializer_list<CMwCmdScript*> cmds,
                           std::initializer_list<CVarSpec> declared, std::initializer_list<CVarSpec> frame)
{
    CMwCmdBlockCast* block = Block<CMwCmdBlockCast>(cmds, declared, frame);
    block->m_VariableName = variable;
    block->m_ClassId = classId;
    return block;
}

CTestScriptProbe* Probe(u32 tag, u32 action, const char* variable)
{
    CTestScriptProbe* probe = new CTestScriptProbe;
    probe->m_Tag = tag;
    probe->m_Action = action;
    probe->m_Variable.m_Name = variable;
    return probe;
}

CMwCmdExpNum* Num(s32 value)
{
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Kind = kMwNumInteger;
    num->m_Integer = value;
    return num;
}

CMwCmdExpNum* NumF(float value)
{
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Kind = kMwNumFloat;
    num->m_Float = value;
    return num;
}

CMwCmdExpClass* ExpClass(u32 classId)
{
    CMwCmdExpClass* exp = new CMwCmdExpClass;
    exp->m_ClassId = classId;
    return exp;
}

CTestScriptNodExp* NodExp(CMwNod* nod)
{
    CTestScriptNodExp* exp = new CTestScriptNodExp;
    // The root class id, so that a node of any class fits the expression's declared class.
    exp->m_ClassId = kMwClassId_CMwNod;
    exp->m_Nod = nod;
    return exp;
}

CMwMemberPath* Path(u32 classId, const char* text)
{
    CMwMemberPath* path = new CMwMemberPath;
    const u32 result = path->ParsePathText(classId, nullptr, text);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. A
    // failed parse still returns the path.
    EXPECT_EQ(result, 0u) << text;
    return path;
}

void BindRoot(CMwCmdScript* root)
{
    CMwCmdScript::BindChild(root, nullptr);
}

CBlockVariable& Var(CMwCmdBlock* block, const char* name)
{
    CBlockVariable* variable = block->FindOwnVariable(name);
    // A reference cannot be null, so a missing name ends the test by an exception.
    if (!variable)
        throw std::logic_error(std::string("no variable ") + name);
    return *variable;
}
