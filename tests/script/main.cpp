// The script tests run against one started framework: the foundation, script and test classes
// are registered, the registry is linked once (by the start-up), then every test runs.
#include "ExprTestClasses.h"
#include "ScriptTestClasses.h"

#include "objectmodel/MwEngine.h"
#include "script/MwScriptClasses.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterScriptTestClasses();
    RegisterExprTestClasses();
    CClassicLog::ClearPrimaryText();
    if (!MwStartFramework())
    {
        std::fprintf(stderr, "framework start-up failed:\n%s", CClassicLog::GetPrimaryText().Text());
        return 1;
    }
    CClassicLog::ClearPrimaryText();
    const int result = RUN_ALL_TESTS();
    MwShutdownFramework();
    return result;
}
