// The system's class census: every class of the foundation, System and Network engines with its
// id, name and registered parent, and how it is created. Each row is checked against the linked
// class registry and against the engine that owns its id, as an outside checker would.
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwClassIds.h"
#include "objectmodel/MwEngine.h"
#include "objectmodel/MwNod.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Each value fixes three expectations: whether GetClassInfoById finds a record, whether
// CreateNodByClassId makes an object, and whether the owning engine does. kRecord means yes, no,
// no; kFactory yes, yes, no; kEngine yes, yes, yes; kUnlisted no, no, yes. The tests below branch
// on this value, so a class that gains or loses a factory, or a case in its engine's
// CreateInstance, needs its row changed with it.
enum EHow
{
    kRecord,  // a record without factory: abstract, or made only by its owner's code
    kFactory, // the registry's factory creates it; its engine does not
    kEngine,  // the registry's factory and the owning engine's CreateInstance both create it
    kUnlisted // no record: only the owning engine creates it, and it reports another class's id
};

// One expected class. The rows are brace-initialized in member order, and the default of the last
// member lets the listed classes leave it out. In a kUnlisted row the parent is not compared with
// anything, since there is no record to hold one; what counts there is the reported id. The row of
// CMwClockNod, for example, says that id 0x01021000 has no record and that its engine creates an
// object answering 0x01001000, the id of CMwNod.
struct SCensusRow
{
    u32 m_ClassId;
    const char* m_Name;
    u32 m_ParentId;      // 0 for the root
    EHow m_How;
    u32 m_ReportedId = 0; // kUnlisted: the id the created object answers
};

// Rows stand in ascending order of id, which helps the reader but is not needed by the tests:
// parents are compared as ids, so a row may come before its parent's, as CMwCmdExpStringConcat
// does before 0x0104E000. A newly registered class needs a row here, or the test for classes
// outside the census fails. Of the kUnlisted rows, CMwMemberPath and CMwClockNod answer the id of
// CMwNod, while CMwEngineManager answers its own id although no record exists for it.
const SCensusRow s_Census[] = {
    {0x00105100, "CMwCmdExpStringConcat", 0x0104E000, kEngine},
    {0x01001000, "CMwNod", 0x00000000, kEngine},
    {0x01002000, "CMwMemberPath", 0x01001000, kUnlisted, 0x01001000},
    {0x01003000, "CMwEngine", 0x01001000, kEngine},
    {0x01004000, "CMwEngineManager", 0x01003000, kUnlisted, 0x01004000},
    {0x01005000, "CMwCmd", 0x01001000, kRecord},
    {0x01006000, "CMwParam", 0x01001000, kEngine},
    {0x01007000, "CMwParamClass", 0x01006000, kEngine},
    {0x01008000, "CMwParamStruct", 0x01006000, kEngine},
    {0x01009000, "CMwParamAction", 0x01006000, kEngine},
    {0x0100C000, "CMwParamBool", 0x01006000, kEngine},
    {0x0100D000, "CMwParamEnum", 0x01006000, kEngine},
    {0x0100E000, "CMwParamInteger", 0x01006000, kEngine},
    {0x0100F000, "CMwParamIntegerRange", 0x0100E000, kEngine},
    {0x01010000, "CMwParamNatural", 0x01006000, kEngine},
    {0x01011000, "CMwParamNaturalRange", 0x01010000, kEngine},
    {0x01012000, "CMwCmdFastCall", 0x01005000, kRecord},
    {0x01013000, "CMwParamReal", 0x01006000, kEngine},
    {0x01014000, "CMwParamRealRange", 0x01013000, kEngine},
    {0x01015000, "CMwParamString", 0x01006000, kEngine},
    {0x01016000, "CMwParamVec3", 0x01008000, kEngine},
    {0x01017000, "CMwParamIso3", 0x01008000, kEngine},
    {0x01018000, "CMwParamColor", 0x01008000, kEngine},
    {0x01019000, "CMwParamVec2", 0x01008000, kEngine},
    {0x0101A000, "CMwParamIso4", 0x01008000, kEngine},
    {0x0101C000, "CMwCmdBuffer", 0x01001000, kEngine},
    {0x0101F000, "CMwParamVec4", 0x01008000, kEngine},
    {0x01020000, "CMwCmdBufferCore", 0x01001000, kRecord},
    {0x01021000, "CMwClockNod", 0x01001000, kUnlisted, 0x01001000},
    {0x01022000, "CMwClassInfoViewer", 0x01001000, kEngine},
    {0x01024000, "CMwParamProc", 0x01006000, kEngine},
    {0x01026000, "CMwRefBuffer", 0x01001000, kEngine},
    {0x01027000, "CMwParamRefBuffer", 0x01006000, kEngine},
    {0x01028000, "CMwParamStringInt", 0x01006000, kEngine},
    {0x01029000, "CMwStatsValue", 0x01001000, kRecord},
    {0x01030000, "CMwCmdBlock", 0x01052000, kEngine},
    {0x01031000, "CMwCmdInst", 0x01052000, kRecord},
    {0x01032000, "CMwCmdAffectIdent", 0x01031000, kEngine},
    {0x01033000, "CMwCmdAffectParam", 0x01031000, kEngine},
    {0x01034000, "CMwCmdCall", 0x01031000, kEngine},
    {0x01035000, "CMwCmdFor", 0x01031000, kEngine},
    {0x01036000, "CMwCmdIf", 0x01031000, kEngine},
    {0x01037000, "CMwCmdWhile", 0x01031000, kEngine},
    {0x01038000, "CMwCmdExp", 0x01052000, kRecord},
    {0x01039000, "CMwCmdExpAdd", 0x01053000, kEngine},
    {0x0103A000, "CMwCmdExpAnd", 0x0103B000, kEngine},
    {0x0103B000, "CMwCmdExpBool", 0x01038000, kEngine},
    {0x0103C000, "CMwCmdExpBoolIdent", 0x0103B000, kEngine},
    {0x0103D000, "CMwCmdExpBoolParam", 0x0103B000, kEngine},
    {0x0103E000, "CMwCmdExpDiff", 0x0103B000, kEngine},
    {0x0103F000, "CMwCmdExpDiv", 0x01053000, kEngine},
    {0x01040000, "CMwCmdExpEgal", 0x0103B000, kEngine},
    {0x01041000, "CMwCmdExpInf", 0x01054000, kEngine},
    {0x01042000, "CMwCmdExpInfEgal", 0x01054000, kEngine},
    {0x01043000, "CMwCmdExpMult", 0x01053000, kEngine},
    {0x01044000, "CMwCmdExpNeg", 0x01046000, kEngine},
    {0x01045000, "CMwCmdExpNot", 0x0103B000, kEngine},
    {0x01046000, "CMwCmdExpNum", 0x01038000, kEngine},
    {0x01047000, "CMwCmdExpNumIdent", 0x01046000, kEngine},
    {0x01048000, "CMwCmdExpNumParam", 0x01046000, kEngine},
    {0x01049000, "CMwCmdExpOr", 0x0103B000, kEngine},
    {0x0104A000, "CMwCmdExpPower", 0x01053000, kEngine},
    {0x0104B000, "CMwCmdExpSub", 0x01046000, kEngine},
    {0x0104C000, "CMwCmdExpSup", 0x0103B000, kEngine},
    {0x0104D000, "CMwCmdExpSupEgal", 0x0103B000, kEngine},
    {0x0104E000, "CMwCmdExpString", 0x01038000, kEngine},
    {0x0104F000, "CMwCmdExpStringIdent", 0x0104E000, kEngine},
    {0x01050000, "CMwCmdExpStringParam", 0x0104E000, kEngine},
    {0x01052000, "CMwCmdScript", 0x01005000, kRecord},
    {0x01053000, "CMwCmdExpNumBin", 0x01046000, kEngine},
    {0x01054000, "CMwCmdExpBoolBin", 0x0103B000, kEngine},
    {0x01055000, "CMwCmdExpNumFunction", 0x01046000, kEngine},
    {0x01056000, "CMwCmdExpClass", 0x01038000, kEngine},
    {0x01057000, "CMwCmdExpClassIdent", 0x01056000, kEngine},
    {0x01058000, "CMwCmdExpClassParam", 0x01056000, kEngine},
    {0x01059000, "CMwCmdExpEnum", 0x01038000, kEngine},
    {0x0105A000, "CMwCmdExpEnumParam", 0x01059000, kEngine},
    {0x0105B000, "CMwCmdSwitch", 0x01031000, kEngine},
    {0x0105C000, "CMwCmdExpVec2", 0x01038000, kEngine},
    {0x0105D000, "CMwCmdExpVec2Ident", 0x0105C000, kEngine},
    {0x0105E000, "CMwCmdExpVec2Param", 0x0105C000, kEngine},
    {0x0105F000, "CMwCmdExpVec3", 0x01038000, kEngine},
    {0x01060000, "CMwCmdExpVec3Ident", 0x0105F000, kEngine},
    {0x01061000, "CMwCmdExpVec3Param", 0x0105F000, kEngine},
    {0x01062000, "CMwCmdExpIso4", 0x01038000, kEngine},
    {0x01063000, "CMwCmdExpIso4Ident", 0x01062000, kEngine},
    {0x01064000, "CMwCmdExpIso4Param", 0x01062000, kEngine},
    {0x01065000, "CMwCmdBlockCast", 0x01030000, kEngine},
    {0x01066000, "CMwCmdSwitchType", 0x01031000, kEngine},
    {0x01067000, "CMwCmdBlockMain", 0x01030000, kEngine},
    {0x01068000, "CMwCmdScriptVar", 0x01001000, kEngine},
    {0x01069000, "CMwCmdScriptVarBool", 0x01068000, kEngine},
    {0x0106A000, "CMwCmdScriptVarClass", 0x01068000, kEngine},
    {0x0106B000, "CMwCmdScriptVarFloat", 0x01068000, kEngine},
    {0x0106C000, "CMwCmdScriptVarInt", 0x01068000, kEngine},
    {0x0106D000, "CMwCmdScriptVarIso4", 0x01068000, kEngine},
    {0x0106E000, "CMwCmdScriptVarString", 0x01068000, kEngine},
    {0x0106F000, "CMwCmdScriptVarVec2", 0x01068000, kEngine},
    {0x01070000, "CMwCmdScriptVarVec3", 0x01068000, kEngine},
    {0x01071000, "CMwCmdAffectIdentBool", 0x01032000, kEngine},
    {0x01072000, "CMwCmdAffectIdentClass", 0x01032000, kEngine},
    {0x01073000, "CMwCmdAffectIdentIso4", 0x01032000, kEngine},
    {0x01074000, "CMwCmdAffectIdentNum", 0x01032000, kEngine},
    {0x01075000, "CMwCmdAffectIdentString", 0x01032000, kEngine},
    {0x01076000, "CMwCmdAffectIdentVec2", 0x01032000, kEngine},
    {0x01077000, "CMwCmdAffectIdentVec3", 0x01032000, kEngine},
    {0x01078000, "CMwCmdAffectParamBool", 0x01033000, kEngine},
    {0x01079000, "CMwCmdAffectParamClass", 0x01033000, kEngine},
    {0x0107A000, "CMwCmdAffectParamEnum", 0x01033000, kEngine},
    {0x0107B000, "CMwCmdAffectParamIso4", 0x01033000, kEngine},
    {0x0107C000, "CMwCmdAffectParamNum", 0x01033000, kEngine},
    {0x0107D000, "CMwCmdAffectParamString", 0x01033000, kEngine},
    {0x0107E000, "CMwCmdAffectParamVec2", 0x01033000, kEngine},
    {0x0107F000, "CMwCmdAffectParamVec3", 0x01033000, kEngine},
    {0x01080000, "CBlockVariable", 0x01001000, kEngine},
    {0x01082000, "CMwCmdSleep", 0x01031000, kEngine},
    {0x01083000, "CMwCmdWait", 0x01031000, kEngine},
    {0x01084000, "CMwCmdLog", 0x01031000, kEngine},
    {0x01085000, "CMwCmdExpVec2Add", 0x0105C000, kEngine},
    {0x01086000, "CMwCmdExpVec2Sub", 0x0105C000, kEngine},
    {0x01087000, "CMwCmdExpVec2Neg", 0x0105C000, kEngine},
    {0x01088000, "CMwCmdExpVec2Mult", 0x0105C000, kEngine},
    {0x01089000, "CMwCmdExpVec3Add", 0x0105F000, kEngine},
    {0x0108A000, "CMwCmdExpVec3Sub", 0x0105F000, kEngine},
    {0x0108B000, "CMwCmdExpVec3Neg", 0x0105F000, kEngine},
    {0x0108C000, "CMwCmdExpVec3Mult", 0x0105F000, kEngine},
    {0x0108D000, "CMwCmdExpVec3MultIso", 0x0105F000, kEngine},
    {0x0108E000, "CMwCmdExpVec3Product", 0x0105F000, kEngine},
    {0x0108F000, "CMwCmdExpIso4Mult", 0x01062000, kEngine},
    {0x01090000, "CMwCmdExpIso4Inverse", 0x01062000, kEngine},
    {0x01091000, "CMwCmdExpNumDotProduct2", 0x01046000, kEngine},
    {0x01092000, "CMwCmdExpNumDotProduct3", 0x01046000, kEngine},
    {0x01094000, "CMwCmdReturn", 0x01031000, kEngine},
    {0x01095000, "CMwCmdBreak", 0x01031000, kEngine},
    {0x01096000, "CMwCmdContinue", 0x01031000, kEngine},
    {0x01097000, "CMwCmdProc", 0x01031000, kEngine},
    {0x01098000, "CMwCmdBlockProcedure", 0x01030000, kEngine},
    {0x01099000, "CMwCmdBlockFunction", 0x01098000, kEngine},
    {0x0109A000, "CMwCmdExpBoolFunction", 0x0103B000, kEngine},
    {0x0109B000, "CMwCmdExpClassFunction", 0x01056000, kEngine},
    {0x0109C000, "CMwCmdExpIso4Function", 0x01062000, kEngine},
    {0x0109D000, "CMwCmdExpStringFunction", 0x0104E000, kEngine},
    {0x0109E000, "CMwCmdExpVec2Function", 0x0105C000, kEngine},
    {0x0109F000, "CMwCmdExpVec3Function", 0x0105F000, kEngine},
    {0x010A0000, "CMwCmdArrayAdd", 0x01031000, kEngine},
    {0x010A1000, "CMwCmdArrayRemove", 0x01031000, kEngine},
    {0x010A2000, "CMwCmdExpClassThis", 0x01056000, kEngine},
    {0x010A3000, "CMwCmdExpStringTrunc", 0x0104E000, kEngine},
    {0x010A4000, "CMwCmdExpEnumIdent", 0x01059000, kEngine},
    {0x010A5000, "CMwCmdAffectIdentEnum", 0x01032000, kEngine},
    {0x010A6000, "CMwCmdScriptVarEnum", 0x01068000, kEngine},
    {0x010A7000, "CMwCmdExpStringUpDownCase", 0x0104E000, kEngine},
    {0x010A8000, "CMwCmdExpNumCastedEnum", 0x01046000, kEngine},
    {0x010A9000, "CMwCmdExpEnumCastedNum", 0x01059000, kEngine},
    {0x010B0000, "CMwParamQuat", 0x01008000, kEngine},
    {0x0B000000, "CSystemEngine", 0x01003000, kFactory},
    {0x0B001000, "CSystemMouse", 0x0B007000, kEngine},
    {0x0B002000, "CSystemKeyboard", 0x0B007000, kEngine},
    {0x0B003000, "CSystemWindow", 0x0B007000, kEngine},
    {0x0B005000, "CSystemConfig", 0x01001000, kEngine},
    {0x0B007000, "CNodSystem", 0x01001000, kEngine},
    {0x0B008000, "CSystemFid", 0x01001000, kEngine},
    {0x0B009000, "CSystemFids", 0x01001000, kEngine},
    {0x0B00A000, "CSystemFidFile", 0x0B008000, kEngine},
    {0x0B00B000, "CSystemFidsFolder", 0x0B009000, kEngine},
    {0x0B00C000, "CSystemFidsDrive", 0x0B009000, kEngine},
    {0x0B00D000, "CSystemCmdLoadNod", 0x01056000, kEngine},
    {0x0B00E000, "CSystemFidMemory", 0x0B008000, kEngine},
    {0x0B00F000, "CSystemCmdDuplicateNod", 0x01056000, kEngine},
    {0x0B010000, "CSystemCmdExec", 0x01031000, kEngine},
    {0x0B011000, "CSystemCmdAssert", 0x01031000, kEngine},
    {0x0B012000, "CSystemDummyFidLoader", 0x01001000, kFactory},
    {0x0B013000, "CSystemConfigDisplay", 0x01001000, kEngine},
    {0x0B014000, "CSystemPackManager", 0x01001000, kRecord},
    {0x0B015000, "CSystemPackDesc", 0x01001000, kRecord},
    {0x0B016000, "CSystemFidCache", 0x01001000, kEngine},
    {0x12001000, "CNetNod", 0x01001000, kRecord},
    {0x12002000, "CNetServerInfo", 0x12001000, kEngine},
    {0x12003000, "CNetClientInfo", 0x12001000, kEngine},
    {0x12004000, "CNetFormTimed", 0x12001000, kRecord},
    {0x12007000, "CNetFormQuerrySessions", 0x12001000, kEngine},
    {0x12008000, "CNetFormEnumSessions", 0x12001000, kEngine},
    {0x12009000, "CNetFormPing", 0x12004000, kEngine},
    {0x1200A000, "CNetFormNodsContainer", 0x12001000, kEngine},
    {0x1200D000, "CNetClient", 0x01001000, kRecord},
    {0x1200E000, "CNetFormModelerPlugin", 0x12001000, kEngine},
    {0x1200F000, "CNetConnection", 0x01001000, kRecord},
    {0x12010000, "CNetFormConnectionAdmin", 0x12001000, kEngine},
    {0x12012000, "CNetHttpClient", 0x01001000, kRecord},
    {0x12013000, "CNetHttpResult", 0x01001000, kRecord},
    {0x12014000, "CNetMasterServer", 0x01001000, kRecord},
    {0x12015000, "CNetMasterHost", 0x01001000, kRecord},
    {0x12016000, "CNetMasterServerFileTransfer", 0x01001000, kRecord},
    {0x12017000, "CNetMasterServerSearchResult", 0x01001000, kRecord},
    {0x12018000, "CNetFileTransfer", 0x01001000, kFactory},
    {0x12019000, "CNetMasterServerInfo", 0x01001000, kRecord},
    {0x1201A000, "CNetFileTransferNod", 0x01001000, kRecord},
    {0x1201B000, "CNetFileTransferForm", 0x12001000, kEngine},
    {0x1201C000, "CNetFileTransferDownload", 0x1201A000, kFactory},
    {0x1201D000, "CNetFileTransferUpload", 0x1201A000, kFactory},
    {0x1201E000, "CNetSource", 0x01001000, kFactory},
};

// Rows whose class does not stand yet, or stands under another name or parent: skipped below.
const std::set<u32> s_KnownGaps = {};

// The set of gaps is empty, so no row is skipped at present. An id put there is left out of the
// record check and both creation checks, but its row still counts as listed when the registry is
// searched for classes outside the census.
bool IsGap(const SCensusRow& row)
{
    return s_KnownGaps.count(row.m_ClassId) != 0;
}

// The engine that creates a class: its id's top byte; the one id outside the pattern (engine
// byte 0) belongs to the foundation engine.
CMwEngine* OwningEngine(u32 classId)
{
    // Id 0x0B014000 leads to engine 0x0B, while 0x00105100 has engine byte 0 and falls back to the
    // foundation engine. The result is not checked here; the caller must test it for null.
    const u32 number = MwEngineOf(classId) ? MwEngineOf(classId) : kMwEngineFoundations;
    return CMwEngineManager::Get()->GetEngine(number);
}

// Checks a freshly created object against its row and disposes of it: the function takes the one
// reference and gives it back, so the caller must not use nod afterwards. The text in how ends the
// failure message and tells which of the two creation paths made the object. The fatal assertion
// leaves this function only, so after a null object the calling test goes on with its next row.
void ExpectCreated(const SCensusRow& row, CMwNod* nod, const char* how)
{
    ASSERT_NE(nod, nullptr) << row.m_Name << " " << how;
    // The reference keeps the object alive through the checks. A new object is expected to come
    // with a count of 0, which this raises to 1.
    nod->AddRef();
    if (row.m_How == kUnlisted)
    {
        // With no record registered under the row's id, there is no class info or ancestry to
        // compare, so the answered id is the whole check.
        EXPECT_EQ(nod->GetClassId(), row.m_ReportedId) << row.m_Name << " " << how;
    }
    else
    {
        EXPECT_EQ(nod->GetClassId(), row.m_ClassId) << row.m_Name << " " << how;
        // Pointers are compared, so the object must answer the very record the registry holds, not
        // another one with the same contents.
        EXPECT_EQ(nod->GetClassInfo(), GetClassInfoById(row.m_ClassId)) << row.m_Name << " " << how;
        EXPECT_TRUE(nod->IsKindOf(row.m_ClassId)) << row.m_Name << " " << how;
        // The root row has parent 0, which names no class; the first half of the condition keeps
        // CMwNod from being asked about it.
        EXPECT_TRUE(!row.m_ParentId || nod->IsKindOf(row.m_ParentId)) << row.m_Name << " " << how;
    }
    // A result of 0 shows that the reference taken above was the last one. If the creator had kept
    // or leaked a reference, the count would be 1 or more here.
    EXPECT_EQ(nod->Release(), 0u) << row.m_Name << " " << how;
}

// Goes from the census to the registry: each row's id is looked up and the record's own id, name,
// parent and factory are compared with the row. Most comparisons do not stop the loop, so a single
// run can report several wrong rows.
TEST(ClassCensus, EveryClassIsRegisteredUnderItsIdNameAndParent)
{
    for (const SCensusRow& row : s_Census)
    {
        if (IsGap(row))
            continue;
        const CMwClassInfo* record = GetClassInfoById(row.m_ClassId);
        if (row.m_How == kUnlisted)
        {
            // The absence of a record is itself the expectation here. If such a class gets
            // registered, this fails until its row is given another kind.
            EXPECT_EQ(record, nullptr) << row.m_Name;
            continue;
        }
        // This one is fatal because the lines below read through record; a missing class therefore
        // ends the test at its row, and later rows are not reached.
        ASSERT_NE(record, nullptr) << row.m_Name;
        EXPECT_EQ(record->m_ClassId, row.m_ClassId) << row.m_Name;
        // Both names are C strings, so their characters are compared; a plain equality check would
        // compare the two addresses.
        EXPECT_STREQ(record->m_Name, row.m_Name);
        // A record without a parent reads as 0, which is what the row of CMwNod holds. For
        // CMwParamNaturalRange the parent record must answer 0x01010000, the id of
        // CMwParamNatural.
        EXPECT_EQ(record->m_Parent ? record->m_Parent->m_ClassId : 0u, row.m_ParentId) << row.m_Name;
        // Comparing two truth values catches both directions: a factory missing from a kFactory or
        // kEngine class, and one present on a kRecord class. The kUnlisted rows have already left
        // the loop.
        EXPECT_EQ(record->m_Factory != nullptr, row.m_How == kFactory || row.m_How == kEngine) << row.m_Name;
    }
}

// Goes the other way, from the registry to the census. The test above cannot notice a registered
// class that has no row, so here the tables of every engine are walked and each record's id is
// looked for among the rows.
TEST(ClassCensus, TheRegistryHoldsNoClassOutsideTheCensus)
{
    // Ids of all rows go in, kUnlisted ones and gaps included. That a kUnlisted class has no
    // record is checked by the test above, not here.
    std::set<u32> listed;
    for (const SCensusRow& row : s_Census)
        listed.insert(row.m_ClassId);
    const CMwClassRegistry& registry = CMwClassRegistry::Get();
    for (u32 e = 0; e < registry.m_Engines.GetCount(); ++e)
    {
        const CMwEngineClassTable* table = registry.m_Engines[e];
        // The table pointer is tested in the loop condition, so an engine slot without a table is
        // passed over instead of being read.
        for (u32 c = 0; table && c < table->m_Classes.GetCount(); ++c)
        {
            const CMwClassInfo* record = table->m_Classes[c];
            // Class slots may be empty too, and an empty one satisfies the condition. The message
            // reads record->m_Name without a test of its own, which works because GoogleTest
            // evaluates the streamed text only when the expectation fails, and that takes a
            // non-null record.
            EXPECT_TRUE(!record || listed.count(record->m_ClassId)) << record->m_Name << " is not in the census";
        }
    }
}

// Asks the registry for an object of every row's class. For kFactory and kEngine rows the object
// must pass ExpectCreated; for the other two kinds the answer must be null. CMwCmd has a record
// without factory and CMwClockNod has no record at all, and both must give null here, although the
// engine creates the second one in the next test.
TEST(ClassCensus, TheRegistryCreatesEveryClassWithAFactoryAndNoOther)
{
    for (const SCensusRow& row : s_Census)
    {
        if (IsGap(row))
            continue;
        CMwNod* nod = CreateNodByClassId(row.m_ClassId);
        if (row.m_How == kFactory || row.m_How == kEngine)
        {
            ExpectCreated(row, nod, "by the registry");
        }
        else
        {
            EXPECT_EQ(nod, nullptr) << row.m_Name;
        }
    }
}

// Repeats the creation through the engine that owns each id instead of the registry. The two paths
// differ for kFactory rows, such as CSystemEngine and CNetFileTransfer, where the engine must
// return null although the registry has a factory, and for kUnlisted rows, where only the engine
// creates an object.
TEST(ClassCensus, EachEngineCreatesExactlyItsCreatableClasses)
{
    for (const SCensusRow& row : s_Census)
    {
        if (IsGap(row))
            continue;
        CMwEngine* engine = OwningEngine(row.m_ClassId);
        // The engine is called through this pointer just below, so a missing engine has to end the
        // test at once.
        ASSERT_NE(engine, nullptr) << row.m_Name;
        CMwNod dummy;
        // out starts at a real object instead of null. If CreateInstance left it untouched, it
        // would still point to dummy and differ from the returned pointer, even when that pointer
        // is null; starting from null would hide this for classes the engine does not create.
        CMwNod* out = &dummy;
        CMwNod* nod = engine->CreateInstance(row.m_ClassId, &out);
        // The engine hands its result back twice, as return value and through out. Both must agree
        // in every case, so a refused class has to set out to null as well.
        EXPECT_EQ(out, nod) << row.m_Name;
        if (row.m_How == kEngine || row.m_How == kUnlisted)
        {
            ExpectCreated(row, nod, "by its engine");
        }
        else
        {
            EXPECT_EQ(nod, nullptr) << row.m_Name;
        }
    }
}

// Checks the slots that OwningEngine relies on: each of the three engines must be present under
// its number, carry the matching engine id and answer the expected class id. The System engine
// answers the id of its own class, CSystemEngine; the foundation and network engines answer
// 0x01003000, the id of CMwEngine, and the census has no class of their own for them.
TEST(ClassCensus, TheEnginesStandInTheirSlots)
{
    const struct
    {
        u32 m_Number;
        u32 m_ReportedId;
    } engines[] = {{kMwEngineFoundations, 0x01003000}, {kMwEngineSystem, 0x0B000000}, {kMwEngineNet, 0x01003000}};
    for (const auto& e : engines)
    {
        const CMwEngine* engine = CMwEngineManager::Get()->GetEngine(e.m_Number);
        // Fatal, since the two checks after it call the engine.
        ASSERT_NE(engine, nullptr) << e.m_Number;
        // An engine's id is its slot number moved to the top byte, the part of a class id that
        // selects the engine: number 0x12 gives 0x12000000.
        EXPECT_EQ(engine->GetEngineId(), e.m_Number << 24);
        EXPECT_EQ(engine->GetClassId(), e.m_ReportedId) << e.m_Number;
    }
}

} // namespace
