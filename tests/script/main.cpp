// The script tests run against one started framework: the foundation, script and test classes
// are registered, the registry is linked once (by the start-up), then every test runs.
#include "ExprTestClasses.h"
#include "ScriptTestClasses.h"

#include "script/MwScriptClasses.h"
#include "tests/support/FrameworkTestMain.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterScriptTestClasses();
    RegisterExprTestClasses();
    return RunAllTestsInFramework();
}
