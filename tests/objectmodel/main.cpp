// The object model's tests run against one linked class registry: the foundation classes and
// the test classes are registered, the registry is linked once, then every test runs.
#include "MwTestClasses.h"
#include "ReflectTestClasses.h"

#include "objectmodel/MwNodId.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    CreateNodIdTable();
    RegisterFoundationClasses();
    RegisterTestClasses();
    RegisterReflectTestClasses();
    CClassicLog::ClearPrimaryText();
    g_TestLink.m_Result = LinkClassRegistry();
    g_TestLink.m_Log.assign(CClassicLog::GetPrimaryText().Text(), CClassicLog::GetPrimaryText().Length());
    CClassicLog::ClearPrimaryText();
    const int result = RUN_ALL_TESTS();
    DestroyNodIdTable();
    return result;
}
