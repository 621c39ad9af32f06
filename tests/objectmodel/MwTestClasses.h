// Classes of the object model's tests, registered by RegisterTestClasses before the registry is
// linked. They live under engine numbers this system does not use: 0x30 (outside the engine-name
// table) and 0x20 (its row 32), plus the successor of a retired id (engine 7) and a stand-in
// for the one id outside the pattern (engine 0), which the script classes own elsewhere.
#pragma once

#include "MwTestLog.h"

#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"

#include <string>

constexpr u32 kTestEngine = 0x30;
constexpr u32 kTestClassId_Base = 0x30001000;
constexpr u32 kTestClassId_Child = 0x30002000;
constexpr u32 kTestClassId_Leaf = 0x30003000;
constexpr u32 kTestClassId_Abstract = 0x30004000;
constexpr u32 kTestClassId_Named = 0x30005000;
constexpr u32 kTestClassId_BadMembers = 0x30006000;
constexpr u32 kTestClassId_Row32 = 0x20001000;
constexpr u32 kTestClassId_Successor = 0x07007000;

// Members 0x30001000, 0x30001001 and 0x30001003: a gap at index 2.
class CTestBase : public CMwNod
{
    MW_DECLARE_CLASS(CTestBase, CMwNod, kTestClassId_Base)
};

// No members of its own: enumerates its base's.
class CTestChild : public CTestBase
{
    MW_DECLARE_CLASS(CTestChild, CTestBase, kTestClassId_Child)
};

class CTestLeaf : public CTestChild
{
    MW_DECLARE_CLASS(CTestLeaf, CTestChild, kTestClassId_Leaf)
};

// No factory.
class CTestAbstract : public CMwNod
{
    MW_DECLARE_CLASS(CTestAbstract, CMwNod, kTestClassId_Abstract)
};

// Carries an identifier.
class CTestNamed : public CMwNod
{
    MW_DECLARE_CLASS(CTestNamed, CMwNod, kTestClassId_Named)
    CMwNodId m_Id;
    CMwNodId* GetIdPtr() override { return &m_Id; }
};

// Its member table is faulty: linking drops it.
class CTestBadMembers : public CMwNod
{
    MW_DECLARE_CLASS(CTestBadMembers, CMwNod, kTestClassId_BadMembers)
};

class CTestRow32 : public CMwNod
{
    MW_DECLARE_CLASS(CTestRow32, CMwNod, kTestClassId_Row32)
};

class CTestSuccessor : public CMwNod
{
    MW_DECLARE_CLASS(CTestSuccessor, CMwNod, kTestClassId_Successor)
};

class CTestOutsidePattern : public CMwNod
{
    MW_DECLARE_CLASS(CTestOutsidePattern, CMwNod, kMwClassIdOutsidePattern)
};

void RegisterTestClasses();
u32 TestClassCount();                     // records RegisterTestClasses lists

// What LinkClassRegistry answered in main, and what it logged.
struct CTestLink
{
    bool m_Result = false;
    std::string m_Log;
};
extern CTestLink g_TestLink;
