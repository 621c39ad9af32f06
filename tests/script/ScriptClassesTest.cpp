// The script classes' records, creation by class id, kind-of chains, the Class and Num typed
// bases, and the guarded walks over trees that an archive may have made cyclic.
#include "ProgramBuilder.h"

#include "objectmodel/MwEngine.h"
#include "objectmodel/MwMemberPath.h"
#include "script/MwCmdScriptVar.h"
#include "script/MwScriptClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Short names for the ids that recur in the chains below, so that each row stays on one line.
constexpr u32 kNod = kMwClassId_CMwNod, kCmd = kMwClassId_CMwCmd, kScript = kMwClassId_CMwCmdScript,
              kExp = kMwClassId_CMwCmdExp, kBlock = kMwClassId_CMwCmdBlock, kVar = kMwClassId_CMwCmdScriptVar,
              kNum = kMwClassId_CMwCmdExpNum, kBool = kMwClassId_CMwCmdExpBool, kInst = kMwClassId_CMwCmdInst;

// What one class must be. The chain is complete: an id that is not in it is one the class must not
// be a kind of. The order within it is for the reader, as the test only asks whether an id is
// present.
struct CKindRow
{
    u32 m_ClassId;
    std::vector<u32> m_Chain;             // the class, then every ancestor up to CMwNod
};

// One row for each script class that can be created. A new one needs a row here, since the last
// test of this group compares the number of rows with the creatable table. The abstract script,
// instruction and expression bases occur only inside chains. Some neighbours differ: the four
// ordering comparisons pass through the BoolBin class while Egal, Diff, And, Or and Not sit
// directly under Bool, and variables descend from CMwNod without being scripts.
const CKindRow kKindRows[] = {
    {kMwClassId_CMwCmdExpClass, {kMwClassId_CMwCmdExpClass, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNum, {kMwClassId_CMwCmdExpNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpBool, {kMwClassId_CMwCmdExpBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpEnum, {kMwClassId_CMwCmdExpEnum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpIso4, {kMwClassId_CMwCmdExpIso4, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpString, {kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2, {kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3, {kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpBoolIdent, {kMwClassId_CMwCmdExpBoolIdent, kMwClassId_CMwCmdExpBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpBoolParam, {kMwClassId_CMwCmdExpBoolParam, kMwClassId_CMwCmdExpBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpClassIdent, {kMwClassId_CMwCmdExpClassIdent, kMwClassId_CMwCmdExpClass, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpClassParam, {kMwClassId_CMwCmdExpClassParam, kMwClassId_CMwCmdExpClass, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpEnumIdent, {kMwClassId_CMwCmdExpEnumIdent, kMwClassId_CMwCmdExpEnum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpEnumParam, {kMwClassId_CMwCmdExpEnumParam, kMwClassId_CMwCmdExpEnum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpIso4Ident, {kMwClassId_CMwCmdExpIso4Ident, kMwClassId_CMwCmdExpIso4, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpIso4Param, {kMwClassId_CMwCmdExpIso4Param, kMwClassId_CMwCmdExpIso4, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumIdent, {kMwClassId_CMwCmdExpNumIdent, kMwClassId_CMwCmdExpNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumParam, {kMwClassId_CMwCmdExpNumParam, kMwClassId_CMwCmdExpNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpStringIdent, {kMwClassId_CMwCmdExpStringIdent, kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpStringParam, {kMwClassId_CMwCmdExpStringParam, kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Ident, {kMwClassId_CMwCmdExpVec2Ident, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Param, {kMwClassId_CMwCmdExpVec2Param, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Ident, {kMwClassId_CMwCmdExpVec3Ident, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Param, {kMwClassId_CMwCmdExpVec3Param, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumBin, {kMwClassId_CMwCmdExpNumBin, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpAdd, {kMwClassId_CMwCmdExpAdd, kMwClassId_CMwCmdExpNumBin, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpSub, {kMwClassId_CMwCmdExpSub, kMwClassId_CMwCmdExpNumBin, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpMult, {kMwClassId_CMwCmdExpMult, kMwClassId_CMwCmdExpNumBin, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpDiv, {kMwClassId_CMwCmdExpDiv, kMwClassId_CMwCmdExpNumBin, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpPower, {kMwClassId_CMwCmdExpPower, kMwClassId_CMwCmdExpNumBin, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNeg, {kMwClassId_CMwCmdExpNeg, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumFunction, {kMwClassId_CMwCmdExpNumFunction, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumCastedEnum, {kMwClassId_CMwCmdExpNumCastedEnum, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpBoolBin, {kMwClassId_CMwCmdExpBoolBin, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpSup, {kMwClassId_CMwCmdExpSup, kMwClassId_CMwCmdExpBoolBin, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpSupEgal, {kMwClassId_CMwCmdExpSupEgal, kMwClassId_CMwCmdExpBoolBin, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpInf, {kMwClassId_CMwCmdExpInf, kMwClassId_CMwCmdExpBoolBin, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpInfEgal, {kMwClassId_CMwCmdExpInfEgal, kMwClassId_CMwCmdExpBoolBin, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpEgal, {kMwClassId_CMwCmdExpEgal, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpDiff, {kMwClassId_CMwCmdExpDiff, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpAnd, {kMwClassId_CMwCmdExpAnd, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpOr, {kMwClassId_CMwCmdExpOr, kBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNot, {kMwClassId_CMwCmdExpNot, kBool, kExp, kScript, kCmd, kNod}},
    {kBlock, {kBlock, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdBlockCast, {kMwClassId_CMwCmdBlockCast, kBlock, kScript, kCmd, kNod}},
    {kMwClassId_CBlockVariable, {kMwClassId_CBlockVariable, kNod}},
    {kVar, {kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarBool, {kMwClassId_CMwCmdScriptVarBool, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarClass, {kMwClassId_CMwCmdScriptVarClass, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarFloat, {kMwClassId_CMwCmdScriptVarFloat, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarInt, {kMwClassId_CMwCmdScriptVarInt, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarIso4, {kMwClassId_CMwCmdScriptVarIso4, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarString, {kMwClassId_CMwCmdScriptVarString, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarVec2, {kMwClassId_CMwCmdScriptVarVec2, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarVec3, {kMwClassId_CMwCmdScriptVarVec3, kVar, kNod}},
    {kMwClassId_CMwCmdScriptVarEnum, {kMwClassId_CMwCmdScriptVarEnum, kVar, kNod}},
    {kMwClassId_CMwCmdBlockMain, {kMwClassId_CMwCmdBlockMain, kBlock, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdBlockProcedure, {kMwClassId_CMwCmdBlockProcedure, kBlock, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdBlockFunction, {kMwClassId_CMwCmdBlockFunction, kMwClassId_CMwCmdBlockProcedure, kBlock, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdSleep, {kMwClassId_CMwCmdSleep, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdWait, {kMwClassId_CMwCmdWait, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdIf, {kMwClassId_CMwCmdIf, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdWhile, {kMwClassId_CMwCmdWhile, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdFor, {kMwClassId_CMwCmdFor, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdSwitch, {kMwClassId_CMwCmdSwitch, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdSwitchType, {kMwClassId_CMwCmdSwitchType, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdBreak, {kMwClassId_CMwCmdBreak, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdContinue, {kMwClassId_CMwCmdContinue, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdReturn, {kMwClassId_CMwCmdReturn, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdLog, {kMwClassId_CMwCmdLog, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdArrayAdd, {kMwClassId_CMwCmdArrayAdd, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdArrayRemove, {kMwClassId_CMwCmdArrayRemove, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdProc, {kMwClassId_CMwCmdProc, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdCall, {kMwClassId_CMwCmdCall, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdent, {kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParam, {kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentBool, {kMwClassId_CMwCmdAffectIdentBool, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentClass, {kMwClassId_CMwCmdAffectIdentClass, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentIso4, {kMwClassId_CMwCmdAffectIdentIso4, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentNum, {kMwClassId_CMwCmdAffectIdentNum, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentString, {kMwClassId_CMwCmdAffectIdentString, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentVec2, {kMwClassId_CMwCmdAffectIdentVec2, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentVec3, {kMwClassId_CMwCmdAffectIdentVec3, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectIdentEnum, {kMwClassId_CMwCmdAffectIdentEnum, kMwClassId_CMwCmdAffectIdent, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamBool, {kMwClassId_CMwCmdAffectParamBool, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamClass, {kMwClassId_CMwCmdAffectParamClass, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamEnum, {kMwClassId_CMwCmdAffectParamEnum, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamIso4, {kMwClassId_CMwCmdAffectParamIso4, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamNum, {kMwClassId_CMwCmdAffectParamNum, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamString, {kMwClassId_CMwCmdAffectParamString, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamVec2, {kMwClassId_CMwCmdAffectParamVec2, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdAffectParamVec3, {kMwClassId_CMwCmdAffectParamVec3, kMwClassId_CMwCmdAffectParam, kInst, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpBoolFunction, {kMwClassId_CMwCmdExpBoolFunction, kMwClassId_CMwCmdExpBool, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpClassFunction, {kMwClassId_CMwCmdExpClassFunction, kMwClassId_CMwCmdExpClass, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpIso4Function, {kMwClassId_CMwCmdExpIso4Function, kMwClassId_CMwCmdExpIso4, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpStringFunction, {kMwClassId_CMwCmdExpStringFunction, kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Function, {kMwClassId_CMwCmdExpVec2Function, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Function, {kMwClassId_CMwCmdExpVec3Function, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpStringConcat, {kMwClassId_CMwCmdExpStringConcat, kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpStringTrunc, {kMwClassId_CMwCmdExpStringTrunc, kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpStringUpDownCase, {kMwClassId_CMwCmdExpStringUpDownCase, kMwClassId_CMwCmdExpString, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpEnumCastedNum, {kMwClassId_CMwCmdExpEnumCastedNum, kMwClassId_CMwCmdExpEnum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpClassThis, {kMwClassId_CMwCmdExpClassThis, kMwClassId_CMwCmdExpClass, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Add, {kMwClassId_CMwCmdExpVec2Add, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Sub, {kMwClassId_CMwCmdExpVec2Sub, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Neg, {kMwClassId_CMwCmdExpVec2Neg, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec2Mult, {kMwClassId_CMwCmdExpVec2Mult, kMwClassId_CMwCmdExpVec2, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Add, {kMwClassId_CMwCmdExpVec3Add, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Sub, {kMwClassId_CMwCmdExpVec3Sub, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Neg, {kMwClassId_CMwCmdExpVec3Neg, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Mult, {kMwClassId_CMwCmdExpVec3Mult, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3MultIso, {kMwClassId_CMwCmdExpVec3MultIso, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpVec3Product, {kMwClassId_CMwCmdExpVec3Product, kMwClassId_CMwCmdExpVec3, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpIso4Mult, {kMwClassId_CMwCmdExpIso4Mult, kMwClassId_CMwCmdExpIso4, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpIso4Inverse, {kMwClassId_CMwCmdExpIso4Inverse, kMwClassId_CMwCmdExpIso4, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumDotProduct2, {kMwClassId_CMwCmdExpNumDotProduct2, kNum, kExp, kScript, kCmd, kNod}},
    {kMwClassId_CMwCmdExpNumDotProduct3, {kMwClassId_CMwCmdExpNumDotProduct3, kNum, kExp, kScript, kCmd, kNod}},
};

// A plain linear search is enough: the longest chains, such as that of CMwCmdExpAdd, have seven
// ids.
bool Contains(const std::vector<u32>& ids, u32 id)
{
    for (u32 i : ids)
        if (i == id)
            return true;
    return false;
}

} // namespace

// Checks each class against every registered record, not just against its own chain. A lost
// ancestor fails, and so does a wrong extra one, for example an Add that claims to be a Bool.
TEST(ScriptClasses, every_class_is_created_by_id_through_the_foundation_engine_and_is_a_kind_of_exactly_its_chain)
{
    CMwEngine* foundation = CMwEngineManager::Get()->GetEngine(kMwEngineFoundations);
    // Every row goes through this engine, so without it there is nothing left to test.
    ASSERT_NE(foundation, nullptr);
    for (const CKindRow& row : kKindRows)
    {
        // The engine hands the new node out twice, as its result and through this pointer. Both
        // must name the same object.
        CMwNod* made = nullptr;
        // The holder takes the reference that keeps the node alive for this row and gives it up at
        // the end of the iteration.
        TScriptRef<CMwNod> nod(foundation->CreateInstance(row.m_ClassId, &made));
        // The id is printed in hex to match how class ids are written, since the loop would
        // otherwise not tell which row failed.
        ASSERT_NE(nod.Get(), nullptr) << std::hex << row.m_ClassId;
        EXPECT_EQ(made, nod.Get());
        // Catches a factory that is registered under one id but makes a node of another class.
        EXPECT_EQ(nod->GetClassId(), row.m_ClassId);
        EXPECT_STRNE(nod->GetClassInfo()->m_Name, "");
        // The records form one linked list that ends in null. It holds all registered classes, so
        // classes outside the script are also asked about and must answer no unless they are in
        // the chain.
        for (const CMwClassInfo* record = CMwClassInfo::GetFirst(); record; record = record->m_Next)
            EXPECT_EQ(nod->IsKindOf(record->m_ClassId), Contains(row.m_Chain, record->m_ClassId))
                << std::hex << row.m_ClassId << " kind of " << record->m_ClassId;
        // Zero is no class id, so it must not match, not even where a walk up the parents runs
        // out.
        EXPECT_FALSE(nod->IsKindOf(0));
    }
}

// An abstract base still needs its record, because derived classes find their ancestors through
// it. It just has no factory, and both ways of creating by id must then give null instead of
// failing.
TEST(ScriptClasses, the_abstract_bases_are_registered_without_factory)
{
    CMwEngine* foundation = CMwEngineManager::Get()->GetEngine(kMwEngineFoundations);
    // The instruction base cannot be created and so has no row in the table above. Its chain is
    // checked on the class record instead of on a node.
    const std::vector<u32> inst = {kMwClassId_CMwCmdInst, kScript, kCmd, kNod};
    for (u32 id : {kScript, kMwClassId_CMwCmdInst, kExp})
    {
        CMwNod* made = nullptr;
        // The engine's route and the global one are tried separately, since each could handle a
        // missing factory in its own way.
        EXPECT_EQ(foundation->CreateInstance(id, &made), nullptr);
        EXPECT_EQ(CreateNodByClassId(id), nullptr);
        // The record must be there before its factory is read on the next line.
        ASSERT_NE(GetClassInfoById(id), nullptr);
        EXPECT_EQ(GetClassInfoById(id)->m_Factory, nullptr);
    }
    for (u32 id : inst)
        EXPECT_TRUE(GetClassInfoById(kMwClassId_CMwCmdInst)->IsKindOf(id));
    // Instructions and expressions are siblings under the script class: they share ancestors, but
    // neither is a kind of the other.
    EXPECT_FALSE(GetClassInfoById(kMwClassId_CMwCmdInst)->IsKindOf(kExp));
}

// Goes the other way round from the kind-of test: it starts from the rows of the creatable table,
// so a row without an entry in kKindRows shows up as a difference in the counts.
TEST(ScriptClasses, every_create_row_of_the_list_makes_a_node_of_its_own_class)
{
    const CMwCreatableTable& table = MwFoundationCreatables();
    u32 scriptRows = 0;
    for (u32 i = 0; i < table.GetCount(); ++i)
    {
        // The script's class numbers are 0x030 to 0x0A9 of engine 1, and the concatenation's id.
        const u32 id = table.GetRow(i).m_ClassId, number = MwClassNumberOf(id);
        // The table also holds classes that are not script ones, and these are passed over. A
        // number of 0x0AA in engine 1 is skipped, for example, while the concatenation is let
        // through by its full id, whatever its number is.
        if (!(MwEngineOf(id) == kMwEngineFoundations && number >= 0x030 && number <= 0x0A9) &&
            id != kMwClassId_CMwCmdExpStringConcat)
            continue;
        // Creates through the table itself and not through the engine, so that the row's own
        // factory is what gets tested.
        TScriptRef<CMwNod> nod(table.Create(id));
        ASSERT_NE(nod.Get(), nullptr);
        EXPECT_EQ(nod->GetClassId(), id);
        ++scriptRows;
    }
    // Three counts must agree: the rows found here, the count that the script reports, and the
    // rows of kKindRows. The fixed 117 makes adding or dropping a class a deliberate change in
    // this test too.
    EXPECT_EQ(scriptRows, ScriptCreatableCount());
    EXPECT_EQ(scriptRows, 117u);          // every creatable script class
    EXPECT_EQ(sizeof kKindRows / sizeof kKindRows[0], size_t(scriptRows));
}

/*
================
CMwCmdExpClass
================
*/

TEST(ScriptClasses, a_class_expression_prints_null_its_nodes_identifier_or_nod)
{
    // One expression is taken through the possible states of its node in turn: none, named, with
    // an emptied name, and without any place for a name.
    TScriptRef<CMwCmdExpClass> exp(ExpClass(kNod));
    // Starts with text in it, to show that ToString replaces what the buffer holds and does not
    // append to it.
    CClassicString text("before");
    exp->ToString(text);
    EXPECT_STREQ(text.Text(), "Null");

    TScriptRef<CTestScriptTarget> named(new CTestScriptTarget);
    named->SetIdName("Track");
    // The holder above keeps the target alive while the expression refers to it.
    exp->m_Value = named.Get();
    exp->ToString(text);
    EXPECT_STREQ(text.Text(), "Track");

    named->SetIdName(nullptr);            // storage, but unassigned
    exp->ToString(text);
    EXPECT_STREQ(text.Text(), "Unassigned");

    // A node of another class is needed here: once a target has been named, clearing the name
    // gives "Unassigned" and never "Nod".
    TScriptRef<CBlockVariable> anonymous(new CBlockVariable); // no identifier storage
    exp->m_Value = anonymous.Get();
    exp->ToString(text);
    EXPECT_STREQ(text.Text(), "Nod");

    // The expression still refers to the anonymous node at this point, so the null below shows
    // that running replaces the old result and does not just leave it.
    CMwCmdScript::RunChild(exp.Get());    // the base yields nothing
    EXPECT_EQ(exp->m_Value, nullptr);
}

TEST(ScriptClasses, a_class_expression_writes_its_class_id_and_nothing_else)
{
    // An id other than the default, so that a value which was not read back would be noticed.
    TScriptRef<CMwCmdExpClass> exp(ExpClass(0x01067000));
    TScriptRef<CTestScriptTarget> nod(new CTestScriptTarget);
    exp->m_Value = nod.Get();             // never archived
    const std::string bytes = WriteScript(exp.Get());
    // The middle word is the class id, stored with its low byte first: 0x01067000 becomes 00 70 06
    // 01. Nothing in the bytes stands for the node set above.
    EXPECT_EQ(bytes, Bin("00600501 00700601 01DECAFA"));

    TScriptRef<CMwCmdExpClass> back = ReadScript<CMwCmdExpClass>(bytes);
    ASSERT_NE(back.Get(), nullptr);
    EXPECT_EQ(back->m_ClassId, 0x01067000u);
    // The node is a result of running, so a freshly read expression has none until it runs.
    EXPECT_EQ(back->m_Value, nullptr);
    EXPECT_EQ(back->m_ExpType, kMwExpClass);
    // The text form is compared with that of the original and not with a fixed string, so this
    // checks that both nodes write alike, whatever the layout.
    EXPECT_EQ(WriteScript(back.Get(), false, true), WriteScript(exp.Get(), false, true)); // text form alike
}

TEST(ScriptClasses, class_expressions_are_equal_on_the_same_node_and_carry_it_in_holders)
{
    // Two targets with equal contents, because equality must go by the node's identity and not by
    // what is in it.
    TScriptRef<CTestScriptTarget> a(new CTestScriptTarget), b(new CTestScriptTarget);
    TScriptRef<CMwCmdExpClass> x(ExpClass(kNod)), y(ExpClass(kNod));
    TScriptRef<CMwCmdExpNum> num(Num(0));
    x->m_Value = a.Get();
    y->m_Value = a.Get();
    EXPECT_TRUE(x->IsEqual(y.Get()));
    y->m_Value = b.Get();
    EXPECT_FALSE(x->IsEqual(y.Get()));
    x->m_Value = nullptr;
    EXPECT_FALSE(x->IsEqual(num.Get())); // another type: never equal, even against a null node
    // Comparing with no expression at all is allowed and gives false, even though the node of x is
    // null as well.
    EXPECT_FALSE(x->IsEqual(nullptr));

    CMwCmdValueHolder holder;
    // The value travels in two ways: through a holder, read back as a node pointer, and through
    // the pointer to the result, which SetValue takes below.
    y->GetValue(&holder);
    EXPECT_EQ(holder.As<CMwNod*>(), b.Get());
    // SetValue gets the address of the stored result and not the node itself. Afterwards x refers
    // to b, where it had null before.
    x->SetValue(y->GetResultPtr());
    EXPECT_EQ(x->m_Value, b.Get());
    EXPECT_EQ(x->IsTemporary(), 1u);
    EXPECT_EQ(x->WriteBack(), 0u);
}

/*
================
CMwCmdExpNum
================
*/

TEST(ScriptClasses, a_number_archives_its_kind_and_word_and_prints_by_kind)
{
    // The word is the raw storage of either kind. As an integer 0xFFFFFFF4 is -12 in two's
    // complement; as a float 0x40200000 is 1.25 times 2, that is 2.5. The archived bytes show the
    // kind first and then the word, each with its low byte first.
    struct
    {
        u32 m_Kind;
        u32 m_Word;
        const char* m_Bytes;
        const char* m_Text;
    } rows[] = {
        {0, 0xFFFFFFF4, "00600401 00000000 F4FFFFFF 01DECAFA", "-12"},
        {1, 0x40200000, "00600401 01000000 00002040 01DECAFA", "2.5"},
        {1, 0x3F000000, "00600401 01000000 0000003F 01DECAFA", "0.5"},
        {7, 0x40200000, "00600401 07000000 01DECAFA", "2.5"}, // another kind: no word, prints as a float
    };
    for (const auto& row : rows)
    {
        // The fields are set by hand, as Num and NumF make only the integer and the float kind,
        // and the last row needs a kind that is neither.
        TScriptRef<CMwCmdExpNum> num(new CMwCmdExpNum);
        num->m_Kind = row.m_Kind;
        num->m_Word = row.m_Word;
        EXPECT_EQ(WriteScript(num.Get()), Bin(row.m_Bytes)) << row.m_Text;
        CClassicString text;
        num->ToString(text);
        EXPECT_STREQ(text.Text(), row.m_Text);
        // Reading must accept the unknown kind as well: it knows from the kind that no word
        // follows, and so finds the end of the node at the right place.
        TScriptRef<CMwCmdExpNum> back = ReadScript<CMwCmdExpNum>(WriteScript(num.Get()));
        ASSERT_NE(back.Get(), nullptr);
        EXPECT_EQ(back->m_Kind, row.m_Kind);
        // Only kinds 0 and 1 archive their word. For kind 7 the 2.5 is lost on writing, so the
        // word of the node read back is not compared.
        if (row.m_Kind <= 1)
        {
            EXPECT_EQ(back->m_Word, row.m_Word);
        }
    }
}

TEST(ScriptClasses, numbers_compare_by_kind_and_value_and_set_only_their_word)
{
    // The same value in both kinds, so that the first comparison can differ by the kind alone.
    TScriptRef<CMwCmdExpNum> one(Num(1)), oneF(NumF(1.0f)), alsoOne(Num(1));
    EXPECT_FALSE(one->IsEqual(oneF.Get()));
    EXPECT_TRUE(one->IsEqual(alsoOne.Get()));
    const float half = 0.5f;
    // SetValue copies the four bytes without converting them. The bits of 0.5 are 0x3F000000, so
    // read as an integer the node now holds 1056964608 and not 0. A caller must therefore match
    // the kind itself.
    one->SetValue(&half);
    EXPECT_EQ(one->m_Kind, kMwNumInteger); // the kind stays: the word now holds a float's bits
    EXPECT_EQ(one->m_Word, 0x3F000000u);
}

// In C++ the plain cast from float to integer is undefined for NaN and for values out of range, so
// results could change with platform and optimisation. Scripts need one fixed answer, and the
// conversion gives INT32_MIN for all of these.
TEST(ScriptClasses, float_to_integer_conversion_is_defined_for_every_float)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The rows surround the edges of the range. 2147483520 is the largest float below 2 to the
    // power 31 and still converts exactly; the next float, 2147483648, is one above the largest
    // integer and gives INT32_MIN. The negative limit gives the same number, but there it is the
    // exact value.
    const struct
    {
        float m_In;
        s32 m_Out;
    } rows[] = {
        {2.75f, 2},          {-2.75f, -2},         {0.0f, 0},           {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MIN}, {-2147483648.0f, INT32_MIN}, {3e9f, INT32_MIN}, {-3e9f, INT32_MIN},
        {nan, INT32_MIN},    {inf, INT32_MIN},     {-inf, INT32_MIN},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MwScriptFloatToInt(row.m_In), row.m_Out) << row.m_In;
    // The accessors convert by kind: the float goes through the same cut toward zero, so -7.9
    // gives -7 and not -8.
    TScriptRef<CMwCmdExpNum> num(NumF(-7.9f));
    EXPECT_EQ(num->GetInteger(), -7);
    TScriptRef<CMwCmdExpNum> integer(Num(-3));
    EXPECT_EQ(integer->GetFloat(), -3.0f);
}

/*
================
Trees
================
*/

TEST(ScriptClasses, the_root_of_a_bound_tree_is_reached_from_any_node)
{
    // Kept as a plain pointer for the checks. The innermost block owns the probe, so it lives as
    // long as the root is held.
    CTestScriptProbe* deep = Probe(1);
    TScriptRef<CMwCmdBlock> root(Block({Block({Block({deep})})}));
    // Adding a node to a block does not set its parent link; only binding does. Until then each
    // node is its own root.
    EXPECT_EQ(deep->GetRootScript(), deep); // unbound: no parent
    BindRoot(root.Get());
    EXPECT_EQ(deep->GetRootScript(), root.Get());
    // Below the root there are two more blocks. The first step gives the middle one and its first
    // instruction is the inner one, which is the direct parent of the probe. The parent block is
    // thus the nearest one and not the root.
    EXPECT_EQ(deep->GetParentBlock(), root->m_Cmds[0]->AsBlock()->m_Cmds[0]);
    // The root is bound with a null parent, and that null is what ends the walk up from the probe.
    EXPECT_EQ(root->GetParentScript(), nullptr);
}

// Starts the block by its reflected member Run, found by name as any other member, instead of by a
// direct call to RunChild.
TEST(ScriptClasses, the_run_member_runs_the_node)
{
    TScriptRef<CMwCmdBlock> block(Block({Probe(4), Probe(5)}));
    BindRoot(block.Get());
    CMwMemberPath path;
    // The path is of no use unless it parsed, so a result other than 0 ends the test here.
    ASSERT_EQ(path.ParsePathText(kBlock, block.Get(), "Run"), 0u);
    // Puts the path back to its first step, so that ParamSet walks it from the start.
    path.ResetCursor();
    // Run is an action and takes no value, hence the null. A result of 0 means that the member was
    // found and carried out.
    EXPECT_EQ(block->ParamSet(&path, nullptr), 0u);
    // Both probes ran once and in the order of the list. The vector stands in parentheses because
    // the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{4, 5}));
}

// An archive's back references can list a block among its own instructions.
TEST(ScriptClasses, a_block_that_lists_itself_binds_and_runs_without_endless_recursion)
{
    // Taken before the tree is built, so that warnings from binding and from setting this would be
    // caught along with those from running.
    CScriptLog log;
    TScriptRef<CTestScriptRoot> block(Block<CTestScriptRoot>({Probe(1)}));
    // The list is now the probe followed by the block itself, and the block holds a reference on
    // itself.
    block->AddCmd(block.Get());
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);

    BindRoot(block.Get());
    EXPECT_EQ(block->GetParentScript(), nullptr); // not bound again as its own child
    // This walk goes down the children as binding does, so it also has to stop when it meets the
    // block a second time.
    CMwCmdScript::SetThisChild(block.Get(), target.Get());
    EXPECT_EQ(block->m_This, target.Get());
    // Binding and setting this must end quietly at the cycle. Only running reports it, so the
    // count of warnings below starts from none.
    EXPECT_EQ(log.Take(), "");

    // Levels 1 to kMaxNesting run: the block at the last level runs neither its probe nor itself.
    CMwCmdScript::RunChild(block.Get());
    // Each level that runs adds one tag and then enters the block again. With a bound of 4, for
    // example, levels 1 to 3 would add three tags and level 4 none.
    EXPECT_EQ(ProbeTags().size(), CMwCmdScript::kMaxNesting - 1);
    // Two warnings, because at the last level the probe and the block itself are each refused
    // separately.
    EXPECT_EQ(log.Count("Script Warning : Script nesting too deep.\r\n"), 2u);
    EXPECT_EQ(block->GetFrameCount(), 1u); // every entry popped its frame
    // The position is back at the start as well, so the refused levels leave the block ready for
    // another run.
    EXPECT_EQ(block->GetPosition(), 0u);

    // Without this the count could not reach zero when the holder lets go, and the block would
    // never be freed. The holder still has its own reference here, so the block outlives the
    // emptying of its list.
    MwReleaseList(block->m_Cmds);         // the block's reference on itself
}
