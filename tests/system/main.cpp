// The System engine's tests run against one linked class registry: the foundation and System
// classes are registered, the registry is linked once, then every test runs.
#include "KvnTestSupport.h"
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwNodId.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <cstdio>

void RegisterSysCmdTestClasses(); // SysCmdTest.cpp

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    CreateNodIdTable();
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterKvnTestClasses();
    RegisterSysCmdTestClasses();
    if (!LinkClassRegistry())
    {
        const CClassicString& log = CClassicLog::GetPrimaryText();
        std::fprintf(stderr, "class registry link failed:\n%.*s\n", int(log.Length()), log.Text());
        return 1;
    }
    CClassicLog::ClearPrimaryText();
    const int result = RUN_ALL_TESTS();
    DestroyNodIdTable();
    return result;
}
